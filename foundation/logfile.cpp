#include "foundation/logfile.h"

#include <execinfo.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/clock.h"
#include "foundation/file_helpers.h"
#include "foundation/library_notify.h"
#include "foundation/number_format.h"
#include "foundation/regular_file.h"

namespace {

// Never destroyed: the static destructors run at exit while the soundpack updater, a music
// decoder or a host-name refresh may still write to the log, and their lines belong in the file.
union never_destroyed_logfile {
  vesk_logfile log;
  never_destroyed_logfile() : log() {}
  ~never_destroyed_logfile() {}
} global_logfile_storage;

}  // namespace

vesk_logfile &global_logfile = global_logfile_storage.log;

namespace {

constexpr int BACKTRACE_MAX_FRAMES = 256;
// A descriptor left non-blocking by someone else (a shared terminal, a pipe) may refuse data for
// a moment; how long a write waits for room before it gives up.
constexpr int WRITE_WAIT_MS = 1000;

std::atomic<int> null_name_reported{0};

// Writes all n bytes, continuing after short writes and interruptions. 1 or 0; errno kept.
// *written (when given) counts the bytes that went out.
int write_fully(int fd, const char *p, size_t n, size_t *written = nullptr) {
  if (written) *written = 0;
  if (fd < 0) return 0;
  while (n > 0) {
    ssize_t r = ::write(fd, p, n);
    if (r > 0) {
      p += r;
      n -= static_cast<size_t>(r);
      if (written) *written += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd pfd = {fd, POLLOUT, 0};
      int ready = poll(&pfd, 1, WRITE_WAIT_MS);
      if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
    }
    return 0;
  }
  return 1;
}

// Appends text to the line of size bytes at *used, as much as fits (the NUL included).
void append_text(char *line, size_t size, size_t *used, const char *text) {
  for (; *text && *used + 1 < size; text++) line[(*used)++] = *text;
  line[*used] = 0;
}

// "Unable to <doing> log file '<file>': <why>" and a line feed on standard error, in one write
// and without the heap, so that a write in a signal handler may say it too.
void tell_on_stderr(const char *doing, const char *file, const char *why) {
  char line[vesk_signal_safe_logfile::SHOWN_NAME_SIZE + 512];
  size_t used = 0;
  for (const char *part : {"Unable to ", doing, " log file '", file, "': ", why})
    append_text(line, sizeof line - 1, &used, part);
  line[used++] = '\n';
  write_fully(2, line, used);
}

// The log file as a message names it: its name, made absolute by the working directory when it
// is relative (the client names its log relative to the settings folder it works in), and cut
// in the middle when it is very long.
std::string shown_log_name(const char *name) {
  std::string shown = name ? name : "(null)";
  char here[PATH_MAX];
  if (name && name[0] != '/' && getcwd(here, sizeof here)) shown = std::string(here) + "/" + name;
  return vesk_shown_path(shown.c_str(), vesk_signal_safe_logfile::SHOWN_NAME_SIZE - 1);
}

void put_digits(char *out, int value, int width) {
  for (int i = width - 1; i >= 0; i--) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// ---- the log's lock ----
//
// One word: 0 when free, else the holder's number, with WAITERS set once a thread sleeps on it.
// A thread's number is its own for its life (given at its first take); the depth counts its
// takes. A signal handler may run between any two steps of its thread's take or release, and
// take and release the lock itself: the take checks the holder after each step, and the release
// frees only a lock its thread still holds.
constexpr uint32_t WAITERS = 0x80000000u;
std::atomic<uint32_t> lock_word{0};
std::atomic<uint32_t> next_thread_number{1};
thread_local uint32_t thread_number = 0;
thread_local int lock_depth = 0;

uint32_t this_thread_number() {
  if (!thread_number) thread_number = next_thread_number.fetch_add(1) & ~WAITERS;
  return thread_number;
}

long futex(uint32_t expected, int operation) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t *>(&lock_word), operation, expected,
                 nullptr, nullptr, 0);
}

// A fork waits for the text being written; the child, whose one thread is the one that forked,
// then frees the lock as the parent does.
void lock_before_fork() { vesk_log_lock(); }
void unlock_after_fork() { vesk_log_unlock(); }
[[maybe_unused]] const int fork_handlers_installed =
    pthread_atfork(lock_before_fork, unlock_after_fork, unlock_after_fork);

}  // namespace

