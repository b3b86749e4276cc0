#include "tests/support/stdout_log_holder.h"

#include "foundation/logfile.h"

stdout_log_holder::stdout_log_holder() {
  if (!global_logfile.is_open()) opened_ = global_logfile.open(nullptr) == 1;
}

stdout_log_holder::~stdout_log_holder() {
  if (opened_) global_logfile.close();
}
