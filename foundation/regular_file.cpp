#include "foundation/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "foundation/string_buffer.h"

namespace {
constexpr size_t kReadStep = 4096;
// As many links as the kernel itself follows for one name.
constexpr int kMostLinksFollowed = 40;

std::string system_reason(int error) {
  char text[256];
  return strerror_r(error, text, sizeof text);
}

// The folder part of path ("." for a bare name, "/" for a name at the top) and its last name
// (empty when the path ends in '/').
void split_path(const std::string &path, std::string &folder, std::string &name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
    return;
  }
  folder = slash == 0 ? "/" : path.substr(0, slash);
  name = path.substr(slash + 1);
}

// A refusal: why set, errno to error, *system_error to 0 (nothing failed in the system).
int refusal(int error, const char *text, std::string &why, int *system_error) {
  why = text;
  if (system_error) *system_error = 0;
  errno = error;
  return -1;
}

int system_failure(int error, std::string &why, int *system_error) {
  why = system_reason(error);
  if (system_error) *system_error = error;
  errno = error;
  return -1;
}

int open_checked(int folder, const char *name, bool follow, int flags, int mode, std::string &why,
                 int *system_error) {
  if (!name || !*name) return system_failure(ENOENT, why, system_error);
  const int no_follow = follow ? 0 : AT_SYMLINK_NOFOLLOW;
  struct stat st;
  if (fstatat(folder, name, &st, no_follow) == 0) {
    if (S_ISLNK(st.st_mode)) return refusal(ELOOP, VESK_A_SYMBOLIC_LINK, why, system_error);
    // A directory is left to the open: a write is refused there with the system's reason.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
      return refusal(EINVAL, VESK_NOT_A_REGULAR_FILE, why, system_error);
  } else if (errno != ENOENT || !(flags & O_CREAT)) {
    return system_failure(errno, why, system_error);
  }
  // O_NONBLOCK: should a pipe have taken the file's place since the look, the open returns at
  // once instead of waiting for its other end, and the check below refuses it.
  const int no_follow_open = follow ? 0 : O_NOFOLLOW;
  const int descriptor =
      openat(folder, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | no_follow_open, mode_t(mode));
  if (descriptor < 0) {
    const int error = errno;
    // What took the name meanwhile says more than the system's reason for it would.
    if (fstatat(folder, name, &st, no_follow) == 0) {
      if (S_ISLNK(st.st_mode)) return refusal(ELOOP, VESK_A_SYMBOLIC_LINK, why, system_error);
      if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return refusal(EINVAL, VESK_NOT_A_REGULAR_FILE, why, system_error);
    }
    return system_failure(error, why, system_error);
  }
  const int unseen = fstat(descriptor, &st) == 0 ? 0 : errno;
  if (unseen || !S_ISREG(st.st_mode)) {
    close(descriptor);
    if (unseen) return system_failure(unseen, why, system_error);
    return refusal(EINVAL, VESK_NOT_A_REGULAR_FILE, why, system_error);
  }
  if (system_error) *system_error = 0;
  return descriptor;
}

// Reads to the end of the descriptor, one byte beyond max_bytes at most (that byte shows the
// file is too large).
int read_all(int descriptor, size_t max_bytes, std::string &out, vesk_string_buffer &reason,
             int &error) {
  for (;;) {
    size_t room = max_bytes - out.size();
    size_t want = room < kReadStep ? room + 1 : kReadStep;
    size_t had = out.size();
    out.resize(had + want);
    ssize_t got = read(descriptor, &out[had], want);
    out.resize(had + (got > 0 ? size_t(got) : 0));
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      out.clear();
      reason.set(system_reason(error).c_str());
      return 0;
    }
    if (got == 0) return 1;
    if (out.size() > max_bytes) {
      out.clear();
      reason.set("larger than ");
      reason.append(std::to_string(max_bytes).c_str());
      reason.append(" bytes");
      return 0;
    }
  }
}
}  // namespace

int vesk_owner_is_trusted(uid_t owner) { return owner == geteuid() || owner == 0; }

vesk_file_place::~vesk_file_place() {
  if (folder_ >= 0) close(folder_);
}

int vesk_file_place::release_folder() {
  const int folder = folder_;
  folder_ = -1;
  return folder;
}

int vesk_file_place::refuse(const char *why_text, std::string &why, int *system_error) {
  refusal(ELOOP, why_text, why, system_error);
  return 0;
}

int vesk_file_place::failed(int error, const std::string &before, std::string &why,
                            int *system_error) {
  system_failure(error, why, system_error);
  // A link that cannot be followed is refused: nothing failed at the name itself.
  if (!before.empty() && system_error) *system_error = 0;
  why = before + why;
  return 0;
}

