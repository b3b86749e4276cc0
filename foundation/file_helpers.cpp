#include "foundation/file_helpers.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/library_notify.h"
#include "foundation/private_group.h"
#include "foundation/random_generator.h"
#include "foundation/regular_file.h"
#include "foundation/string_buffer.h"

namespace {

int process_lock_held = 0;
int process_lock_descriptor = -1;

// As many links as the kernel itself follows for one name.
constexpr int MOST_LINKS_FOLLOWED = 40;

void core_notify(const char *text, int level) { app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_CORE); }

void add_reason(vesk_string_buffer *reason, const char *path) {
  if (reason) reason->append(path);
}

void set_why(vesk_string_buffer *why, const std::string &text) {
  if (why) why->set(text.c_str());
}

// An open descriptor, closed at the end of its scope.
class descriptor {
 public:
  explicit descriptor(int fd = -1) : fd_(fd) {}
  ~descriptor() { reset(); }
  descriptor(const descriptor &) = delete;
  descriptor &operator=(const descriptor &) = delete;
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  // Gives the descriptor up to the caller.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// vesk_recursive_mkdir, with the errno of the step that failed in *error (ENOTDIR for a name on
// the way that exists as something other than a directory), and each directory it made added to
// made (when given), outermost first.
int make_directories(const char *path, int mode, vesk_string_buffer *reason, int *error,
                     std::vector<std::string> *made = nullptr) {
  *error = 0;
  vesk_fixed_string built;
  // A path that no longer fits would name some other, shorter directory.
  if (!vesk_append_directory_spelling(built, path)) {
    built.set_no_overflow_warning(1);
    add_reason(reason, path);
    *error = ENAMETOOLONG;
    return 0;
  }
  // Each '/' after the first character ends a directory; what follows the last is a file name.
  // An empty path has no first character to pass over, and names no directory.
  char *text = built.data();
  if (!*text) return 1;
  for (int i = 1; text[i]; i++) {
    if (text[i] != '/') continue;
    text[i] = 0;
    if (mkdir(text, mode_t(mode)) == 0) {
      if (made) made->emplace_back(text);
    } else {
      const int failed = errno;
      struct stat st;
      // An existing name is fine only when it is a directory (links to one included).
      if (failed != EEXIST || stat(text, &st) != 0 || !S_ISDIR(st.st_mode)) {
        // Something other than a directory in the middle of the path: the failing name is the
        // one made below it ("file/next-component"); one as the last directory is named itself.
        const char *next_end = failed == EEXIST ? strchr(text + i + 1, '/') : nullptr;
        *error = failed;
        if (next_end) {
          text[i] = '/';
          text[next_end - text] = 0;
          *error = ENOTDIR;
        }
        add_reason(reason, text);
        return 0;
      }
    }
    text[i] = '/';
  }
  return 1;
}

// The directories a check made, removed again (innermost first) when it refuses: a folder that
// is not taken is not left behind. Only empty ones go; one that holds anything by then stays.
class made_directories {
 public:
  made_directories() = default;
  made_directories(const made_directories &) = delete;
  made_directories &operator=(const made_directories &) = delete;
  ~made_directories() {
    for (auto name = names.rbegin(); name != names.rend(); ++name) rmdir(name->c_str());
  }
  void keep() { names.clear(); }

