// The 20 ms tick that turns the toolkit's event loop into the client's main loop, the
// five-minute save, focus and close handling, and the shutdown countdown.
#include <cstdlib>
#include <string>

#include "client/main_window/client_text_windows.h"
#include "client/main_window/command_line_editor.h"
#include "client/main_window/main_window.h"
#include "client/main_window/popup_manager.h"
#include "client/settings/wendle_config.h"
#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "net/server_main.h"
#include "sound/audio/audio_output.h"
#include "toolkit/embedded_window.h"
#include "toolkit/wx_app.h"

int partial_line_ticks = 0;

namespace {
// A prompt without its line feed reaches the line hook on the third tick in a row.
constexpr int kPartialLineTicks = 2;
}  // namespace

void vesk_mw::tick() {
  if (!main_window_ready) {
    if (debug_level > 1) debug_printf("vesk_mw::tick() - constructor not finished?\n");
    return;
  }
  vesk_embedded_window::tick_started();
  if (pending_focus) {
    command_line_->SetFocus();
    pending_focus = 0;
  }

  server_main_loop_pass();

  if (pending_text_flag) {
    begin_main_message();
    main_display->add_text(pending_text.data());
    main_display->refresh_display();
    pending_text_flag = 0;
    pending_text.clear();
  }

  if (pending_url_flag) {
    pending_url_flag = 0;
    launch_browser(pending_url);
  }

  if (main_display->has_pending_line()) {
    if (++partial_line_ticks > kPartialLineTicks) {
      main_display->flush_line_hook();
      partial_line_ticks = 0;
    }
  } else {
    partial_line_ticks = 0;
  }

  if (relayout_needed) relayout();

  // Everything this tick changed reaches the screen now, each window rendered once.
  vesk_embedded_window::flush_pending();

  if (shutdown_counter > 0) {
    if (debug_level > 1) debug_printf("vesk_mw::shutdown flag %d.\n", shutdown_counter);
    shutdown_counter--;
  }
  if (shutdown_counter == 1) {
    if (debug_level > 1) debug_printf("vesk_mw::shutdown - requested exit\n");
    final_close_sequence();
    if (debug_level > 1)
      debug_printf("vesk_mw::shutdown - exit forced to prevent hang due to close dialogs.\n");
    // The log writes are plain write(2) calls; the framework's shutdown flushes stdio.
    server_main_shutdown();
    exit(0);
  }
  // Everything above that needs the toolkit's idle pass (posted events, new or moved windows)
  // asks for it itself; the pass wxWidgets would run after every tick visits each window.
  vesk_wx_tick_needs_no_idle();
}

// The settings are saved first: what comes after may wait on other processes (the audio
// output's stop on the sound server, for a bounded time).
void vesk_mw::final_close_sequence() {
  popup_destroy_all_windows();
  wendle_config_save();
  stop_portaudio();
  pass_timer.stop();
  vesk_wx_release_ticks(&pass_timer);
  autosave_timer.Stop();
}

void vesk_mw::watch_audio_output() {
  std::string notice;
  switch (audio_output_watch(notice)) {
    case kAudioOutputStopped:
      print_main_message(notice.c_str());
      break;
    case kAudioOutputNone:
      switch_sound_off_without_output();
      break;
    default:
      break;
  }
}

void vesk_mw::autosave_handler(wxTimerEvent &) {
  if (popup_manager) popup_manager->save_window_positions();
  wendle_config_save();
}

void vesk_mw::focus_handler(wxFocusEvent &) {
  if (debug_level > 1) debug_printf("main window got focus\n");
  if (command_line_) command_line_->SetFocus();
}

void vesk_mw::child_focus_handler(wxChildFocusEvent &event) {
  event.Skip();
  wxWindow *focused = wxWindow::FindFocus();
  if (!focused) focused = event.GetWindow();
  if (!command_line_ || !focused || focused == command_line_) return;
  transfer_focus_main(focused);
}

void vesk_mw::system_shutdown_handler() {
  if (debug_level > 1) debug_printf("vesk_mw system_shutdown_handler.\n");
  shutdown_counter = kShutdownTicks;
}

void vesk_mw::OnClose(wxCloseEvent &event) {
  if (debug_level > 1) debug_printf("vesk_mw::OnClose\n");
  if (shutdown_counter != 1 && event.CanVeto()) {
    event.Veto();
    verify_program_exit();
    return;
  }
  if (debug_level > 1) debug_printf("vesk_mw::OnClose() final\n");
  final_close_sequence();
  server_main_shutdown();
  Destroy();
}
