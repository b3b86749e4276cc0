#include "foundation/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "foundation/random_generator.h"
#include "foundation/regular_file.h"
#include "foundation/string_buffer.h"

namespace {
bool named_temporaries = false;
std::atomic<int> forced_write_error{0};
// The one name whose writes fail, when the failure is for one file alone.
std::mutex forced_name_lock;
// Never destroyed, like the set of cleared folders below: a detached thread (the soundpack
// updater) may still write a file while the process exits, after the static destructors ran.
std::string &forced_name() {
  static std::string *name = new std::string;
  return *name;
}
void (*made_not_held)(int folder, const char *name) = nullptr;
std::atomic<vesk_link_target_refusal> link_target_refusal{nullptr};


// "." + 8 characters + ".new": short enough beside any name the folder takes.
constexpr int kTemporaryChars = 8;
constexpr int kTemporaryAttempts = 8;
constexpr size_t kBufferSize = 65536;
// Stands for a write cut short by the file's own drop: the stream's last flush is not wanted.
constexpr int kDropped = ECANCELED;

std::string system_reason(int error_number) {
  char text[256];
  return strerror_r(error_number, text, sizeof text);
}

// A file system without files that have no name says so in one of these ways.
bool lacks_unnamed_files(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

std::string temporary_candidate() {
  vesk_fixed_string chars;
  random_base32_chars(chars, kTemporaryChars);
  return std::string(".") + chars.data() + ".new";
}

// Whether name has the form temporary_candidate gives.
bool is_temporary_name(const char *name) {
  if (name[0] != '.') return false;
  for (int i = 1; i <= kTemporaryChars; i++) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'v'))) return false;
  }
  return strcmp(name + 1 + kTemporaryChars, ".new") == 0;
}

// Every writer holds this lock on its temporary file for as long as it lives; a temporary that
// nobody holds was left by a writer that is gone.
enum class hold_result { held, held_by_another, no_locks };
hold_result hold(int descriptor) {
  if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return hold_result::held;
  // A file system without locks: nothing of it is taken for a leftover, nor kept from a writer.
  return errno == EWOULDBLOCK ? hold_result::held_by_another : hold_result::no_locks;
}

// Whether the name in the folder leads to the file open at the descriptor.
bool named_by(int folder, const char *name, int descriptor) {
  struct stat held, named;
  return fstat(descriptor, &held) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// The folders whose leftovers this process has cleared, by device and inode. A save on another
// thread during the exit would otherwise insert into a set already freed.
std::mutex cleared_lock;
std::set<std::pair<dev_t, ino_t>> &cleared_folders() {
  static auto *folders = new std::set<std::pair<dev_t, ino_t>>;
  return *folders;
}

// Removes the temporaries of this user in the folder that no writer holds. A candidate is taken
// from the folder only while this call holds its lock, and only when the name still leads to the
// file that was locked.
void remove_leftovers(int folder) {
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR *entries = fdopendir(listing);
  if (!entries) {
    close(listing);
    return;
  }
  while (const dirent *entry = readdir(entries)) {
    if (!is_temporary_name(entry->d_name)) continue;
    std::string why;
    int left = vesk_open_regular_file_at(folder, entry->d_name, O_RDONLY, 0, why);
    if (left < 0) left = vesk_open_regular_file_at(folder, entry->d_name, O_WRONLY, 0, why);
    if (left < 0) continue;
    struct stat held;
    if (fstat(left, &held) == 0 && held.st_uid == geteuid() && hold(left) == hold_result::held &&
        named_by(folder, entry->d_name, left))
      unlinkat(folder, entry->d_name, 0);
    close(left);
  }
  closedir(entries);
}

void sync_folder(int folder) {
  const int descriptor = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
}

// 1 when both descriptors give the same bytes from the start to size.
bool same_bytes(int a, int b, off_t size) {
  std::unique_ptr<char[]> chunk_a(new char[kBufferSize]), chunk_b(new char[kBufferSize]);
  for (off_t at = 0; at < size;) {
    const size_t want = size_t(size - at) < kBufferSize ? size_t(size - at) : kBufferSize;
    const ssize_t na = pread(a, chunk_a.get(), want, at);
    const ssize_t nb = pread(b, chunk_b.get(), want, at);
    if (na <= 0 || na != nb || memcmp(chunk_a.get(), chunk_b.get(), size_t(na)) != 0) return false;
    at += na;
  }
  return true;
}
}  // namespace

