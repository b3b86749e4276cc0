#include "tests/support/process_settings_holder.h"

process_settings_holder::process_settings_holder() {
  for (int number = 1; number < NSIG; number++) saved_[number] = sigaction(number, nullptr, &actions_[number]) == 0;
  saved_[0] = false;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask_);
  getitimer(ITIMER_REAL, &alarm_);
  umask_ = umask(0);
  umask(umask_);
}

process_settings_holder::~process_settings_holder() {
  // The alarm goes first, and one that has fired but not yet been delivered is dropped (ignoring
  // a signal discards it): put back before, a default SIGALRM would end the process.
  struct itimerval off {};
  setitimer(ITIMER_REAL, &off, nullptr);
  signal(SIGALRM, SIG_IGN);
  for (int number = 1; number < NSIG; number++)
    if (saved_[number]) sigaction(number, &actions_[number], nullptr);
  pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
  setitimer(ITIMER_REAL, &alarm_, nullptr);
  umask(umask_);
}
