// The one wxWidgets application object of the program, and the program-wide services that go
// with it: the software-timer tick, the command-line arguments, the top window, the start-up GL
// check, the tooltip switch, the application icons and the resize trace.
//
// The program's main() hands the application object its boot sequence and exit banner
// (vesk_wx_set_program_hooks; the client's wendle_boot and wendle_program_exit), records the raw
// arguments with vesk_wx_set_program_args, and then hands control to wxEntry. The toolkit so
// never names a symbol of the program that links it.
//
// Idle and update-UI events reach only the windows that ask for them (wxWS_EX_PROCESS_IDLE,
// wxWS_EX_PROCESS_UI_UPDATES): a window that needs either sets the extra style.
//
// Threads: GUI thread only; the globals here take no lock.
#pragma once

#include <wx/app.h>
#include <wx/iconbndl.h>
#include <wx/timer.h>

#include "foundation/library_notify.h"
#include "toolkit/direct_timer.h"
#include "toolkit/loop_timer.h"

// The boot sequence, which returns only when the program is up (any failure ends the process
// itself), and the banner written after the toolkit's loop has ended. Either may be null.
typedef void (*vesk_wx_program_hook)();
void vesk_wx_set_program_hooks(vesk_wx_program_hook boot, vesk_wx_program_hook program_exit);

class vesk_wx : public wxApp {
 public:
  // Also installs vesk_wx_assert_failure as the toolkit's assertion handler.
  vesk_wx();
  bool OnInit() override;
  int OnExit() override;
  // The application's assertion hook: vesk_wx_assert_failure.
  void OnAssertFailure(const wxChar *file, int line, const wxChar *function, const wxChar *condition,
                       const wxChar *message) override;
  // wxWidgets' request for an idle pass; see vesk_wx_tick_needs_no_idle.
  void WakeUpIdle() override;

  // Stores ms as the tick interval; 0 stops the tick timer; the running period is left alone;
  // any other value restarts the timer continuously with that period (unless a carrier brings
  // the ticks at that period). True when it was started.
  bool set_timer_interval(int ms);
  void timer_handler(wxTimerEvent &event);
  // One tick of the software timers (what the tick timer runs), which needs no idle pass.
  void tick();
  // The ticks ride on carrier, another periodic timer of the program (the main window's pass):
  // while carrier runs with the tick interval, the application's own timer stays stopped and
  // carrier's tick calls carried_tick once a tick, so that one timer is dispatched a tick where
  // two were (each wake of the loop then runs one timer's dispatch, not two). Otherwise the own
  // timer runs as before. Null hands the ticks back to the own timer; so does a carrier stopped
  // or retimed, from the next call here or interval change on.
  void carry_ticks(const vesk_loop_timer *carrier);
  // The carrier's share of its tick: the software timers' tick, when the ticks ride on it (the
  // carrier's tick says itself whether it needs the idle pass).
  void carried_tick();
  const vesk_loop_timer *get_carrier() const { return carrier; }

  int get_tick_interval() const { return tick_interval; }
  int get_running_interval() const { return running_interval; }
  const wxTimer &get_tick_timer() const { return tick_timer; }

 private:
  // 1 when carrier can bring the ticks at the tick interval.
  int carried() const;
  // Ticks come every tick_interval ms from now on: from the carrier when it can bring them, else
  // from the own timer, started only when it is not already running with that period. True
  // when it was started.
  bool follow_interval();
  // The software timers' tick alone.
  void run_tick();
  void stop_own_timer();

  int tick_interval = 0;
  int running_interval = 0;
  vesk_direct_timer tick_timer;
  // Whether tick_timer runs, as last started or stopped here: asked on every carried tick, where
  // asking the timer itself is a call into the toolkit.
  int own_timer_running = 0;
  const vesk_loop_timer *carrier = nullptr;

  wxDECLARE_EVENT_TABLE();
};

// Id of the tick timer once the application object owns it.
constexpr int kVeskWxTickTimerId = 1;

extern vesk_wx *vesk_wx_instance;
// 1 at program start; every embedded and GL window reads it when it sets its tooltip.
extern int tooltips_enabled;

// A failed assertion of the GUI library: one line in the log (at debug level 1 and above), and
// the program carries on. It never opens a dialog, which would stop the main loop until the
// game server dropped the connection. Any thread.
void vesk_wx_assert_failure(const wxString &file, int line, const wxString &function,
                            const wxString &condition, const wxString &message);

void vesk_wx_set_timer_interval(int ms);
// vesk_wx::carry_ticks and vesk_wx::carried_tick of the application object (nothing without
// one). vesk_wx_release_ticks(carrier) hands the ticks back to the own timer if carrier carries
// them; a carrier calls it once it stops for good.
void vesk_wx_carry_ticks(const vesk_loop_timer *carrier);
void vesk_wx_carried_tick();
void vesk_wx_release_ticks(const vesk_loop_timer *carrier);
// Called last by the handler of a periodic timer (a wxTimer, or a vesk_loop_timer's tick) whose
// work needs none of the toolkit's idle-time processing. wxWidgets asks for an idle pass after
// every timer event, as the loop timer does after its tick, and that pass visits every window
// of the program; the request that follows this handler is then left out.
// What does need the idle pass asks for it itself (posted events, new children, tab order,
// reparenting, input events) or is kept by the check here (windows waiting to be deleted).
// GUI thread, inside the timer's event only; anywhere else it has no effect.
void vesk_wx_tick_needs_no_idle();
// Keeps the program's own argument vector (the bytes as the system passed them), before
// wxWidgets converts them; vesk_wx_get_argv is made from it.
void vesk_wx_set_program_args(int argc, char **argv);
int vesk_wx_get_argc();
// The arguments as a null-terminated array of byte strings, every character above 127 replaced
// by one '_' (a UTF-8 character of several bytes gives one; bytes that are not UTF-8 give one
// for each stray byte or cut sequence, and never hide an ASCII byte). Made on the first call and
// kept for the life of the process; later calls return the same array.
char **vesk_wx_get_argv();
void vesk_wx_set_top_window(wxWindow *window);
wxApp *vesk_wx_get_app();
void vesk_wx_autodetect_gl_config();
// Stores the flag, then re-applies the tooltips of every live embedded window and GL window.
void set_tooltips_enabled(int flag);
// Shows text as the window's tooltip while the global switch, window_enabled and a text are all
// set; otherwise the window has none. The tooltip comes only for a pointer the player moved
// (toolkit/tooltip_gate.h).
void vesk_wx_apply_tooltip(wxWindow *window, int window_enabled, const wxString &text);
void vesk_wx_add_app_icon(const wxIcon &icon);
// The icon bundle once an icon was added, else null.
const wxIconBundle *vesk_wx_get_app_icons();
// One line of the nested resize trace (written above debug level 2; the depth is always kept).
void resize_debug_function(const char *name, int is_end, int a, int b);
void resize_debug_window(const char *name, int is_end, wxWindow *window);
// The current indentation of the resize trace (for checks).
int resize_debug_get_depth();
