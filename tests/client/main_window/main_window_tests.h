// What the main-window tests need beyond the GUI library, which the client test program starts
// for all its tests: the project's keys, TLS (only TLS: the main-loop framework's signal
// handlers and watchdog stay out of the test program) and a web host on loopback.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/gdicmn.h>
#include <wx/utils.h>

#include "client/main_window/main_window.h"
#include "client/settings/system_config.h"
#include "toolkit/ansi_display.h"
#include "net/tls_context.h"
#include "tests/support/environment_holder.h"
#include "tests/support/process_state_guard.h"
#include "tests/support/stdout_log_holder.h"
#include "tests/support/test_deadline.h"
#include "tests/support/wx_string_printer.h"
#include "toolkit/wx_app.h"

// 1 when TLS is ready. The context lasts as long as the process, with SIGPIPE ignored.
inline int prepare_main_window_tests() {
  static int tls = [] {
    int result = 0;
    run_process_wide_setup([&] { result = init_ssl(); });
    return result;
  }();
  return tls;
}

// The application's tick as a holder found it: a main window starts it (it runs for as long as
// the program, whose main window lives as long), and nothing but the holder stops it again.
struct application_tick_holder {
  int saved = vesk_wx_instance ? vesk_wx_instance->get_tick_interval() : 0;
  ~application_tick_holder() { vesk_wx_set_timer_interval(saved); }
};

// Sound effects and music switched off in the one system configuration for the life of the
// holder, then put back: a window built with either on opens the audio output.
struct system_audio_off {
  vesk_client_system_config *system = vesk_client_get_system_config();
  int audio = system->system_audio_enable;
  int music = system->system_music_enable;
  system_audio_off() { system->system_audio_enable = system->system_music_enable = 0; }
  ~system_audio_off() {
    system->system_audio_enable = audio;
    system->system_music_enable = music;
  }
};

// The environment of a main window under test, for the life of a fixture: the project's keys,
// the updater's web host and the first connection on loopback port 1 (refused at once, so the
// window starts disconnected), no audio output (the tests are about text, keys and the map; a
// test about sound switches it on itself), the log on standard output for what the window
// reports, and the application's tick. The fixture deletes its window before this goes.
struct main_window_environment {
  application_tick_holder tick;
  system_audio_off audio;
  environment_holder key_dir{"QUELLMOOR_KEY_DIR", QM_SOURCE_DIR "/data/keys"};
  // The window starts the soundpack updater: its first pass (after 5 s) must stay on loopback.
  environment_holder web_host{"QUELLMOOR_WEB_HOST", "127.0.0.1:1"};
  environment_holder game_host{"QUELLMOOR_GAME_HOST", "127.0.0.1:1"};
  stdout_log_holder log;
};

// A main window of the tests' usual size whose first connection is refused at once (port 1 on
// loopback) and without audio output, as main_window_environment sets them.
inline vesk_mw *new_disconnected_main_window() {
  return new vesk_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
}

// A display's whole text.
inline std::string text_of(vesk_ansi_display *display) {
  FILE *file = tmpfile();
  display->write_text_log(file);
  std::string text;
  rewind(file);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  fclose(file);
  return text;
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
