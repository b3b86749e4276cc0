// The process's log file. Writes are plain write(2) calls on a descriptor and numbers are
// formatted without stdio or locale, so the crash handlers may use logfile_write,
// logfile_write_int and vesk_log_backtrace inside signal handlers.
//
// All log output goes to global_logfile. It appends to a named file across runs, or writes to a
// duplicate of standard output, and opens itself on standard output (with a notice) when written
// to while closed. Every open, close and write of it is made under the log's lock (below), which
// the log sink also holds for each message it writes: no write ever meets a descriptor that
// another thread is closing, or one that the system has given to another file meanwhile.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/string_buffer.h"

// Why a file may be no log (it is one of the program's own files, say), or null when it may be.
// Asked with the folder (a directory descriptor held open, so that what was looked at is what is
// used) and the name in it, first before the open with descriptor -1, then with the descriptor
// opened: the file is known by that descriptor, whatever took the name meanwhile.
using vesk_log_refusal = const char *(*)(int folder, const char *name, int descriptor);

// The log's lock. A thread that holds it may take it again (a failing write reports through the
// sink, which writes into the log); so may a signal handler that interrupts the thread holding
// it, and a handler on another thread waits for that thread's text to end. Built on atomics and
// the futex call alone, so that the crash handlers may take it; a fork waits for the text being
// written, and the child starts with the lock free.
void vesk_log_lock();
void vesk_log_unlock();
class vesk_log_turn {
 public:
  vesk_log_turn() { vesk_log_lock(); }
  ~vesk_log_turn() { vesk_log_unlock(); }
  vesk_log_turn(const vesk_log_turn &) = delete;
  vesk_log_turn &operator=(const vesk_log_turn &) = delete;
};

// The descriptor level: one text, one write request (continued across short writes and EINTR,
// so a text is never cut). Any thread; counters are atomic.
class vesk_signal_safe_logfile {
 public:
  // Most writes that may nest on one file (a failing write reports, the report writes...).
  static constexpr int MAX_WRITE_DEPTH = 25;
  // Room for the file as a failing write names it: the name made absolute by the working
  // directory at the open, or "standard output". Kept in place so that a signal handler's write
  // can name it.
  static constexpr size_t SHOWN_NAME_SIZE = 4200;

  // Closes an open descriptor, then opens name for appending (created with mode 0644), as
  // foundation/regular_file.h opens a file: a symbolic link at the name is never followed (a
  // dangling one makes nothing at its target), the open never waits (a named pipe without a
  // reader, a device), and only a regular file is kept. With a refusal, a file it refuses, at
  // the name before the open or as opened, is never written: the open fails with the refusal's
  // text (errno EPERM), and a file it opened is closed again. 1 opened; 0 failed, with why
  // (when given) set to the system's reason, VESK_A_SYMBOLIC_LINK, VESK_NOT_A_REGULAR_FILE or
  // the refusal's text. A null name is reported (sanity, module 109).
  int open(const char *name, vesk_string_buffer *why = nullptr,
           vesk_log_refusal refusal = nullptr);
  // Closes an open descriptor and writes to a duplicate of standard output. 1 or 0.
  int open_stdout();
  void close();
  // Writes the whole text ("(null)" for null). 1 written, 0 not. The first failure of a run of
  // failures is reported (softfail, module 109) and said once on standard error with the file
  // and the system's reason ("Unable to write log file '<file>': <why>"); a success ends the run.
  // A line is whole or marked: after a write that failed (a full disk), what remains of the line
  // it was part of is dropped, up to the line feed that ends it, and the next write that gets
  // there first writes GAP_NOTE_START, the reason and GAP_NOTE_END (with a blank before, when it
  // ends a line that was cut), so that no later text is glued to a cut line.
  int write(const char *text);
  static constexpr const char *GAP_NOTE_START = "[log text lost here: ";
  static constexpr const char *GAP_NOTE_END = "]\n";
  int write_int(int value);
  int write_hex(uint64_t value);

  int descriptor() const { return descriptor_; }
  int is_open() const { return descriptor_ >= 0; }
  int is_stdout() const { return is_stdout_; }

