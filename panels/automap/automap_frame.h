// The small top-level window that holds the automap display while it is not docked in the main
// window. Closing it switches the automap off (through the automap host); the frame itself is
// only hidden, since the main window keeps it for the life of the process. It takes no keys:
// it never takes the keyboard from the main window, and what is typed while it is in front goes
// to the command line (toolkit/keyboard/keyboard_home.h).
//
// Threads: GUI thread only.
#pragma once

#include "toolkit/frame.h"

class vesk_automap_frame : public vesk_frame {
 public:
  // The main window passes itself, -1 and "Quellmoor Map". A tool window floating on its
  // parent: caption, close box, system menu and minimize box; no resize border, no maximize box.
  vesk_automap_frame(wxWindow *parent, wxWindowID id, const wxString &title);

  void notify_of_resize(wxSizeEvent &event) override {}

  // Gives the frame's inside the size (the map's): the frame is of fixed size, and the window
  // manager is told that size as its least and largest, whenever it shows.
  void set_inside_size(int width, int height);

 private:
  void on_close(wxCloseEvent &event);

  wxDECLARE_EVENT_TABLE();
};
