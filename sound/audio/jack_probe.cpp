#include "sound/audio/jack_probe.h"

#include <dlfcn.h>

// The program's jack_client_open: the dynamic linker finds it before libjack's for every caller
// in the process (PortAudio, ALSA's jack plugin). See jack_probe.h. The arguments after status
// (a server name and others, as the options ask) are not read.
extern "C" __attribute__((visibility("default"))) void *jack_client_open(const char *, int,
                                                                         int *status, ...) {
  if (status) *status = kJackNoServerStatus;
  return nullptr;
}

int jack_client_open_is_the_programs() {
  return dlsym(RTLD_DEFAULT, "jack_client_open") == reinterpret_cast<void *>(&jack_client_open)
             ? 1
             : 0;
}
