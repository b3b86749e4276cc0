#include "toolkit/wx_app.h"

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include <glib.h>
#include <wx/thread.h>

#include "foundation/clock.h"
#include "foundation/utf8_to_ascii.h"
#include "toolkit/embedded_window.h"
#include "toolkit/gl_window.h"
#include "toolkit/gui_timer.h"
#include "toolkit/tooltip_gate.h"
#include "toolkit/wx_string_ascii.h"

vesk_wx *vesk_wx_instance = nullptr;
int tooltips_enabled = 1;

namespace {

wxIconBundle app_icons;
int app_icons_set = 0;
int resize_debug_depth = 0;

constexpr const char *kGdkGlVariable = "GDK_GL";
int gdk_gl_set_here = 0;

vesk_wx_program_hook program_boot = nullptr;
vesk_wx_program_hook program_exit = nullptr;

// The timer source whose event has just been handled by a handler that needs no idle pass; the
// next idle request, if it comes from inside that same source, is the one wxWidgets makes after
// every timer event.
GSource *quiet_timer_source = nullptr;

int program_argc = 0;
char **program_argv = nullptr;

// The argument strings handed out by vesk_wx_get_argv; kept until the process ends.
struct kept_arguments {
  std::vector<std::string> strings;
  std::vector<char *> pointers;
};
kept_arguments *kept_argv = nullptr;

// One '_' for each character above 127, however many bytes its UTF-8 form takes. Bytes that
// are not UTF-8 (a stray continuation byte, a cut sequence, a Latin-1 letter) count as one
// character each; the decoder takes only continuation bytes into a sequence, so no ASCII byte
// is lost.
std::string mask_high_characters(const char *text) {
  std::string out;
  const char *p = text;
  while (*p) {
    if (static_cast<unsigned char>(*p) < 128) {
      out.push_back(*p++);
      continue;
    }
    int code_point = 0;
    p = utf8_decode(p, &code_point);
    out.push_back('_');
  }
  return out;
}

}  // namespace

wxBEGIN_EVENT_TABLE(vesk_wx, wxApp)
  EVT_TIMER(kVeskWxTickTimerId, vesk_wx::timer_handler)
wxEND_EVENT_TABLE()

vesk_wx::vesk_wx() {
  vesk_wx_instance = this;
  // Our own handler rather than the library's default one, which would call the hook below
  // only behind a recursion guard that is not thread-safe and traps when it trips.
  wxSetAssertHandler(vesk_wx_assert_failure);
  // Everything is drawn in software. Left alone, GDK loads the display's GL driver while it
  // opens the display, only to choose visuals for GL drawing, and that load is a good part of
  // the start-up time. The application object exists before the GUI library opens the display;
  // a GDK_GL the user set is kept. OnInit takes ours out again.
  if (!getenv(kGdkGlVariable)) {
    setenv(kGdkGlVariable, "disable", 1);
    gdk_gl_set_here = 1;
  }
}

void vesk_wx::OnAssertFailure(const wxChar *file, int line, const wxChar *function,
                              const wxChar *condition, const wxChar *message) {
  vesk_wx_assert_failure(file, line, function, condition, message);
}

void vesk_wx_assert_failure(const wxString &file, int line, const wxString &function,
                            const wxString &condition, const wxString &message) {
  if (debug_level <= 0) return;
  // Plain ASCII on one line, whatever the texts hold.
  auto one_line = [](const wxString &text, char *out, int size) {
    wxstring_to_ascii_buffer(text, out, size);
    for (char *p = out; *p; p++)
      if (*p == '\n' || *p == '\r' || *p == '\t') *p = ' ';
    return out;
  };
  char where[300], in[200], what[300], why[1000];
  debug_printf("Warning in vesk_wx::OnAssertFailure(), GUI library assertion failed at %s:%d in "
               "%s(): %s (%s).\n",
               one_line(file, where, sizeof where), line, one_line(function, in, sizeof in),
               one_line(message, why, sizeof why), one_line(condition, what, sizeof what));
}