void vesk_whole_file::use_named_temporaries(bool named) { named_temporaries = named; }

void vesk_whole_file::forget_cleared_folders() {
  std::lock_guard<std::mutex> guard(cleared_lock);
  cleared_folders().clear();
}

void vesk_whole_file::refuse_link_targets(vesk_link_target_refusal refusal) {
  link_target_refusal = refusal;
}

void vesk_whole_file::between_making_and_holding(void (*hook)(int folder, const char *name)) {
  made_not_held = hook;
}

void vesk_whole_file::fail_writes_with(int error_number, const char *only_named) {
  std::lock_guard<std::mutex> guard(forced_name_lock);
  forced_name() = only_named ? only_named : "";
  forced_write_error = error_number;
}

int vesk_whole_file::forced_error() const {
  const int forced = forced_write_error;
  if (!forced) return 0;
  std::lock_guard<std::mutex> guard(forced_name_lock);
  return forced_name().empty() || forced_name() == name_ ? forced : 0;
}

vesk_whole_file::~vesk_whole_file() { discard(); }

void vesk_whole_file::close_stream() {
  if (file_) {
    fclose(file_);
    file_ = nullptr;
  }
  // What was written may be a secret.
  if (buffer_) explicit_bzero(buffer_.get(), kBufferSize);
}

void vesk_whole_file::discard() {
  if (file_ && !write_error_) write_error_ = kDropped;
  close_stream();
  buffer_.reset();
  // The temporary goes while its lock is still held: nobody else takes it for a leftover.
  if (!temporary_.empty()) {
    unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
  }
  if (descriptor_ >= 0) {
    close(descriptor_);
    descriptor_ = -1;
  }
  if (folder_ >= 0) {
    close(folder_);
    folder_ = -1;
  }
}

int vesk_whole_file::fail(const char *before, const char *after, int error_number,
                          std::string &error) {
  discard();
  reason_ = system_reason(error_number);
  if (error_number == EEXIST && rule_ == vesk_whole_file_rule::make_new)
    error = path_ + " exists already; nothing was written";
  else
    error = before + path_ + after + ": " + reason_;
  errno = error_number;
  return 0;
}

int vesk_whole_file::refuse_kind(std::string &error) {
  discard();
  reason_ = VESK_NOT_A_REGULAR_FILE;
  error = "unable to replace " + path_ + ": " + reason_;
  errno = EINVAL;
  return 0;
}

ssize_t vesk_whole_file::write_through(void *self, const char *data, size_t size) {
  return static_cast<vesk_whole_file *>(self)->write_out(data, size);
}

// A failed write gives 0, never a negative count: stdio takes any count but 0 for bytes written.
ssize_t vesk_whole_file::write_out(const char *data, size_t size) {
  if (!write_error_) write_error_ = forced_error();
  if (write_error_) {
    errno = write_error_;
    return 0;
  }
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(descriptor_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      write_error_ = n < 0 ? errno : EIO;
      errno = write_error_;
      return 0;
    }
    done += size_t(n);
    written_ += n;
  }
  return ssize_t(size);
}

