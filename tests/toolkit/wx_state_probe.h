// What a GUI test could leave behind in the GUI library and the application object, for the
// process-state guard: top-level windows still open, the mouse capture, the idle and update-UI
// modes, the application's tick timer, the tooltip switch and the GL attributes that every GL
// canvas takes its visual from. The test programs that start the
// GUI library register it from their environment.
#pragma once

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <sstream>
#include <string>

#include "tests/support/process_state_guard.h"
#include "toolkit/gl_window.h"
#include "toolkit/wx_app.h"

inline void add_wx_state_probes() {
  add_process_state_probe("GUI top-level windows", [] {
    std::ostringstream out;
    for (wxWindow *window : wxTopLevelWindows) {
      // Destroyed, gone with the next idle pass.
      if (window->IsBeingDeleted() || wxPendingDelete.Member(window)) continue;
      out << window->GetClassInfo()->GetClassName() << " '" << window->GetLabel() << "' "
          << (window->IsShown() ? "shown" : "hidden") << "\n";
    }
    return out.str();
  });
#ifdef GDK_WINDOWING_X11
  // The events the process takes from the root window: a drag under way watches every window
  // that comes and goes there, and then the process is sent what other programs ask of the
  // window manager, its own requests among them.
  add_process_state_probe("events taken from the root window", [] {
    GdkDisplay *display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return std::string();
    Display *x = GDK_DISPLAY_XDISPLAY(display);
    XWindowAttributes root{};
    if (!XGetWindowAttributes(x, DefaultRootWindow(x), &root)) return std::string("(unknown)");
    std::ostringstream out;
    out << "mask 0x" << std::hex << root.your_event_mask;
    return out.str();
  });
#endif
  add_process_state_probe("GUI application state", [] {
    std::ostringstream out;
    out << "idle mode " << wxIdleEvent::GetMode() << "\n"
        << "update-UI mode " << wxUpdateUIEvent::GetMode() << "\n"
        << "mouse captured " << (wxWindow::GetCapture() != nullptr) << "\n"
        << "tooltips " << tooltips_enabled << "\n"
        << "GL attributes";
    for (int i = 0; i < kGlAttributeCount && gl_attributes[i]; i++) out << " " << gl_attributes[i];
    out << "\n";
    if (vesk_wx_instance)
      out << "tick interval " << vesk_wx_instance->get_tick_interval() << ", running "
          << vesk_wx_instance->get_running_interval() << ", timer "
          << (vesk_wx_instance->get_tick_timer().IsRunning() ? "on" : "off") << "\n";
    return out.str();
  });
}
