#include "client/settings/safe_file_save.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "foundation/file_helpers.h"
#include "foundation/random_generator.h"
#include "foundation/string_buffer.h"
#include "foundation/tag_file.h"

namespace {

constexpr int kRandomChars = 6;
constexpr int kOpenAttempts = 8;

std::string reason(const char *what, const std::string &path, int error_code) {
  std::string text = what;
  text += " '";
  text += path;
  text += "': ";
  text += strerror(error_code);
  return text;
}

// The rename is durable only once the directory entry is on the disk too; a failure here
// changes nothing about the result, the file is already in place.
void sync_directory_of(const std::string &path) {
  std::string::size_type slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
  int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
}

// 1 when both files can be read and hold the same bytes.
int same_contents(const std::string &a, const std::string &b) {
  FILE *fa = fopen(a.c_str(), "rb");
  FILE *fb = fa ? fopen(b.c_str(), "rb") : nullptr;
  int same = fa && fb;
  char ba[4096], bb[4096];
  while (same) {
    const size_t na = fread(ba, 1, sizeof ba, fa), nb = fread(bb, 1, sizeof bb, fb);
    same = na == nb && memcmp(ba, bb, na) == 0 && !ferror(fa) && !ferror(fb);
    if (na < sizeof ba) break;
  }
  if (fa) fclose(fa);
  if (fb) fclose(fb);
  return same;
}

}  // namespace

safe_file_save::~safe_file_save() { discard(); }

void safe_file_save::discard() {
  if (file_) {
    vesk_fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    vesk_unlink(temporary_.c_str());
    temporary_.clear();
  }
}

int safe_file_save::open(const char *path, std::string &error) {
  discard();
  error_code_ = 0;
  if (!path || !*path) {
    error = "no file name";
    return 0;
  }
  target_ = path;
  for (int attempt = 0; attempt < kOpenAttempts; attempt++) {
    vesk_fixed_string suffix;
    random_id_chars(suffix, kRandomChars);
    std::string candidate = target_ + ".tmp" + suffix.data();
    errno = 0;
    file_ = vesk_fopen(candidate.c_str(), "wbx");
    if (file_) {
      temporary_ = candidate;
      return 1;
    }
    if (errno != EEXIST) {
      error_code_ = errno ? errno : EIO;
      error = reason("unable to create", candidate, error_code_);
      return 0;
    }
  }
  error_code_ = EEXIST;
  error = reason("unable to create a temporary file for", target_, EEXIST);
  return 0;
}

int safe_file_save::commit(std::string &error) {
  error_code_ = 0;
  if (!file_) {
    error = "no file open";
    return 0;
  }
  // Each step keeps the first error: a full disk often shows only at the flush or the close.
  int failed_errno = 0;
  if (fflush(file_) != 0 || ferror(file_)) failed_errno = errno ? errno : EIO;
  // Contents the file already holds are not written again: no flush to the disk, no rename, so
  // settings saved over and over (a server repeating logins) cost no disk waits.
  if (!failed_errno && same_contents(temporary_, target_)) {
    discard();
    return 1;
  }
  if (!failed_errno && fsync(fileno(file_)) != 0 && errno != EINVAL && errno != EROFS)
    failed_errno = errno;
  errno = 0;
  int closed = vesk_fclose(file_);
  file_ = nullptr;
  if (closed != 0 && !failed_errno) failed_errno = errno ? errno : EIO;
  if (failed_errno) {
    error_code_ = failed_errno;
    error = reason("unable to write", temporary_, failed_errno);
    discard();
    return 0;
  }
  if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    error_code_ = errno;
    error = reason("unable to replace", target_, errno);
    discard();
    return 0;
  }
  temporary_.clear();
  sync_directory_of(target_);
  return 1;
}

std::string safe_file_save::system_reason(const std::string &error) const {
  return error_code_ ? strerror(error_code_) : error;
}
