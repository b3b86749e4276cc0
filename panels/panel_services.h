// What the game panels ask of the main window and of the character settings. The panels sit
// below the client in the layering, so they reach the main window only through this interface:
// the main window installs its implementation when it is built (set_panel_services) and takes
// it away before it is destroyed. Until then every call is answered by a stand-in that does
// nothing and reports the settings' defaults, so a panel never needs to check.
//
// Threads: GUI thread only.
#pragma once

class wxWindow;

// Placement of a popup window, remembered per character by the window's name: where and how
// large the player last saw it (see vesk_frame_placement).
struct vesk_popup_geometry {
  int x = 48, y = 48;          // outer position: the window manager's frame's top-left corner
  int width = 0, height = 0;   // size of the inside; 0 while no placement is stored
  int columns = 80, rows = 24; // character cells the server asked for
};

class vesk_popup_button;

class vesk_panel_services {
 public:
  virtual ~vesk_panel_services() = default;

  // ---- Main window ----
  // Submits a command line as if typed (echo 1) or silently (echo 0).
  virtual void process_command(const char *text, int echo) {}
  // Submits a walking command as if typed; the main window sends none while the game asks for a
  // password, and says why.
  virtual void walk(const char *command) {}
  // Gives the keyboard back to the command line after a click on w; 0 when it could not.
  virtual int transfer_focus_main(wxWindow *w) { return 0; }
  // Leaves the main display's scroll lock and jumps to its newest line.
  virtual void unlock_main_scroll() {}
  // 1 while the main display follows its newest line.
  virtual int is_main_display_following() { return 1; }
  // Client messages in the main display.
  virtual void begin_main_message() {}
  virtual void add_main_text(const char *text) {}
  // The "&Popups" menu.
  virtual void add_popup_menu_item(vesk_popup_button *button) {}
  virtual void set_popup_menu_check(const char *label, int flag) {}
  virtual void rebuild_popup_menu() {}

  // ---- Character settings ----
  virtual int get_sky_bar() { return 1; }
  virtual int get_group_status_display() { return 1; }
  virtual int get_group_status_inverted_bars() { return 0; }
  virtual int get_current_layout() { return 1; }
  virtual vesk_popup_geometry get_popup_window_geometry(const char *name) { return {}; }
  virtual void set_popup_window_geometry(const char *name, const vesk_popup_geometry &g) {}
};

// The installed services, or the stand-in.
vesk_panel_services &panel_services();
// Installs services (null restores the stand-in). The caller keeps ownership.
void set_panel_services(vesk_panel_services *services);
