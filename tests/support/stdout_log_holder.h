// Opens the global log on standard output for the life of the holder when it is closed, and
// closes it again at the end. For tests whose code writes diagnostics that the test does not
// read: they stay in the test's output, and the log is left as the test found it (written to
// while closed, the log would open itself on standard output for the rest of the process).
#pragma once

class stdout_log_holder {
 public:
  stdout_log_holder();
  ~stdout_log_holder();
  stdout_log_holder(const stdout_log_holder &) = delete;
  stdout_log_holder &operator=(const stdout_log_holder &) = delete;

 private:
  bool opened_ = false;
};

// Sends the global log nowhere for the rest of the process: standard output, which the caller
// does not use, is put on /dev/null and the log opened on it (a log named by a path is only ever
// a regular file). For fuzz targets, whose inputs have the code write to the log on every run.
// 1 when done.
int open_log_on_null_device();