void vesk_log_lock() {
  const uint32_t me = this_thread_number();
  lock_depth++;
  uint32_t waiter = 0;
  for (;;) {
    uint32_t word = lock_word.load(std::memory_order_acquire);
    if ((word & ~WAITERS) == me) return;
    if (word == 0) {
      if (lock_word.compare_exchange_weak(word, me | waiter, std::memory_order_acquire)) return;
      continue;
    }
    if (!(word & WAITERS) &&
        !lock_word.compare_exchange_weak(word, word | WAITERS, std::memory_order_relaxed))
      continue;
    futex(word | WAITERS, FUTEX_WAIT_PRIVATE);
    // Woken, this thread may leave others asleep: it takes the lock with the mark kept, so that
    // its release wakes the next.
    waiter = WAITERS;
  }
}

void vesk_log_unlock() {
  const uint32_t me = this_thread_number();
  if (lock_depth <= 0 || --lock_depth > 0) return;
  uint32_t word = lock_word.load(std::memory_order_relaxed);
  while ((word & ~WAITERS) == me) {
    if (lock_word.compare_exchange_weak(word, 0, std::memory_order_release)) {
      if (word & WAITERS) futex(1, FUTEX_WAKE_PRIVATE);
      return;
    }
  }
}

// ---- vesk_signal_safe_logfile ----

int vesk_signal_safe_logfile::open(const char *name, vesk_string_buffer *why,
                                    vesk_log_refusal refusal) {
  if (!name) {
    if (!null_name_reported.exchange(1)) {
      app_hook_library_notify("Error in vesk_signal_safe_logfile::open(), NULL filename.",
                              NOTIFY_SANITY, NOTIFY_MODULE_VESK_SIGSAFE_LOGFILE);
      null_name_reported.store(0);
    }
    if (why) why->set("no file name");
    return 0;
  }
  close();
  // A link at the name could send the log into another user's file, or make one wherever it
  // points; a named pipe would hold the open until a reader came.
  std::string reason;
  int fd = -1;
  vesk_file_place place;
  if (!refusal) {
    fd = vesk_open_regular_file(name, vesk_link_rule::refuse, O_WRONLY | O_CREAT | O_APPEND, 0644,
                                reason);
  } else if (place.find(name, vesk_link_rule::refuse, reason)) {
    // The folder is held from the look to the open: the name is taken where it was looked at.
    const char *refused = refusal(place.folder(), place.name().c_str(), -1);
    if (refused) {
      reason = refused;
      errno = EPERM;
    } else {
      fd = place.open(O_WRONLY | O_CREAT | O_APPEND, 0644, reason);
    }
    // What was opened is what counts: another name may have been put in place since the look
    // (a hard link to a file that is no log, in a folder others may write).
    refused = fd >= 0 ? refusal(place.folder(), place.name().c_str(), fd) : nullptr;
    if (refused) {
      ::close(fd);
      fd = -1;
      reason = refused;
      errno = EPERM;
    }
  }
  if (fd < 0) {
    const int error = errno;
    if (why) why->set(reason.c_str());
    errno = error;
    return 0;
  }
  descriptor_ = fd;
  set_shown_name(shown_log_name(name).c_str());
  return 1;
}

int vesk_signal_safe_logfile::open_stdout() {
  close();
  int fd = dup(1);
  if (fd < 0) return 0;
  descriptor_ = fd;
  is_stdout_ = 1;
  set_shown_name("standard output");
  return 1;
}

void vesk_signal_safe_logfile::set_shown_name(const char *text) {
  size_t used = 0;
  append_text(shown_name_, sizeof shown_name_, &used, text);
}

void vesk_signal_safe_logfile::close() {
  is_stdout_ = 0;
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  // The next file starts at a line of its own.
  line_open_.store(0);
  gap_.store(0);
  skipping_.store(0);
}

int vesk_signal_safe_logfile::put(const char *p, size_t n) {
  size_t written = 0;
  const int ok = write_fully(descriptor_, p, n, &written);
  if (written) line_open_.store(p[written - 1] != '\n');
  if (!ok) {
    const int error = errno;
    gap_error_.store(error);
    gap_.store(1);
    // The texts that follow still belong to the line this one cut, unless it ended it.
    skipping_.store(p[n - 1] != '\n');
    errno = error;
  }
  return ok;
}

int vesk_signal_safe_logfile::put_gap_note() {
  char note[320];
  char reason[256];
  size_t used = 0;
  const char *why = strerror_r(gap_error_.load(), reason, sizeof reason);
  for (const char *part : {line_open_.load() ? " " : "", GAP_NOTE_START, why, GAP_NOTE_END})
    append_text(note, sizeof note, &used, part);
  // Room for the line feed is kept whatever the reason's length.
  if (note[used - 1] != '\n') note[used - 1] = '\n';
  size_t written = 0;
  const int ok = write_fully(descriptor_, note, used, &written);
  if (written) line_open_.store(note[written - 1] != '\n');
  if (ok) gap_.store(0);
  return ok;
}

