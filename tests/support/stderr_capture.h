// Points the process's standard error (file descriptor 2) at a scratch file for the life of the
// holder, so a test can read what a library (GTK, GLib) printed there. At its end the text is
// written on to the standard error the holder found, which it puts back, so nothing is hidden.
#pragma once

#include <string>

class stderr_capture {
 public:
  stderr_capture();
  ~stderr_capture();
  stderr_capture(const stderr_capture &) = delete;
  stderr_capture &operator=(const stderr_capture &) = delete;
  // Everything written to standard error since construction.
  std::string text() const;

 private:
  std::string path;
  int saved_fd = -1;
};
