/*
 * Swaps the file behind global_logfile on construction and back on destruction, while text reads
 * the scratch file through its own stream.
 */
#include "tests/support/log_capture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/logfile.h"

log_capture::log_capture() {
  char pattern[] = "/tmp/qm_test_log_XXXXXX";
  int fd = mkstemp(pattern);
  if (fd >= 0) close(fd);
  // Taken after mkstemp, which replaces the X's in pattern with the real name.
  path = pattern;
  // Closed first, quietly: opening over an open log would write a notice into both files.
  was_open = global_logfile.is_open();
  if (was_open && global_logfile.name()) previous_name = global_logfile.name();
  global_logfile.close();
  global_logfile.open(path.c_str());
}

log_capture::~log_capture() {
  global_logfile.close();
  unlink(path.c_str());
  // Null stands for standard output, which has no name to restore.
  if (was_open) global_logfile.open(previous_name.empty() ? nullptr : previous_name.c_str());
}

std::string log_capture::text() const {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}