int vesk_signal_safe_logfile::write(const char *text) {
  int saved_errno = errno;
  int before = depth_.fetch_add(1);
  if (before == MAX_WRITE_DEPTH - 1)
    app_hook_library_notify("Error in vesk_signal_safe_logfile::write(), recursion limiter triggered.",
                            NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_SIGSAFE_LOGFILE);
  if (before + 1 > MAX_WRITE_DEPTH) {
    depth_.fetch_sub(1);
    errno = saved_errno;
    return 0;
  }
  if (!text) text = "(null)";
  const char *p = text;
  size_t n = strlen(text);
  int ok = 1, dropped = 0;
  if (gap_.load() && skipping_.load()) {
    // The rest of a line a failed write cut: dropped, up to the line feed that ends it.
    const char *end = static_cast<const char *>(memchr(p, '\n', n));
    dropped = 1;
    n = end ? n - static_cast<size_t>(end + 1 - p) : 0;
    p = end ? end + 1 : p;
    if (end) skipping_.store(0);
  }
  if (gap_.load() && !skipping_.load()) {
    ok = put_gap_note();
    // With no note the rest is not written either: it would follow the cut line.
    if (!ok && n > 0) {
      dropped = 1;
      skipping_.store(p[n - 1] != '\n');
      n = 0;
    }
  }
  if (ok && n > 0) ok = put(p, n);
  if (!ok) {
    const int error = errno;
    if (!write_failed_.exchange(1)) {
      // The report below goes into this very log, which takes nothing now (a full disk leaves
      // it empty): the player hears of it on standard error.
      char reason[256];
      tell_on_stderr("write", shown_name_, strerror_r(error, reason, sizeof reason));
      app_hook_library_notify("Error in vesk_signal_safe_logfile::write(), write failed.",
                              NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_SIGSAFE_LOGFILE);
    }
  } else if (!dropped || !gap_.load()) {
    write_failed_.store(0);
  }
  depth_.fetch_sub(1);
  errno = saved_errno;
  return ok && !dropped;
}

int vesk_signal_safe_logfile::write_int(int value) {
  char text[VESK_NUMBER_TEXT_SIZE];
  vesk_format_signed(text, value);
  return write(text);
}

int vesk_signal_safe_logfile::write_hex(uint64_t value) {
  char text[VESK_NUMBER_TEXT_SIZE];
  vesk_format_hex(text, value);
  return write(text);
}

// ---- vesk_logfile ----

vesk_logfile::~vesk_logfile() {
  vesk_log_turn turn;
  name_.set_no_overflow_warning(1);
  auto_open_name_.set_no_overflow_warning(1);
  name_.clear();
  auto_open_name_.clear();
  file_.close();
}

int vesk_logfile::open(const char *name, vesk_log_refusal refusal) {
  vesk_log_turn turn;
  int was_stdout = file_.is_stdout();
  int was_open = file_.is_open();
  vesk_fixed_string old_name(name_.data());
  if (was_open) {
    if (notices_) {
      vesk_fixed_string notice;
      notice.append("(warning - opening new logfile '");
      notice.append(name);
      notice.append("', automatically closing this one)\n");
      file_.write(notice.data());
    }
    file_.close();
  }
  int ok = name ? open_named(name, refusal) : file_.open_stdout();
  if (!ok) {
    // The old file is closed by now; a kept name would claim a log that is not there.
    name_.clear();
    return 0;
  }
  if (was_open && notices_) {
    vesk_fixed_string notice;
    if (was_stdout) {
      notice.append("(warning - output redirected from previously opened stdout)\n");
    } else {
      notice.append("(warning - output redirected from previous logfile '");
      notice.append(old_name.data());
      notice.append("')\n");
    }
    file_.write(notice.data());
  }
  name_.clear();
  if (name) name_.append(name);
  return 1;
}

int vesk_logfile::close() {
  vesk_log_turn turn;
  if (!file_.is_open()) return 0;
  file_.close();
  name_.clear();
  return 1;
}

int vesk_logfile::open_named(const char *name, vesk_log_refusal refusal) {
  vesk_fixed_string why;
  if (file_.open(name, &why, refusal)) {
    open_failure_.clear();
    return 1;
  }
  const std::string shown = shown_log_name(name);
  tell_on_stderr("open", shown.c_str(), why.data());
  open_failure_ = "Unable to open log file '" + shown + "': " + why.data();
  return 0;
}

int vesk_logfile::auto_open() {
  vesk_log_turn turn;
  const char *wanted = auto_open_name();
  if (wanted && open_named(wanted, nullptr)) name_.set(wanted);
  if (!file_.is_open() && !file_.open_stdout()) return 0;
  if (notices_) {
    vesk_fixed_string notice;
    if (file_.is_stdout() && wanted) {
      notice.append("(warning - failed auto open of logfile '");
      notice.append(wanted);
      notice.append("', falling back to stdout)\n");
    } else if (file_.is_stdout()) {
      notice.append("(warning - auto open of stdout for logging)\n");
    } else {
      notice.append("(warning - auto open of logfile '");
      notice.append(wanted);
      notice.append("')\n");
    }
    file_.write(notice.data());
  }
  return 1;
}

