#include "foundation/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/random_generator.h"
#include "foundation/string_buffer.h"

namespace {
bool named_temporaries = false;

// "." + 8 characters + ".new": short enough beside any name the folder takes.
constexpr int kTemporaryChars = 8;
constexpr int kTemporaryAttempts = 8;

std::string system_reason(int error_number) {
  char text[256];
  return strerror_r(error_number, text, sizeof text);
}

// A file system without files that have no name says so in one of these ways.
bool lacks_unnamed_files(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

void sync_folder(int folder) {
  const int descriptor = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
}
}  // namespace

void vesk_new_file::use_named_temporaries(bool named) { named_temporaries = named; }

vesk_new_file::~vesk_new_file() { discard(); }

void vesk_new_file::discard() {
  if (file_) {
    fclose(file_);
    file_ = nullptr;
  }
  if (contents_) {
    // What was written may be a secret.
    explicit_bzero(contents_, size_);
    free(contents_);
    contents_ = nullptr;
    size_ = 0;
  }
  if (descriptor_ >= 0) {
    close(descriptor_);
    descriptor_ = -1;
  }
  if (!temporary_.empty()) {
    unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
  }
  if (folder_ >= 0) {
    close(folder_);
    folder_ = -1;
  }
}

int vesk_new_file::fail(const char *before, const char *after, int error_number,
                        std::string &error) {
  discard();
  if (error_number == EEXIST)
    error = path_ + " exists already; nothing was written";
  else
    error = before + path_ + after + ": " + system_reason(error_number);
  errno = error_number;
  return 0;
}

int vesk_new_file::open(const char *path, int mode, std::string &error) {
  discard();
  path_ = path ? path : "";
  const size_t slash = path_.rfind('/');
  name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  if (name_.empty()) return fail("unable to make ", "", path_.empty() ? ENOENT : EISDIR, error);
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
  folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return fail("unable to make ", "", errno, error);
  // Told at once rather than after the contents: the putting in place refuses it all the same.
  struct stat st;
  if (fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return fail("", "", EEXIST, error);
  if (errno != ENOENT) return fail("unable to make ", "", errno, error);

  // Others get no access before fchmod sets the mode asked for.
  const mode_t first_mode = mode_t(mode) & 0600;
  if (!named_temporaries) {
    descriptor_ = openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, first_mode);
    if (descriptor_ < 0 && !lacks_unnamed_files(errno))
      return fail("unable to make ", "", errno, error);
  }
  for (int attempt = 0; descriptor_ < 0 && attempt < kTemporaryAttempts; attempt++) {
    vesk_fixed_string chars;
    random_base32_chars(chars, kTemporaryChars);
    const std::string candidate = std::string(".") + chars.data() + ".new";
    descriptor_ = openat(folder_, candidate.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, first_mode);
    if (descriptor_ >= 0)
      temporary_ = candidate;
    else if (errno != EEXIST)
      return fail("unable to make ", "", errno, error);
  }
  if (descriptor_ < 0) {
    discard();
    error = "unable to make " + path_ + ": no free temporary name in its folder";
    errno = EEXIST;
    return 0;
  }
  if (fchmod(descriptor_, mode_t(mode)) != 0) return fail("unable to make ", "", errno, error);
  // The contents are gathered in memory and written at commit, so that a failed write is told
  // with its own reason, not that of whatever the stream did after it.
  file_ = open_memstream(&contents_, &size_);
  if (!file_) return fail("unable to make ", "", errno, error);
  return 1;
}

int vesk_new_file::commit(std::string &error) {
  if (!file_) {
    error = "no file open";
    return 0;
  }
  errno = 0;
  if (fflush(file_) != 0 || ferror(file_))
    return fail("unable to write ", "", errno ? errno : ENOMEM, error);
  for (size_t done = 0; done < size_;) {
    const ssize_t n = write(descriptor_, contents_ + done, size_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("unable to write ", "", n < 0 ? errno : EIO, error);
    done += size_t(n);
  }
  if (fsync(descriptor_) != 0 && errno != EINVAL) return fail("unable to write ", "", errno, error);
  const int placed = put_in_place();
  if (placed != 0) return fail("unable to put ", " in place", placed, error);
  sync_folder(folder_);
  discard();
  return 1;
}

// Gives the file its name, never over one that is there: 0, or the error number.
int vesk_new_file::put_in_place() {
  if (temporary_.empty()) {
    // The file has no name yet. Linking it through its descriptor needs a capability that
    // /proc's name for the descriptor does without.
    if (linkat(descriptor_, "", folder_, name_.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return errno;
    char through_proc[64];
    snprintf(through_proc, sizeof through_proc, "/proc/self/fd/%d", descriptor_);
    if (linkat(AT_FDCWD, through_proc, folder_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
  }
  if (close(descriptor_) != 0) {
    descriptor_ = -1;
    return errno;
  }
  descriptor_ = -1;
  if (renameat2(folder_, temporary_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE) == 0) {
    temporary_.clear();
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without renaming that refuses to replace: a second name, then the first gone.
  if (linkat(folder_, temporary_.c_str(), folder_, name_.c_str(), 0) != 0) return errno;
  unlinkat(folder_, temporary_.c_str(), 0);
  temporary_.clear();
  return 0;
}
