#include "sound/audio/jack_probe.h"

#include <dlfcn.h>

#include <atomic>

#include "foundation/library_notify.h"

// The program's jack_client_open: the dynamic linker finds it before libjack's for every caller
// in the process (PortAudio, ALSA's jack plugin). See jack_probe.h. The arguments after status
// (a server name and others, as the options ask) are not read.
extern "C" __attribute__((visibility("default"))) void *jack_client_open(const char *, int,
                                                                         int *status, ...) {
  if (status) *status = kJackNoServerStatus;
  return nullptr;
}

namespace {
std::atomic<void *> supposed_found{nullptr};
std::atomic<int> told{0};
}  // namespace

int jack_client_open_is_the_programs() {
  void *found = supposed_found.load();
  if (!found) found = dlsym(RTLD_DEFAULT, "jack_client_open");
  return found == reinterpret_cast<void *>(&jack_client_open) ? 1 : 0;
}

void jack_probe_tell_once() {
  if (told.exchange(1)) return;
  if (jack_client_open_is_the_programs()) {
    app_hook_library_notify("vesk_portaudio_driver_start() - JACK is not used: the output is ALSA's default device.",
                            NOTIFY_INFO, NOTIFY_MODULE_VESK_CLIENT_AUDIO_PLAYOUT);
  } else {
    app_hook_library_notify("Warning in vesk_portaudio_driver_start() - JACK's own client open stands "
                            "before the program's: JACK may be probed.",
                            NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CLIENT_AUDIO_PLAYOUT);
  }
}

void jack_probe_suppose_found(void *found) {
  supposed_found.store(found);
  told.store(0);
}
