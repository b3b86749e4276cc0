// What the main-window tests need beyond the GUI library, which the client test program starts
// for all its tests: the project's keys, TLS (only TLS: the main-loop framework's signal
// handlers and watchdog stay out of the test program) and a web host on loopback.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/gdicmn.h>
#include <wx/utils.h>

#include "client/main_window/main_window.h"
#include "client/settings/system_config.h"
#include "net/tls_context.h"
#include "tests/support/test_deadline.h"

// 1 when the keys are found and TLS is ready.
inline int prepare_main_window_tests() {
  setenv("QUELLMOOR_KEY_DIR", QM_SOURCE_DIR "/data/keys", 1);
  // The window starts the soundpack updater: its first pass (after 5 s) must stay on loopback.
  setenv("QUELLMOOR_WEB_HOST", "127.0.0.1:1", 1);
  static int tls = init_ssl();
  return tls;
}

// A main window of the tests' usual size whose first connection is refused at once (port 1 on
// loopback), and without audio output: the tests are about text and keys, and the audio
// plugins' allocations are not.
inline vesk_mw *new_disconnected_main_window() {
  setenv("QUELLMOOR_GAME_HOST", "127.0.0.1:1", 1);
  vesk_client_get_system_config()->system_audio_enable = 0;
  vesk_client_get_system_config()->system_music_enable = 0;
  return new vesk_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
}

// How often fragment occurs in text.
inline int count_of(const std::string &text, const std::string &fragment) {
  int n = 0;
  for (size_t at = text.find(fragment); at != std::string::npos;
       at = text.find(fragment, at + fragment.size()))
    n++;
  return n;
}

// Lets the GUI library deliver what is pending (shows, sizes, paints), with a loop of its own.
inline void pump_events() {
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (loop.Pending()) loop.Dispatch();
  wxTheApp->ProcessIdle();
}

// Pumps until the condition holds or the tests' wait limit passes.
inline bool pump_until(const std::function<bool()> &done) {
  for (test_deadline limit; !limit.passed();) {
    pump_events();
    if (done()) return true;
    wxMilliSleep(10);
  }
  return false;
}
