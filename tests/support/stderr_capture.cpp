/*
 * Swaps descriptor 2 itself, not the stdio stream, so output written straight to the descriptor is
 * caught too.
 */
#include "tests/support/stderr_capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

stderr_capture::stderr_capture() {
  char pattern[] = "/tmp/qm_test_stderr_XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return;
  path = pattern;
  fflush(stderr);
  saved_fd = dup(2);
  dup2(fd, 2);
  close(fd);
}

stderr_capture::~stderr_capture() {
  if (saved_fd < 0) return;
  // Read before the unlink, since text() opens the file by its path, and written on only once
  // descriptor 2 is back.
  const std::string captured = text();
  dup2(saved_fd, 2);
  close(saved_fd);
  unlink(path.c_str());
  fwrite(captured.data(), 1, captured.size(), stderr);
  fflush(stderr);
}

std::string stderr_capture::text() const {
  fflush(stderr);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}
