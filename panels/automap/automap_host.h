// What the automap needs from the program around it: the login state, the command line, the
// keyboard focus, the automap switch, the stored scale and the bump sound. The main window
// installs a host that forwards to itself, the settings and the audio engine; until then (and
// in tests) a host that is logged out and does nothing stands in.
//
// Threads: GUI thread only.
#pragma once

class wxWindow;

class vesk_automap_host {
 public:
  virtual ~vesk_automap_host() = default;
  // 1 while the player is logged in: the map is painted and answers the mouse only then.
  virtual int logged_in() { return 0; }
  // Submits a movement command as if typed, with echo; the host sends none while the game asks
  // for a password.
  virtual void submit_command(const char *text) {}
  // Gives the keyboard focus back to the command line; 0 when it could not.
  virtual int transfer_focus(wxWindow *from) { return 0; }
  // The player closed the automap's own window: switch the automap off.
  virtual void automap_window_closed() {}
  // The scale kept in the character settings, and its store (not written to a file here).
  virtual int stored_scale() { return 9; }
  virtual void store_scale(int scale) {}
  // The failed-move sound; the host plays it only while sound effects are on.
  virtual void play_wall_bump() {}
};

// The installed host (never null). The host must outlive every automap window.
vesk_automap_host &vesk_automap_get_host();
// null restores the stand-in.
void vesk_automap_set_host(vesk_automap_host *host);