bool vesk_wx::OnInit() {
  // GTK has set the user's locale by now; numbers and time texts in logs and settings files
  // must keep the C forms ("3.012", never "3,012").
  setlocale(LC_NUMERIC, "C");
  setlocale(LC_TIME, "C");
  // GDK has read it while it opened the display; the browser and whatever else the client starts
  // get the environment as the user left it.
  if (gdk_gl_set_here) {
    unsetenv(kGdkGlVariable);
    gdk_gl_set_here = 0;
  }

  // Two 20 ms timers wake the loop fifty times a second, and after each wake-up wxWidgets
  // would send an idle event and an update-UI event to each of the client's windows (nearly a
  // hundred). None of ours handles either (menus are ticked when settings change, and GTK's own
  // widgets keep their state without them), so only windows that ask for them with
  // wxWS_EX_PROCESS_IDLE or wxWS_EX_PROCESS_UI_UPDATES get them.
  wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);

  tick_interval = 0;
  running_interval = 0;
  carrier = nullptr;
  if (program_boot) program_boot();
  tick_timer.SetOwner(this, kVeskWxTickTimerId);
  tick_timer.set_tick([](void *app) { static_cast<vesk_wx *>(app)->tick(); }, this);
  // The boot has set the ticks going already when it asked for them (the main window's pass
  // carries them); a restart here would set the own timer apart from a timer started with it.
  if (tick_interval > 0 && running_interval != tick_interval) follow_interval();
  return true;
}

void vesk_wx::WakeUpIdle() {
  if (wxThread::IsMain()) {
    GSource *quiet = quiet_timer_source;
    quiet_timer_source = nullptr;
    if (quiet && quiet == g_main_current_source() && wxPendingDelete.IsEmpty()) return;
  }
  wxApp::WakeUpIdle();
}

void vesk_wx_tick_needs_no_idle() {
  // A loop timer's tick: the timer itself then leaves out the request.
  if (vesk_loop_timer_decline_idle()) return;
  GSource *source = g_main_current_source();
  quiet_timer_source = source && source->source_funcs == &g_timeout_funcs ? source : nullptr;
}

int vesk_wx::OnExit() {
  if (program_exit) program_exit();
  return 0;
}

bool vesk_wx::set_timer_interval(int ms) {
  tick_interval = ms;
  if (ms == 0) {
    running_interval = 0;
    stop_own_timer();
    return false;
  }
  if (ms == running_interval) return false;
  return follow_interval();
}

int vesk_wx::carried() const {
  return carrier && tick_interval > 0 && carrier->is_running() &&
         carrier->interval() == tick_interval;
}

bool vesk_wx::follow_interval() {
  running_interval = tick_interval;
  if (tick_interval <= 0 || carried()) {
    stop_own_timer();
    return false;
  }
  if (own_timer_running && tick_timer.GetInterval() == tick_interval) return false;
  own_timer_running = tick_timer.Start(tick_interval, wxTIMER_CONTINUOUS) ? 1 : 0;
  return own_timer_running != 0;
}

void vesk_wx::stop_own_timer() {
  tick_timer.Stop();
  own_timer_running = 0;
}

void vesk_wx::carry_ticks(const vesk_loop_timer *timer) {
  carrier = timer;
  if (tick_interval > 0) follow_interval();
}

void vesk_wx::carried_tick() {
  // While the own timer runs, it brings the ticks: never two in one.
  if (!own_timer_running && carried()) run_tick();
}

void vesk_wx::timer_handler(wxTimerEvent &) { tick(); }

void vesk_wx::tick() {
  run_tick();
  vesk_wx_tick_needs_no_idle();
}

void vesk_wx::run_tick() {
  int interval = tick_interval;
  if (interval <= 0) {
    running_interval = interval;
    stop_own_timer();
    return;
  }
  gui_timer_tick_all(interval);
  // A callback may have changed the period or stopped the ticks altogether.
  if (tick_interval != running_interval) follow_interval();
}

void vesk_wx_set_program_hooks(vesk_wx_program_hook boot, vesk_wx_program_hook exit_banner) {
  program_boot = boot;
  program_exit = exit_banner;
}

void vesk_wx_set_timer_interval(int ms) {
  if (vesk_wx_instance) vesk_wx_instance->set_timer_interval(ms);
}