// The new file without a name, or under a temporary one, held (see hold): 0, or the error number.
int vesk_whole_file::make_temporary(int mode) {
  if (!named_temporaries) {
    descriptor_ = openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode_t(mode));
    if (descriptor_ >= 0) {
      hold(descriptor_);
      return 0;
    }
    if (!lacks_unnamed_files(errno)) return errno;
  }
  for (int attempt = 0; attempt < kTemporaryAttempts; attempt++) {
    const std::string candidate = temporary_candidate();
    descriptor_ = openat(folder_, candidate.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
    if (descriptor_ >= 0 && made_not_held) made_not_held(folder_, candidate.c_str());
    // A clearing in another writer may have taken the file for a leftover between its making
    // and its lock, and removed it before the lock: then its name is gone.
    if (descriptor_ >= 0 && hold(descriptor_) != hold_result::held_by_another &&
        named_by(folder_, candidate.c_str(), descriptor_)) {
      temporary_ = candidate;
      return 0;
    }
    if (descriptor_ >= 0) {
      // Taken for a leftover between its making and its lock: the one who holds it removes it,
      // or has removed it already.
      close(descriptor_);
      descriptor_ = -1;
      continue;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

void vesk_whole_file::clear_leftovers() {
  struct stat st;
  if (fstat(folder_, &st) != 0) return;
  {
    std::lock_guard<std::mutex> guard(cleared_lock);
    if (!cleared_folders().insert({st.st_dev, st.st_ino}).second) return;
  }
  remove_leftovers(folder_);
}

int vesk_whole_file::open(const char *path, int mode, vesk_whole_file_rule rule,
                          std::string &error) {
  discard();
  rule_ = rule;
  write_error_ = 0;
  written_ = 0;
  other_links_ = 0;
  other_links_broken_ = 0;
  reason_.clear();
  path_ = path ? path : "";
  const bool replace = rule == vesk_whole_file_rule::replace;
  vesk_file_place place;
  std::string why;
  int system_error = 0;
  if (!place.find(path_.c_str(), replace ? vesk_link_rule::follow_trusted : vesk_link_rule::refuse,
                  why, &system_error)) {
    if (system_error) return fail("unable to make ", "", system_error, error);
    discard();
    reason_ = why;
    error = "unable to replace " + path_ + ": " + reason_;
    errno = ELOOP;
    return 0;
  }
  folder_ = place.release_folder();
  name_ = place.name();
  // A link of the player's own is followed only to a file that is not another of the program's
  // own: a save through it would replace that file with this one's contents.
  const vesk_link_target_refusal own_file = link_target_refusal.load();
  vesk_file_place at_name;
  std::string unused;
  struct stat here, there;
  if (replace && own_file && at_name.find(path_.c_str(), vesk_link_rule::refuse, unused) &&
      fstat(at_name.folder(), &here) == 0 && fstat(folder_, &there) == 0 &&
      (here.st_dev != there.st_dev || here.st_ino != there.st_ino || at_name.name() != name_)) {
    const char *refused = own_file(at_name.folder(), at_name.name().c_str(), folder_, name_.c_str());
    if (refused) {
      discard();
      reason_ = refused;
      error = "unable to replace " + path_ + ": " + reason_;
      errno = ELOOP;
      return 0;
    }
  }
  // Told at once rather than after the contents: the putting in place refuses it all the same.
  struct stat st;
  if (fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (rule == vesk_whole_file_rule::make_new) return fail("", "", EEXIST, error);
    if (S_ISDIR(st.st_mode)) return fail("unable to replace ", "", EISDIR, error);
    // A link here has taken the name since it was looked at.
    if (replace && !S_ISREG(st.st_mode)) return refuse_kind(error);
    if (replace) other_links_ = int(st.st_nlink) - 1;
  } else if (errno != ENOENT) {
    return fail("unable to make ", "", errno, error);
  }
  clear_leftovers();

  const bool exact = rule == vesk_whole_file_rule::make_new;
  // With an exact mode others get no access before fchmod sets the mode asked for.
  const int made = make_temporary(exact ? mode & 0600 : mode);
  if (made == EEXIST) {
    discard();
    reason_ = "no free temporary name in its folder";
    error = "unable to make " + path_ + ": " + reason_;
    errno = EEXIST;
    return 0;
  }
  if (made != 0) return fail("unable to make ", "", made, error);
  if (exact && fchmod(descriptor_, mode_t(mode)) != 0)
    return fail("unable to make ", "", errno, error);
  cookie_io_functions_t io = {};
  io.write = write_through;
  file_ = fopencookie(this, "w", io);
  if (!file_) return fail("unable to make ", "", errno ? errno : ENOMEM, error);
  buffer_.reset(new char[kBufferSize]);
  setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
  return 1;
}

bool vesk_whole_file::target_holds_the_same_bytes() {
  std::string why;
  const int target = vesk_open_regular_file_at(folder_, name_.c_str(), O_RDONLY, 0, why);
  if (target < 0) return false;
  struct stat st;
  const bool same = fstat(target, &st) == 0 && st.st_size == written_ &&
                    same_bytes(target, descriptor_, written_);
  close(target);
  return same;
}

int vesk_whole_file::commit(std::string &error) {
  if (!file_) {
    error = "no file open";
    return 0;
  }
  reason_.clear();
  if ((fflush(file_) != 0 || ferror(file_)) && !write_error_) write_error_ = errno ? errno : EIO;
  const int failed = write_error_;
  close_stream();
  if (failed) return fail("unable to write ", "", failed, error);
  // A file that already holds these bytes is not written again: no flush to the disk, no
  // rename, so a file saved over and over with the same contents costs no disk waits.
  if (rule_ == vesk_whole_file_rule::replace && target_holds_the_same_bytes()) {
    discard();
    return 1;
  }
  if (fsync(descriptor_) != 0 && errno != EINVAL && errno != EROFS)
    return fail("unable to write ", "", errno, error);
  const int placed = put_in_place();
  if (placed != 0) return fail("unable to put ", " in place", placed, error);
  sync_folder(folder_);
  other_links_broken_ = other_links_ > 0;
  discard();
  return 1;
}

// Gives the file that has no name this name in its folder: 0, or the error number.
int vesk_whole_file::link_as(const char *name) {
  if (linkat(descriptor_, "", folder_, name, AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return errno;
  // Linking the file through its descriptor needs a capability that /proc's name for the
  // descriptor does without.
  char through_proc[64];
  snprintf(through_proc, sizeof through_proc, "/proc/self/fd/%d", descriptor_);
  if (linkat(AT_FDCWD, through_proc, folder_, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// Gives the file that has no name a temporary one: 0, or the error number.
int vesk_whole_file::give_temporary_name() {
  for (int attempt = 0; attempt < kTemporaryAttempts; attempt++) {
    const std::string candidate = temporary_candidate();
    const int linked = link_as(candidate.c_str());
    if (linked == 0) temporary_ = candidate;
    if (linked != EEXIST) return linked;
  }
  return EEXIST;
}

// Gives the file its name: never over one that is there (make_new), or over what is there
// (replace, renew). The file stays open, and held, until it has its name: a temporary is never
// taken for a leftover on its way. 0, or the error number.
int vesk_whole_file::put_in_place() {
  const bool replace = rule_ != vesk_whole_file_rule::make_new;
  if (temporary_.empty()) {
    if (!replace) return link_as(name_.c_str());
    // A link never replaces; a rename does, from a name of the file's own.
    if (const int named = give_temporary_name()) return named;
  }
  int placed = 0;
  if (replace) {
    if (renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) placed = errno;
  } else if (renameat2(folder_, temporary_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE) !=
             0) {
    placed = errno;
    // A file system without renaming that refuses to replace: a second name, then the first
    // gone.
    if (placed == EINVAL || placed == ENOSYS)
      placed = linkat(folder_, temporary_.c_str(), folder_, name_.c_str(), 0) == 0 ? 0 : errno;
    if (placed == 0) unlinkat(folder_, temporary_.c_str(), 0);
  }
  if (placed == 0) temporary_.clear();
  return placed;
}
