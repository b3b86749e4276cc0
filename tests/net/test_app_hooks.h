// Counters of the test program's application hooks.
#pragma once

#include <vector>

struct test_hook_counts {
  int pre_startup = 0;
  int startup = 0;
  int main_loop_start = 0;
  int after_command_parsing = 0;
  int per_second = 0;
  int stall_select = 0;
  int exit_code = 1;
  std::vector<double> stall_reports;
};

extern test_hook_counts test_hooks;