 private:
  void set_shown_name(const char *text);
  // Writes n bytes of p; on a failure notes the gap (what of the line is in the file, and
  // whether the texts that follow still belong to it). 1 or 0, errno kept.
  int put(const char *p, size_t n);
  // Writes the note of the gap; 1 or 0.
  int put_gap_note();

  int descriptor_ = -1;
  char shown_name_[SHOWN_NAME_SIZE] = "";
  std::atomic<int> depth_{0};
  std::atomic<int> write_failed_{0};
  int is_stdout_ = 0;
  // The file ends inside a line; a write failed and its note is due; the texts to come still
  // belong to the line it cut; the failed write's errno.
  std::atomic<int> line_open_{0};
  std::atomic<int> gap_{0};
  std::atomic<int> skipping_{0};
  std::atomic<int> gap_error_{0};
};

class vesk_logfile {
 public:
  vesk_logfile() = default;
  // Ends both names and closes the descriptor.
  ~vesk_logfile();
  vesk_logfile(const vesk_logfile &) = delete;
  vesk_logfile &operator=(const vesk_logfile &) = delete;

  // Opens name (standard output for null), closing a file already open with notices in both
  // files; a named file that refusal refuses is never written (vesk_signal_safe_logfile::open).
  // 1 opened; 0 failed, the log then stays closed and no name is kept, and the failure is said on
  // standard error with the file and the reason ("Unable to open log file '<file>': <why>"), so
  // that a log that cannot be had is never lost without a word.
  int open(const char *name, vesk_log_refusal refusal = nullptr);
  // 0 when not open; otherwise closes, forgets the name and returns 1.
  int close();
  // Each opens the log first when it is closed (auto_open); 0 when even that fails.
  int write(const char *text);
  int write_int(int value);
  int write_hex(uint64_t value);
  // Opens the auto-open name, else standard output, with a notice. 1 or 0.
  int auto_open();

  // The current name, or null for standard output or closed.
  const char *name() const;
  // What the last failed open of a named file said on standard error ("Unable to open log file
  // '<file>': <why>"); empty once a named file opened.
  const std::string &open_failure() const { return open_failure_; }
  const char *auto_open_name() const;
  void set_auto_open_name(const char *text);
  int is_open() const { return file_.is_open(); }
  // -1 when closed. For writers that need the raw descriptor (backtrace_symbols_fd).
  int descriptor() const { return file_.descriptor(); }

 private:
  // Opens a named file; a failure is said on standard error.
  int open_named(const char *name, vesk_log_refusal refusal);

  int notices_ = 1;
  vesk_signal_safe_logfile file_;
  vesk_fixed_string name_;
  vesk_fixed_string auto_open_name_;
  std::string open_failure_;
};

// Never destroyed: the log stays open, under its name, for whatever a detached thread writes
// while the process exits.
extern vesk_logfile &global_logfile;

// Free functions on global_logfile; a null text writes "(null)". Results: 1 written, 0 not.
int logfile_write(const char *text);
// Time stamp (local time, "YYYYMMDDhhmmss"), ": ", text, "\n".
int logfile_write_line(const char *text);
// Time stamp, ": ", tag, " ", text, "\n".
int logfile_write_tagged_line(const char *tag, const char *text);
int logfile_write_int(int value);
int logfile_write_hex(uint64_t value);
// Opens name (refusal as for vesk_logfile::open), then writes "Opening logfile." and the library
// messages held until the log was open (library_notify_hold_until_log_open); returns the result
// of the open.
int open_logfile(const char *name, vesk_log_refusal refusal = nullptr);
// Writes "Closing logfile.", then closes.
void close_logfile();
int logfile_is_open();
const char *logfile_name();
// global_logfile's open_failure: "" when the last open of a named log file succeeded.
const char *logfile_open_failure();

// The 14-digit local time stamp of the given time into out (at least 15 bytes), C locale.
void vesk_format_log_time_stamp(char *out, int64_t seconds_since_epoch);

// Writes up to 256 raw frame addresses of the calling thread, then the symbolic lines, into the
// log. Async-signal-safe once vesk_backtrace_prepare has run.
void vesk_log_backtrace();
// backtrace() loads its unwinder on first use, which is not safe inside a signal handler:
// programs call this once at start-up.
void vesk_backtrace_prepare();
// With flag 1 writes the backtrace first; then exits with code 1.
[[noreturn]] void exit_with_backtrace(int flag);
