/*
 * Opens the global log with a null name, which means standard output; the holder closes only a log
 * it opened itself.
 */
#include "tests/support/stdout_log_holder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/logfile.h"

stdout_log_holder::stdout_log_holder() {
  if (!global_logfile.is_open()) opened_ = global_logfile.open(nullptr) == 1;
}

stdout_log_holder::~stdout_log_holder() {
  if (opened_) global_logfile.close();
}

int open_log_on_null_device() {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return 0;
  // Text still buffered goes to the old standard output before descriptor 1 moves.
  fflush(stdout);
  const int moved = dup2(null, 1) == 1;
  close(null);
  return moved && global_logfile.open(nullptr);
}
