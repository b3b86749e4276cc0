/*
 * Clears the name with lstat and unlink, then creates the file exclusively and wraps its
 * descriptor in a stdio stream.
 */
#include "foundation/fresh_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

FILE *vesk_open_fresh_file(const char *path) {
  if (!path || !*path) {
    errno = ENOENT;
    return nullptr;
  }
  struct stat st;
  if (lstat(path, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return nullptr;
    }
    if (unlink(path) != 0 && errno != ENOENT) return nullptr;
  } else if (errno != ENOENT) {
    return nullptr;
  }
  const int descriptor =
      open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  FILE *file = fdopen(descriptor, "wb");
  if (!file) {
    // Saved because close and unlink may overwrite errno, and the caller should see why fdopen
    // failed.
    const int error = errno;
    close(descriptor);
    unlink(path);
    errno = error;
  }
  return file;
}
