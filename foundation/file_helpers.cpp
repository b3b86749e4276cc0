#include "foundation/file_helpers.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/library_notify.h"
#include "foundation/random_generator.h"
#include "foundation/string_buffer.h"

namespace {

int process_lock_held = 0;
int process_lock_descriptor = -1;

void core_notify(const char *text, int level) { app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_CORE); }

void add_reason(vesk_string_buffer *reason, const char *path) {
  if (reason) reason->append(path);
}

// The directory must be ours alone: a real directory (a link is not followed), owned by this
// user, writable by nobody else.
bool directory_is_private(const char *path) {
  struct stat st;
  if (lstat(path, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != geteuid()) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

char *vesk_getcwd(char *buffer, int size) { return getcwd(buffer, size_t(size < 0 ? 0 : size)); }
int vesk_chdir(const char *path) { return chdir(path); }
int vesk_unlink(const char *path) { return unlink(path); }
int vesk_rmdir(const char *path) { return rmdir(path); }

int vesk_append_directory_spelling(vesk_string_buffer &out, const char *path) {
  bool after_separator = false;
  for (const char *p = path ? path : ""; *p; p++) {
    const bool separator = *p == '/';
    if (!separator || !after_separator) out.append_char(*p);
    after_separator = separator;
  }
  return out.length() < out.capacity();
}

int vesk_recursive_mkdir(const char *path, int mode, vesk_string_buffer *reason) {
  if (!path) {
    core_notify("Error in vesk_recursive_mkdir(), NULL path.", NOTIFY_SANITY);
    return 0;
  }
  vesk_fixed_string built;
  // A path that no longer fits would name some other, shorter directory.
  if (!vesk_append_directory_spelling(built, path)) {
    built.set_no_overflow_warning(1);
    add_reason(reason, path);
    return 0;
  }
  // Each '/' after the first character ends a directory; what follows the last is a file name.
  // An empty path has no first character to pass over, and names no directory.
  char *text = built.data();
  if (!*text) return 1;
  for (int i = 1; text[i]; i++) {
    if (text[i] != '/') continue;
    text[i] = 0;
    if (mkdir(text, mode_t(mode)) != 0) {
      const int error = errno;
      struct stat st;
      // An existing name is fine only when it is a directory (links to one included).
      if (error != EEXIST || stat(text, &st) != 0 || !S_ISDIR(st.st_mode)) {
        // Something other than a directory in the middle of the path: the failing name is the
        // one made below it ("file/next-component"); one as the last directory is named itself.
        const char *next_end = error == EEXIST ? strchr(text + i + 1, '/') : nullptr;
        if (next_end) {
          text[i] = '/';
          text[next_end - text] = 0;
        }
        add_reason(reason, text);
        return 0;
      }
    }
    text[i] = '/';
  }
  return 1;
}

int vesk_create_and_check_writeable_directory(const char *path, int mode, vesk_string_buffer *reason) {
  if (!path) {
    core_notify("Error in vesk_create_and_check_writeable_directory(), NULL path.", NOTIFY_SANITY);
    return 0;
  }
  vesk_fixed_string dir;
  if (*path) {
    dir.append(path);
    if (dir.length() >= dir.capacity() - 1) {
      dir.set_no_overflow_warning(1);
      add_reason(reason, path);
      return 0;
    }
    dir.append_char('/');
    if (!vesk_recursive_mkdir(dir.data(), mode, reason)) return 0;
    // Check the directory itself: without the trailing slashes, lstat would follow a link.
    std::string bare(path);
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    if (!directory_is_private(bare.c_str())) {
      add_reason(reason, bare.c_str());
      return 0;
    }
  }
  vesk_fixed_string probe;
  probe.append(dir.data());
  probe.append("xx");
  random_base32_chars(probe, 6);
  probe.append(".qqq");
  const int fd = open(probe.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    add_reason(reason, probe.data());
    return 0;
  }
  close(fd);
  unlink(probe.data());
  return 1;
}

int vesk_lock_file(const char *path) {
  if (!path) return -1;
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (lockf(fd, F_TLOCK, 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int vesk_unlock_file(int descriptor) {
  if (descriptor < 0) return 0;
  const int released = lockf(descriptor, F_ULOCK, 0) == 0;
  close(descriptor);
  return released;
}

int vesk_process_lock(const char *path) {
  process_lock_held = 1;
  process_lock_descriptor = vesk_lock_file(path);
  if (process_lock_descriptor < 0) {
    process_lock_held = 0;
    return 0;
  }
  return 1;
}

void vesk_process_unlock() {
  if (!process_lock_held) return;
  vesk_unlock_file(process_lock_descriptor);
  process_lock_descriptor = -1;
  process_lock_held = 0;
}

int vesk_file_exists(const char *path) {
  struct stat st;
  return path && stat(path, &st) == 0;
}

int vesk_is_directory(const char *path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int vesk_is_regular_file(const char *path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int vesk_filename_get_file_info(const char *path, vesk_file_info *info) {
  if (!info) {
    core_notify("Error in vesk_filename_get_file_info(), NULL dest.", NOTIFY_SANITY);
    return 0;
  }
  struct stat st;
  if (!path || stat(path, &st) != 0) return 0;
  info->size = int64_t(st.st_size);
  info->modification_time = int64_t(st.st_mtime);
  info->is_regular_file = S_ISREG(st.st_mode) ? 1 : 0;
  info->is_directory = S_ISDIR(st.st_mode) ? 1 : 0;
  return 1;
}
