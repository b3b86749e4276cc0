// Points the global log file at a scratch file for the life of the holder, so a test can read
// back exactly what debug_printf wrote. The log is put back as the holder found it: closed, or
// open on the same file or on standard output.
#pragma once

#include <string>

class log_capture {
 public:
  log_capture();
  ~log_capture();
  log_capture(const log_capture &) = delete;
  log_capture &operator=(const log_capture &) = delete;
  // Everything written since construction.
  std::string text() const;

 private:
  std::string path;
  bool was_open = false;
  std::string previous_name;  // empty: standard output
};
