// Points the global log file at a scratch file for the life of the holder, so a test can read
// back exactly what debug_printf wrote.
#pragma once

#include <string>

class log_capture {
 public:
  log_capture();
  ~log_capture();
  // Everything written since construction.
  std::string text() const;

 private:
  std::string path;
};
