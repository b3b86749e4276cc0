// Points the global log at a fresh temporary file for one test and reads it back.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "tests/support/notify_capture.h"

// Runs open (an open of a log on standard output) while standard output is /dev/full, so that
// the log is on a descriptor that refuses every write (a named log is only ever a regular file).
// open's result; 0 when /dev/full cannot be had.
inline int with_stdout_on_full_device(const std::function<int()> &open_log) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  const int saved = dup(1);
  int ok = 0;
  if (full >= 0 && saved >= 0) {
    fflush(stdout);
    dup2(full, 1);
    ok = open_log();
    dup2(saved, 1);
  }
  if (saved >= 0) close(saved);
  if (full >= 0) close(full);
  return ok;
}

class log_file_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qm_log_XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = pattern;
    ASSERT_EQ(global_logfile.open(path_.c_str()), 1);
    debug_level = 1;
    library_echo_enabled = 1;
    library_echo_mask = 0;
    notify_capture_clear();
  }
  void TearDown() override {
    global_logfile.close();
    unlink(path_.c_str());
    debug_level = 1;
    library_echo_enabled = 1;
    library_echo_mask = 0;
    notify_capture_forward(0);
  }
  std::string read_log() const {
    std::ifstream in(path_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // The log without its 14-digit time stamps, so lines can be compared exactly.
  std::string read_log_unstamped() const {
    std::string text = read_log(), out;
    size_t i = 0;
    while (i < text.size()) {
      size_t end = text.find('\n', i);
      std::string line = text.substr(i, end == std::string::npos ? std::string::npos : end - i + 1);
      if (line.size() >= 16 && line.find_first_not_of("0123456789") == 14 && line.compare(14, 2, ": ") == 0)
        line = "<stamp>" + line.substr(14);
      out += line;
      if (end == std::string::npos) break;
      i = end + 1;
    }
    return out;
  }
  std::string path_;
};
