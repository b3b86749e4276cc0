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
  path = pattern;
  global_logfile.open(path.c_str());
}

log_capture::~log_capture() {
  global_logfile.close();
  unlink(path.c_str());
}

std::string log_capture::text() const {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}
