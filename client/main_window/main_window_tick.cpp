// The 20 ms tick that turns the toolkit's event loop into the client's main loop, the wakes
// between ticks that show what the player waits for at once, the five-minute save, focus and
// close handling, and the shutdown countdown.
//
// A tick reads the game connection: a line that came just after one would wait for the next
// before it is even read, and a typed line would wait for it before it is sent. So between
// ticks the loop also wakes (pass_wake) for the first input after a tick that had none, and for
// output queued outside a pass (a typed line), and for the input that follows that until the
// tick after next (its answer, and what the server sends before it: its acknowledgement, a line
// of a stream), and runs the tick's pass and frame at once. Input that keeps coming stays on
// the tick, as before: a stream costs no more passes than ticks, and the wakes are at most
// kWakesPerTick a tick whatever comes.
#include <cstdlib>
#include <string>
#include <vector>

#include "client/main_window/client_text_windows.h"
#include "client/main_window/command_line_editor.h"
#include "client/main_window/main_window.h"
#include "client/main_window/popup_manager.h"
#include "client/settings/wendle_config.h"
#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "net/server_main.h"
#include "net/server_socket.h"
#include "sound/audio/audio_output.h"
#include "toolkit/embedded_window.h"
#include "toolkit/wx_app.h"

int partial_line_ticks = 0;

namespace {
// A prompt without its line feed reaches the line hook on the third tick in a row.
constexpr int kPartialLineTicks = 2;
// Wakes between two ticks: a typed line sent, what the server sends before the answer (its
// acknowledgement, a line of a stream), then the answer shown.
constexpr int kWakesPerTick = 4;
// The ticks after a line was sent in which input still wakes the loop. Whether what came is the
// answer the loop cannot tell: input wakes it until the tick after next, 20 to 40 ms.
constexpr int kAnswerTicks = 2;
// The wakes the tick left; a pass is running (a modal loop inside one runs no other).
int wakes_left = 0;
int pass_running = 0;
// Input streams in (something came since the last tick but one): the ticks take it.
int input_streams = 0;
// Output was queued between passes; a pass has sent it, and the ticks left in which input
// wakes the loop even while input streams (the answer's).
int output_asked = 0;
int answer_ticks = 0;
// The world's read steps at the last tick's end.
int64_t read_steps_at_tick = 0;
std::vector<int> watched_descriptors;
}  // namespace

void vesk_mw::tick() {
  if (!main_window_ready) {
    if (debug_level > 1) debug_printf("vesk_mw::tick() - constructor not finished?\n");
    return;
  }
  // The wake the tick makes unneeded.
  pass_wake.forget_wake();
  run_pass(1);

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

void vesk_mw::wake() {
  if (!main_window_ready || shutdown_counter > 0 || wakes_left <= 0) return;
  wakes_left--;
  run_pass(0);
}

void vesk_mw::output_queued() {
  if (!main_window_ready || wakes_left <= 0) return;
  output_asked = 1;
  pass_wake.wake_soon();
}

void vesk_mw::run_pass(int tick) {
  // A pass inside another's modal loop would re-enter the sockets and the display.
  if (pass_running) return;
  pass_running = 1;
  const int64_t read_steps = socket_world_read_steps;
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

  if (tick) {
    if (main_display->has_pending_line()) {
      if (++partial_line_ticks > kPartialLineTicks) {
        main_display->flush_line_hook();
        partial_line_ticks = 0;
      }
    } else {
      partial_line_ticks = 0;
    }
  }

  if (relayout_needed) relayout();

  // Everything this pass changed reaches the screen now, each window rendered once.
  vesk_embedded_window::flush_pending();
  pass_running = 0;
  follow_input(tick, socket_world_read_steps != read_steps);
}

void vesk_mw::follow_input(int tick, int received) {
  if (tick) {
    // Input that came since the last tick, by a wake or by this tick, streams: the ticks take
    // it, and only the first input after a tick without any wakes the loop.
    input_streams = socket_world_read_steps != read_steps_at_tick;
    read_steps_at_tick = socket_world_read_steps;
    wakes_left = kWakesPerTick;
    if (answer_ticks > 0) answer_ticks--;
  } else if (received) {
    input_streams = 1;
  }
  if (output_asked) {
    output_asked = 0;
    answer_ticks = kAnswerTicks;
  }
  vesk_server_socket::read_descriptors(watched_descriptors);
  pass_wake.watch(watched_descriptors);
  pass_wake.arm((!input_streams || answer_ticks > 0) && wakes_left > 0);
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
