// The process settings that a start-up of the main-loop framework or of a server role changes —
// every signal's disposition, the calling thread's signal mask, the alarm and the file-creation
// mask — kept for the life of the holder and put back at its end, so that a test can run such a
// start-up and still leave the process as it found it.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>

class process_settings_holder {
 public:
  process_settings_holder();
  ~process_settings_holder();
  process_settings_holder(const process_settings_holder &) = delete;
  process_settings_holder &operator=(const process_settings_holder &) = delete;

 private:
  struct sigaction actions_[NSIG];
  bool saved_[NSIG];
  sigset_t mask_;
  struct itimerval alarm_;
  mode_t umask_;
};