int vesk_file_place::find(const char *path, vesk_link_rule rule, std::string &why,
                          int *system_error) {
  return find_place(path, rule, false, why, system_error);
}

int vesk_file_place::find_to_be(const char *path, std::string &why, int *system_error) {
  return find_place(path, vesk_link_rule::follow_trusted, true, why, system_error);
}

int vesk_file_place::find_place(const char *path, vesk_link_rule rule, bool to_be,
                                std::string &why, int *system_error) {
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
  name_.clear();
  follow_last_ = rule == vesk_link_rule::follow_any;
  if (!path || !*path) return failed(ENOENT, "", why, system_error);
  std::string folder_part;
  split_path(path, folder_part, name_);
  if (name_.empty()) return failed(EISDIR, "", why, system_error);
  folder_ = ::open(folder_part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return failed(errno, "", why, system_error);
  if (rule != vesk_link_rule::follow_trusted) {
    if (system_error) *system_error = 0;
    return 1;
  }
  for (int links = 0;; links++) {
    struct stat st;
    if (fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // A free name is a place; a link's target that is not there leads nowhere, or to where a
      // file made through it will be.
      if (errno == ENOENT && (!links || to_be)) break;
      return failed(errno, links ? "a link that cannot be followed: " : "", why, system_error);
    }
    if (!S_ISLNK(st.st_mode)) {
      if (links && !S_ISREG(st.st_mode))
        return refuse("a link to something that is not a regular file", why, system_error);
      if (links && st.st_uid != geteuid())
        return refuse("a link to a file owned by another user", why, system_error);
      break;
    }
    // Another user's link could lead anywhere, the files of others included.
    if (!vesk_owner_is_trusted(st.st_uid))
      return refuse(links ? "a link that leads through another user's link"
                          : "a link owned by another user",
                    why, system_error);
    if (links == kMostLinksFollowed)
      return failed(ELOOP, "a link that cannot be followed: ", why, system_error);
    char text[PATH_MAX];
    const ssize_t length = readlinkat(folder_, name_.c_str(), text, sizeof text - 1);
    if (length < 0) return failed(errno, "a link that cannot be followed: ", why, system_error);
    std::string target_folder, target_name;
    split_path(std::string(text, size_t(length)), target_folder, target_name);
    if (target_name.empty() || target_name == "." || target_name == "..")
      return refuse("a link to something that is not a regular file", why, system_error);
    // A relative link leads on from the folder it is in.
    const int next = openat(folder_, target_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) return failed(errno, "a link that cannot be followed: ", why, system_error);
    close(folder_);
    folder_ = next;
    name_ = target_name;
  }
  if (system_error) *system_error = 0;
  return 1;
}

int vesk_file_place::open(int flags, int mode, std::string &why, int *system_error) const {
  if (folder_ < 0) return system_failure(EBADF, why, system_error);
  return open_checked(folder_, name_.c_str(), follow_last_, flags, mode, why, system_error);
}

int vesk_open_regular_file_at(int folder, const char *name, int flags, int mode, std::string &why,
                              int *system_error) {
  return open_checked(folder, name, false, flags, mode, why, system_error);
}

int vesk_open_regular_file(const char *path, vesk_link_rule rule, int flags, int mode,
                           std::string &why, int *system_error) {
  // Only a link that is followed by hand needs its folder held.
  if (rule != vesk_link_rule::follow_trusted)
    return open_checked(AT_FDCWD, path, rule == vesk_link_rule::follow_any, flags, mode, why,
                        system_error);
  vesk_file_place place;
  if (!place.find(path, rule, why, system_error)) return -1;
  return place.open(flags, mode, why, system_error);
}

FILE *vesk_fopen_regular_file(const char *path, vesk_link_rule rule, std::string *why) {
  std::string reason;
  const int descriptor = vesk_open_regular_file(path, rule, O_RDONLY, 0, reason);
  if (why) *why = reason;
  if (descriptor < 0) return nullptr;
  FILE *file = fdopen(descriptor, "rb");
  if (!file) {
    const int error = errno;
    close(descriptor);
    errno = error;
    if (why) *why = system_reason(error);
  }
  return file;
}

int vesk_read_regular_file(const char *path, size_t max_bytes, std::string &out,
                           vesk_string_buffer &reason, int *system_error, vesk_link_rule rule) {
  int ignored;
  int &error = system_error ? *system_error : ignored;
  error = 0;
  out.clear();
  if (!path) {
    reason.set("no file name");
    return 0;
  }
  std::string why;
  const int descriptor = vesk_open_regular_file(path, rule, O_RDONLY, 0, why, &error);
  if (descriptor < 0) {
    reason.set(why.c_str());
    return 0;
  }
  const int ok = read_all(descriptor, max_bytes, out, reason, error);
  close(descriptor);
  return ok;
}