  std::vector<std::string> names;
};

// Why the directory st describes may be written by someone other than this user (and root):
// "writable by others" when everyone may, "writable by a shared group" when its group may and
// holds anyone but this user; "" when neither.
std::string others_may_write(const struct stat &st) {
  if (st.st_mode & S_IWOTH) return "writable by others";
  if ((st.st_mode & S_IWGRP) && !vesk_group_is_private_to(st.st_gid, geteuid()))
    return "writable by a shared group";
  return std::string();
}

// Why the directory st describes is not ours alone (owned by this user, writable by nobody
// else), or "" when it is; about names "a link to a folder ..." for one a link led to.
std::string foreign_directory(const struct stat &st, const char *about) {
  if (st.st_uid != geteuid()) return std::string(about) + "owned by another user";
  const std::string writers = others_may_write(st);
  if (!writers.empty()) return std::string(about) + writers;
  return std::string();
}

// A path as a walk has reached it: the names as walked, from "/" or from the folder the walk
// started in ("" until a name is added there).
std::string joined(const std::string &where, const std::string &name) {
  if (where.empty()) return name;
  return where == "/" ? where + name : where + "/" + name;
}

// A walk along a path, one name at a time, each looked at through a descriptor (O_PATH) so that
// what is checked is what the walk goes on from: no name can change between the look and the
// next step. Whoever may change a directory on the way may change what the names after it lead
// to (rename a folder, put a link in its place), so every directory passed through must be this
// user's or root's and writable by nobody else, except a sticky one where the name taken in it
// is this user's or root's (no one else may rename or remove that name then). Every link on the
// way must be this user's or root's: another user's link could lead anywhere.
//
// A refusal is said in why; a failure of the system leaves why empty and its errno in error().
class directory_walk {
 public:
  // At the folder open as folder (any descriptor of a directory; the walk keeps its own).
  bool start_at(int folder) {
    where_.clear();
    at_.reset(openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    return at_.get() >= 0 || failed();
  }

  // From now on a name that is not there is made as a directory (mode) and walked into.
  void make_missing(int mode) { make_mode_ = mode; }

  // At "/" for an absolute path, else at the working directory.
  bool start(const std::string &path) {
    const bool absolute = !path.empty() && path[0] == '/';
    where_ = absolute ? "/" : "";
    return enter(absolute ? "/" : ".");
  }

  // What stands at name where the walk stands (opened O_PATH, not followed; st its status),
  // once the directory the walk stands in has been found fit to pass through towards it.
  int look_at(const std::string &name, struct stat &st, std::string &why) {
    descriptor next(openat(at_.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat here;
    if (next.get() < 0 || fstat(next.get(), &st) != 0 || fstat(at_.get(), &here) != 0) {
      failed();
      return -1;
    }
    const std::string shown = where_.empty() ? "." : where_;
    if (!vesk_owner_is_trusted(here.st_uid)) {
      why = "a folder on the way owned by another user: " + shown;
      return -1;
    }
    // In a sticky folder only the name's owner (and the folder's, and root) may rename or remove
    // it, so whoever else may write there cannot change where the name leads.
    if (!((here.st_mode & S_ISVTX) && vesk_owner_is_trusted(st.st_uid))) {
      const std::string writers = others_may_write(here);
      if (!writers.empty()) {
        why = "a folder on the way " + writers + ": " + shown;
        return -1;
      }
    }
    return next.release();
  }

  // Walks the names (relative to where the walk stands, or absolute), following every link on
  // the way, to a directory; names that are a link's text (as_link) may end at something else.
  // Another user's link is refused as "a link on the way owned by another user: " + its path,
  // or, in a link's names, "a link that leads through another user's link".
  bool walk(std::string names, bool as_link, std::string &why) {
    if (!from_root_if_absolute(names)) return false;
    for (;;) {
      const size_t first = names.find_first_not_of('/');
      if (first == std::string::npos) return true;
      size_t end = names.find('/', first);
      if (end == std::string::npos) end = names.size();
      const std::string name = names.substr(first, end - first);
      names.erase(0, end);
      if (name == ".") continue;
      struct stat st;
      descriptor next(look_at(name, st, why));
      // Made where the walk stands, by its descriptor: never through a link put on the way.
      if (next.get() < 0 && why.empty() && error_ == ENOENT && make_mode_ >= 0 &&
          (mkdirat(at_.get(), name.c_str(), mode_t(make_mode_)) == 0 || errno == EEXIST))
        next.reset(look_at(name, st, why));
      if (next.get() < 0) return false;
      if (S_ISLNK(st.st_mode)) {
        if (!vesk_owner_is_trusted(st.st_uid)) {
          why = as_link ? "a link that leads through another user's link"
                        : "a link on the way owned by another user: " + joined(where_, name);
          return false;
        }
        std::string target;
        if (!read_link(next.get(), target)) return false;
        names = target + (names.empty() ? "" : "/" + names);
        if (!from_root_if_absolute(names)) return false;
        continue;
      }
      const bool more = names.find_first_not_of('/') != std::string::npos;
      if (!S_ISDIR(st.st_mode) && (more || !as_link)) return failed(ENOTDIR);
      at_.reset(next.release());
      where_ = joined(where_, name);
    }
  }

  // Follows the link opened (O_PATH, not followed) as link, found where the walk stands.
  bool follow(int link, std::string &why) {
    std::string target;
    return read_link(link, target) && walk(target, true, why);
  }

  int error() const { return error_; }
  int release() { return at_.release(); }

 private:
  bool failed(int error = errno) {
    error_ = error;
    return false;
  }

  bool enter(const char *directory) {
    at_.reset(open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC));
    return at_.get() >= 0 || failed();
  }

  // An absolute path (a link's text, say) goes on from "/".
  bool from_root_if_absolute(const std::string &names) {
    if (names.empty() || names[0] != '/') return true;
    where_ = "/";
    return enter("/");
  }

  // The walk counts the links it follows, and stops a loop where the kernel would.
  bool read_link(int link, std::string &target) {
    if (++links_ > MOST_LINKS_FOLLOWED) return failed(ELOOP);
    char text[PATH_MAX];
    const ssize_t length = readlinkat(link, "", text, sizeof text - 1);
    if (length < 0) return failed();
    target.assign(text, size_t(length));
    return true;
  }

  descriptor at_;
  std::string where_;
  int links_ = 0;
  int error_ = 0;
  int make_mode_ = -1;
};

// The directory at path (no trailing '/') must be ours alone: a real directory owned by this
// user that nobody else may write, or a link of this user's or root's that leads to such a
// directory; and no one else may change the way to it (directory_walk). The descriptor (O_PATH)
// of the directory, or -1 with why.
int open_private_directory(const std::string &path, std::string &why) {
  const size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  directory_walk walk;
  struct stat st;
  descriptor found;
  if (walk.start(path) && walk.walk(parent, false, why)) found.reset(walk.look_at(name.empty() ? "." : name, st, why));
  if (found.get() < 0) {
    if (why.empty()) why = std::string("cannot look at it: ") + strerror(walk.error());
    return -1;
  }
  if (S_ISLNK(st.st_mode)) {
    // A link root made (an administrator setting homes up) is as trusted as root itself.
    if (!vesk_owner_is_trusted(st.st_uid)) {
      why = "a link owned by another user";
      return -1;
    }
    if (!walk.follow(found.get(), why)) {
      if (why.empty()) why = std::string("a link that cannot be followed: ") + strerror(walk.error());
      return -1;
    }
    found.reset(walk.release());
    if (fstat(found.get(), &st) != 0) {
      why = std::string("a link that cannot be followed: ") + strerror(errno);
      return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
      why = "a link to something that is not a directory";
      return -1;
    }
    why = foreign_directory(st, "a link to a folder ");
  } else if (!S_ISDIR(st.st_mode)) {
    why = "not a directory";
    return -1;
  } else {
    why = foreign_directory(st, "");
  }
  if (!why.empty()) return -1;
  return found.release();
}

}  // namespace

int vesk_make_directories_at(int folder, const char *names, int mode, std::string &why) {
  why.clear();
  if (!names || names[0] == '/') {
    why = strerror(EINVAL);
    return -1;
  }
  directory_walk walk;
  walk.make_missing(mode);
  if (!walk.start_at(folder) || !walk.walk(names, false, why)) {
    if (why.empty()) why = strerror(walk.error());
    return -1;
  }
  return walk.release();
}

char *vesk_getcwd(char *buffer, int size) { return getcwd(buffer, size_t(size < 0 ? 0 : size)); }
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
  int error;
  if (make_directories(path, mode, reason, &error)) return 1;
  errno = error;
  return 0;
}

int vesk_create_and_check_writeable_directory(const char *path, int mode, vesk_string_buffer *reason,
                                              vesk_string_buffer *why) {
  descriptor checked(vesk_open_checked_writeable_directory(path, mode, reason, why));
  return checked.get() >= 0 ? 1 : 0;
}

int vesk_open_checked_writeable_directory(const char *path, int mode, vesk_string_buffer *reason,
                                          vesk_string_buffer *why) {
  if (!path) {
    core_notify("Error in vesk_create_and_check_writeable_directory(), NULL path.", NOTIFY_SANITY);
    set_why(why, "no path");
    return -1;
  }
  std::string dir = path;
  made_directories made_here;
  descriptor directory(*path ? -1 : open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (*path) {
    // The directory itself is looked at without the trailing slashes, so that a link is seen as
    // one; the made directories are named as vesk_recursive_mkdir spells them.
    std::string bare(path);
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    // A name the system cannot take could only be made in a shorter spelling, and then never
    // used: nothing is made for it.
    if (bare.size() > VESK_LONGEST_PATH) {
      add_reason(reason, path);
      set_why(why, "path too long: " + std::to_string(bare.size()) + " characters");
      return -1;
    }
    dir += '/';
    vesk_fixed_string spelled;
    vesk_append_directory_spelling(spelled, bare.c_str());
    vesk_fixed_string failed;
    int error = 0;
    const int made = make_directories(dir.c_str(), mode, &failed, &error, &made_here.names);
    // The name itself there as something other than a directory is told below with what it is;
    // a failure on the way with the system's reason.
    const bool itself = strcmp(failed.data(), spelled.data()) == 0;
    if (!made && (error != EEXIST || !itself)) {
      add_reason(reason, failed.data());
      set_why(why, (itself ? std::string("cannot be made") : std::string("cannot make ") + failed.data()) +
                       ": " + strerror(error));
      return -1;
    }
    std::string wrong;
    directory.reset(open_private_directory(bare, wrong));
    if (directory.get() < 0) {
      add_reason(reason, bare.c_str());
      set_why(why, wrong);
      return -1;
    }
  } else if (directory.get() < 0) {
    set_why(why, std::string("cannot look at it: ") + strerror(errno));
    return -1;
  }
  // The probe goes into the very directory that was checked, through its descriptor.
  vesk_fixed_string probe_name;
  probe_name.append("xx");
  random_base32_chars(probe_name, 6);
  probe_name.append(".qqq");
  const int fd = openat(directory.get(), probe_name.data(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    add_reason(reason, *path ? (dir + probe_name.data()).c_str() : probe_name.data());
    set_why(why, error == ENOSPC || error == EDQUOT
                     ? std::string("no room to write: ") + strerror(error)
                     : std::string("cannot write a file in it: ") + strerror(error));
    return -1;
  }
  close(fd);
  unlinkat(directory.get(), probe_name.data(), 0);
  made_here.keep();
  return directory.release();
}

std::string vesk_shown_path(const char *path, size_t longest) {
  const std::string whole = path ? path : "(null)";
  if (whole.size() <= longest) return whole;
  const size_t end = longest / 2;
  return whole.substr(0, longest - end) + "..." + whole.substr(whole.size() - end);
}

std::string vesk_shown_beginning(const char *text, size_t longest) {
  const std::string whole = text ? text : "(null)";
  return whole.size() <= longest ? whole : whole.substr(0, longest) + "...";
}

int vesk_lock_file(const char *path) {
  if (!path) return -1;
  std::string why;
  const int fd = vesk_open_regular_file(path, vesk_link_rule::refuse, O_RDWR | O_CREAT, 0600, why);
  if (fd < 0) return -1;
  if (lockf(fd, F_TLOCK, 0) != 0) {
    const int refused = errno;
    close(fd);
    errno = refused;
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