int vesk_logfile::write(const char *text) {
  vesk_log_turn turn;
  if (!file_.is_open() && !auto_open()) return 0;
  return file_.write(text);
}

int vesk_logfile::write_int(int value) {
  vesk_log_turn turn;
  if (!file_.is_open() && !auto_open()) return 0;
  return file_.write_int(value);
}

int vesk_logfile::write_hex(uint64_t value) {
  vesk_log_turn turn;
  if (!file_.is_open() && !auto_open()) return 0;
  return file_.write_hex(value);
}

const char *vesk_logfile::name() const { return name_.length() ? name_.data() : nullptr; }

const char *vesk_logfile::auto_open_name() const {
  return auto_open_name_.length() ? auto_open_name_.data() : nullptr;
}

void vesk_logfile::set_auto_open_name(const char *text) {
  auto_open_name_.clear();
  if (text) auto_open_name_.append(text);
}

// ---- free functions ----

void vesk_format_log_time_stamp(char *out, int64_t seconds_since_epoch) {
  time_t t = static_cast<time_t>(seconds_since_epoch);
  struct tm local;
  if (!localtime_r(&t, &local)) memset(&local, 0, sizeof local);
  put_digits(out, local.tm_year + 1900, 4);
  put_digits(out + 4, local.tm_mon + 1, 2);
  put_digits(out + 6, local.tm_mday, 2);
  put_digits(out + 8, local.tm_hour, 2);
  put_digits(out + 10, local.tm_min, 2);
  put_digits(out + 12, local.tm_sec, 2);
  out[14] = 0;
}

int logfile_write(const char *text) { return global_logfile.write(text); }

int logfile_write_line(const char *text) {
  // The line is written whole before another thread's text.
  vesk_log_turn turn;
  char stamp[16];
  vesk_format_log_time_stamp(stamp, vesk_gettimeofday_seconds());
  int ok = global_logfile.write(stamp);
  ok &= global_logfile.write(": ");
  ok &= global_logfile.write(text);
  ok &= global_logfile.write("\n");
  return ok;
}

int logfile_write_tagged_line(const char *tag, const char *text) {
  vesk_log_turn turn;
  char stamp[16];
  vesk_format_log_time_stamp(stamp, vesk_gettimeofday_seconds());
  int ok = global_logfile.write(stamp);
  ok &= global_logfile.write(": ");
  ok &= global_logfile.write(tag);
  ok &= global_logfile.write(" ");
  ok &= global_logfile.write(text);
  ok &= global_logfile.write("\n");
  return ok;
}

int logfile_write_int(int value) { return global_logfile.write_int(value); }
int logfile_write_hex(uint64_t value) { return global_logfile.write_hex(value); }

int open_logfile(const char *name, vesk_log_refusal refusal) {
  vesk_log_turn turn;
  int ok = global_logfile.open(name, refusal);
  logfile_write_line("Opening logfile.");
  // What the program said before it had a log follows the line that begins this run's part.
  library_notify_release_held();
  return ok;
}

void close_logfile() {
  vesk_log_turn turn;
  logfile_write_line("Closing logfile.");
  global_logfile.close();
}

int logfile_is_open() { return global_logfile.is_open(); }
const char *logfile_name() { return global_logfile.name(); }
const char *logfile_open_failure() { return global_logfile.open_failure().c_str(); }

void vesk_backtrace_prepare() {
  void *frame[1];
  backtrace(frame, 1);
}

void vesk_log_backtrace() {
  // The lines go out together, and the descriptor stays the log's until the last.
  vesk_log_turn turn;
  void *frames[BACKTRACE_MAX_FRAMES];
  int n = backtrace(frames, BACKTRACE_MAX_FRAMES);
  if (n <= 0) {
    logfile_write("Stack backtrace failed.\n");
    return;
  }
  logfile_write("Stack backtrace raw addresses:\n");
  int shown = 0;
  for (; shown < n && frames[shown]; shown++) {
    logfile_write("Frame: ");
    logfile_write_hex(reinterpret_cast<uintptr_t>(frames[shown]));
    logfile_write("\n");
  }
  logfile_write("Attempting symbol print:\n");
  int fd = global_logfile.descriptor();
  if (fd >= 0) backtrace_symbols_fd(frames, shown, fd);
}

void exit_with_backtrace(int flag) {
  if (flag == 1) vesk_log_backtrace();
  exit(1);
}
