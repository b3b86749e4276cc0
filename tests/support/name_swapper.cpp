/*
 * A background thread exchanges names until stop clears the flag and joins it.
 */
#include "tests/support/name_swapper.h"

#include <fcntl.h>
#include <stdio.h>

name_swapper::name_swapper(const std::string &name, const std::vector<std::string> &others) {
  thread_ = std::thread([this, name, others] {
    // With three others, i runs 0, 1, 2, 0; an empty list skips the modulo by zero.
    for (size_t i = 0; running_.load() && !others.empty(); i = (i + 1) % others.size())
      if (renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, others[i].c_str(), RENAME_EXCHANGE) == 0) swaps_++;
  });
}

name_swapper::~name_swapper() { stop(); }

void name_swapper::stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}
