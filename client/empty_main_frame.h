// The frame that the boot shows until the game's main window takes its place: an empty
// top-level frame whose 20 ms timer drives the main loop (one framework pass per tick) and asks
// the application object for 20 ms software-timer ticks. Closing it ends the toolkit's loop.
//
// Threads: GUI thread only.
#pragma once

#include <wx/timer.h>

#include "toolkit/frame.h"

constexpr int kPassTimerId = 114;
constexpr int kPassIntervalMs = 20;

class empty_main_frame : public vesk_frame {
 public:
  empty_main_frame(const wxString &title, const wxPoint &position, const wxSize &size);
  ~empty_main_frame() override;

  void notify_of_resize(wxSizeEvent &event) override;
  // One main-loop pass.
  void on_pass_timer(wxTimerEvent &event);
  void on_close(wxCloseEvent &event);

 private:
  wxTimer pass_timer;

  wxDECLARE_EVENT_TABLE();
};