void vesk_wx_carry_ticks(const vesk_loop_timer *carrier) {
  if (vesk_wx_instance) vesk_wx_instance->carry_ticks(carrier);
}

void vesk_wx_carried_tick() {
  if (vesk_wx_instance) vesk_wx_instance->carried_tick();
}

void vesk_wx_release_ticks(const vesk_loop_timer *carrier) {
  if (vesk_wx_instance && carrier && vesk_wx_instance->get_carrier() == carrier)
    vesk_wx_instance->carry_ticks(nullptr);
}

void vesk_wx_set_program_args(int argc, char **argv) {
  program_argc = argc;
  program_argv = argv;
}

int vesk_wx_get_argc() {
  if (program_argv) return program_argc;
  return wxTheApp ? wxTheApp->argc : 0;
}

char **vesk_wx_get_argv() {
  if (kept_argv) return kept_argv->pointers.data();
  kept_argv = new kept_arguments;
  if (program_argv) {
    for (int i = 0; i < program_argc && program_argv[i]; i++)
      kept_argv->strings.push_back(mask_high_characters(program_argv[i]));
  } else if (wxTheApp) {
    for (int i = 0; i < wxTheApp->argc; i++)
      kept_argv->strings.push_back(mask_high_characters(wxTheApp->argv[i].utf8_string().c_str()));
  }
  for (std::string &s : kept_argv->strings) kept_argv->pointers.push_back(&s[0]);
  kept_argv->pointers.push_back(nullptr);
  return kept_argv->pointers.data();
}

void vesk_wx_set_top_window(wxWindow *window) {
  if (wxTheApp) wxTheApp->SetTopWindow(window);
}

wxApp *vesk_wx_get_app() { return wxTheApp; }

void vesk_wx_autodetect_gl_config() { autodetect_gl_config(); }

void set_tooltips_enabled(int flag) {
  tooltips_enabled = flag;
  vesk_embedded_window::apply_tooltips_to_all();
  vesk_gl_window::apply_tooltips_to_all();
}

void vesk_wx_apply_tooltip(wxWindow *window, int window_enabled, const wxString &text) {
  if (tooltips_enabled && window_enabled && !text.empty()) {
    window->SetToolTip(text);
    vesk_gate_tooltip(window);
  } else {
    window->UnsetToolTip();
  }
}

void vesk_wx_add_app_icon(const wxIcon &icon) {
  app_icons.AddIcon(icon);
  app_icons_set = 1;
}

const wxIconBundle *vesk_wx_get_app_icons() { return app_icons_set ? &app_icons : nullptr; }

void resize_debug_function(const char *name, int is_end, int a, int b) {
  int t = static_cast<int>(vesk_gettimeofday_mseconds() % 1000);
  if (!is_end) {
    for (int i = 0; i < resize_debug_depth; i++)
      if (debug_level > 2) debug_printf(" ");
    if (debug_level > 2) debug_printf("%s - start [%3d] %4d, %4d\n", name, t, a, b);
    resize_debug_depth += 3;
  } else {
    resize_debug_depth -= 3;
    for (int i = 0; i < resize_debug_depth; i++)
      if (debug_level > 2) debug_printf(" ");
    if (debug_level > 2) debug_printf("%s - end   [%3d] %4d, %4d\n", name, t, a, b);
  }
  if (resize_debug_depth < 0 && debug_level > 0)
    debug_printf("Error in resize_debug_function(), negative depth %d?\n", resize_debug_depth);
}

void resize_debug_window(const char *name, int is_end, wxWindow *window) {
  int w = 0, h = 0;
  if (window) window->GetSize(&w, &h);
  resize_debug_function(name, is_end, w, h);
}

int resize_debug_get_depth() { return resize_debug_depth; }

// GTK, GLib, D-Bus, fontconfig and the GL drivers keep allocations for the life of the process
// that the leak checker of the sanitizer build would report at exit; none of them is ours.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libatk-1.0.so\n"
         "leak:libatk-bridge-2.0.so\n"
         "leak:libatspi.so\n"
         "leak:libfontconfig.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         "leak:libcairo.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libGLX.so\n"
         "leak:libGL.so\n"
         "leak:swrast_dri.so\n"
         "leak:libX11.so\n";
}
