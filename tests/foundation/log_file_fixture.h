// Points the global log at a fresh temporary file for one test and reads it back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "tests/support/notify_capture.h"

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
