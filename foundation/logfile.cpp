#include "foundation/logfile.h"

#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/clock.h"
#include "foundation/library_notify.h"
#include "foundation/number_format.h"

vesk_logfile global_logfile;

namespace {

constexpr int BACKTRACE_MAX_FRAMES = 256;
// A descriptor left non-blocking by someone else (a shared terminal, a pipe) may refuse data for
// a moment; how long a write waits for room before it gives up.
constexpr int WRITE_WAIT_MS = 1000;

std::atomic<int> null_name_reported{0};

// Writes all n bytes, continuing after short writes and interruptions. 1 or 0; errno kept.
int write_fully(int fd, const char *p, size_t n) {
  if (fd < 0) return 0;
  while (n > 0) {
    ssize_t r = ::write(fd, p, n);
    if (r > 0) {
      p += r;
      n -= static_cast<size_t>(r);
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

void put_digits(char *out, int value, int width) {
  for (int i = width - 1; i >= 0; i--) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

// ---- vesk_signal_safe_logfile ----

int vesk_signal_safe_logfile::open(const char *name) {
  if (!name) {
    if (!null_name_reported.exchange(1)) {
      app_hook_library_notify("Error in vesk_signal_safe_logfile::open(), NULL filename.",
                              NOTIFY_SANITY, NOTIFY_MODULE_VESK_SIGSAFE_LOGFILE);
      null_name_reported.store(0);
    }
    return 0;
  }
  close();
  int fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  descriptor_ = fd;
  return 1;
}

int vesk_signal_safe_logfile::open_stdout() {
  close();
  int fd = dup(1);
  if (fd < 0) return 0;
  descriptor_ = fd;
  is_stdout_ = 1;
  return 1;
}

void vesk_signal_safe_logfile::close() {
  is_stdout_ = 0;
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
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
  int ok = write_fully(descriptor_, text, strlen(text));
  if (!ok) {
    if (!write_failed_.exchange(1))
      app_hook_library_notify("Error in vesk_signal_safe_logfile::write(), write failed.",
                              NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_SIGSAFE_LOGFILE);
  } else {
    write_failed_.store(0);
  }
  depth_.fetch_sub(1);
  errno = saved_errno;
  return ok;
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
  name_.set_no_overflow_warning(1);
  auto_open_name_.set_no_overflow_warning(1);
  name_.clear();
  auto_open_name_.clear();
  file_.close();
}

int vesk_logfile::open(const char *name) {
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
  int ok = name ? file_.open(name) : file_.open_stdout();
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
  if (!file_.is_open()) return 0;
  file_.close();
  name_.clear();
  return 1;
}

int vesk_logfile::auto_open() {
  const char *wanted = auto_open_name();
  if (wanted && file_.open(wanted)) name_.set(wanted);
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
  if (!file_.is_open() && !auto_open()) return 0;
  return file_.write(text);
}

int vesk_logfile::write_int(int value) {
  if (!file_.is_open() && !auto_open()) return 0;
  return file_.write_int(value);
}

int vesk_logfile::write_hex(uint64_t value) {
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
  char stamp[16];
  vesk_format_log_time_stamp(stamp, vesk_gettimeofday_seconds());
  int ok = global_logfile.write(stamp);
  ok &= global_logfile.write(": ");
  ok &= global_logfile.write(text);
  ok &= global_logfile.write("\n");
  return ok;
}

int logfile_write_tagged_line(const char *tag, const char *text) {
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

int open_logfile(const char *name) {
  int ok = global_logfile.open(name);
  logfile_write_line("Opening logfile.");
  // What the program said before it had a log follows the line that begins this run's part.
  library_notify_release_held();
  return ok;
}

void close_logfile() {
  logfile_write_line("Closing logfile.");
  global_logfile.close();
}

int logfile_is_open() { return global_logfile.is_open(); }
const char *logfile_name() { return global_logfile.name(); }

void vesk_backtrace_prepare() {
  void *frame[1];
  backtrace(frame, 1);
}

void vesk_log_backtrace() {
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
