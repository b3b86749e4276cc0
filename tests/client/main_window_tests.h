// What the main-window tests need beyond the GUI library, which the client test program starts
// for all its tests: the project's keys, TLS (only TLS: the main-loop framework's signal
// handlers and watchdog stay out of the test program) and a web host on loopback.
#pragma once

#include <cstdlib>

#include "net/tls_context.h"

// 1 when the keys are found and TLS is ready.
inline int prepare_main_window_tests() {
  setenv("QUELLMOOR_KEY_DIR", QM_SOURCE_DIR "/data/keys", 1);
  // The window starts the soundpack updater: its first pass (after 5 s) must stay on loopback.
  setenv("QUELLMOOR_WEB_HOST", "127.0.0.1:1", 1);
  static int tls = init_ssl();
  return tls;
}
