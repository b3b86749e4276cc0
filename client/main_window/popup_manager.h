// Popup windows: extra text windows the server opens beside the main window by name, each a
// floating frame with one ANSI display, a toggle button in the main window's row of popup
// buttons (none for "menuonly" windows) and a checkable item in the "&Popups" menu. Opening
// or closing one tells the server ("wendlewindow open NAME" / "wendlewindow close NAME"); on
// opening the window's own command fills it. Placements are remembered per character by name:
// the outer position and the inside size of the window as the player last saw it (see
// vesk_frame_placement), read when it closes and when placements are saved, and given back when
// it opens. A window with no placement stored opens at a place of its own on a cascade from the
// display's top-left corner, clear of every other popup's place; so does one whose stored place
// no longer shows on the display (which has become smaller since). A popup never takes the
// keyboard from the command line, as it opens or when the player clicks into it, and the keys
// it is given all the same go to the command line (toolkit/keyboard/keyboard_home.h).
// The name keeps the server's bytes wherever it names the window (the server's commands, the
// lookups for its text, the placements, the menu); the button draws it, and the window manager
// shows the title, as the client's ASCII.
//
// Ownership: the manager owns the buttons, each button owns its window. All go on disconnect
// and at shutdown (destroy_all_windows).
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/flashable_button.h"
#include "toolkit/frame.h"
#include "toolkit/transparent_window.h"

namespace wendle_rpc {
class popup_window;
}

class wendle_ansi_window;
class vesk_font;
class vesk_popup_window;
class vesk_popup_manager;

class vesk_popup_button : public newbie_flashable_button {
 public:
  vesk_popup_button(wxWindow *parent, vesk_popup_window *window);
  // Deletes the window; a running flash stops.
  ~vesk_popup_button() override;

  // Opens a closed window or closes an open one, telling the server either way.
  void toggle_state();
  void close_window();
  // Stores where the window shows under its name, while it shows; nothing while it is hidden
  // (what it last showed at was stored as it closed).
  void store_placement();
  void unlink_window(vesk_popup_window *target);
  // The window's display font (not owned; null follows the main font).
  void set_display_font(vesk_font *font);

  vesk_popup_window *window;
  vesk_popup_button *next = nullptr;
  // The manager that made the button (it finds a free place for the window).
  vesk_popup_manager *manager = nullptr;
  // The window's name as the server gave it (the label is the name as drawn).
  std::string name;

 private:
  void on_button(wxCommandEvent &event);
  wxDECLARE_EVENT_TABLE();
};

class vesk_popup_window : public vesk_frame {
 public:
  // The title as the server gave it (see client_title_to_wxstring).
  vesk_popup_window(wxWindow *parent, wxWindowID id, const char *title);
  ~vesk_popup_window() override;

  void set_command(const char *text);
  void send_command();
  // Client area of columns x rows cells of the display's font plus half a line, the window
  // kept within the display (see set_size_within_display).
  void set_size_from_chars(int columns, int rows);
  // The client area's size, each side between 1 and what the display the main window is on can
  // show beside the frame's decorations: a server may ask for more cells than any screen holds,
  // a settings file for any size, and each pixel of the window costs backing memory.
  void set_size_within_display(int64_t width, int64_t height);
  // The display's own font (not owned; null follows the main font). The window keeps its size.
  void set_display_font(vesk_font *font);
  bool Show(bool show = true) override;
  void notify_of_resize(wxSizeEvent &event) override;

  wendle_ansi_window *display;
  vesk_popup_button *controller = nullptr;
  std::string command;
  // Where the window opens while no placement is stored for it: its place on the cascade.
  wxPoint home{48, 48};

 private:
  void on_close(wxCloseEvent &event);
  void on_iconize(wxIconizeEvent &event);

  wxDECLARE_EVENT_TABLE();
};

class vesk_popup_manager : public vesk_transparent_window {
 public:
  vesk_popup_manager(wxWindow *parent, int id);
  ~vesk_popup_manager() override;

  void show(bool flag) override;
  void layout(int x, int y, int w, int h) override;
  void create_window(const wendle_rpc::popup_window &message);
  vesk_popup_window *lookup(const char *name);
  wendle_ansi_window *get_window_display(const char *name);
  void toggle_nth_window(int n);
  void save_window_positions();
  void reset_window_positions();
  void start_flashing();
  // The display font of every popup window (not owned; null follows the main font).
  void set_display_font(vesk_font *font);
  void destroy_all_windows();

  // The first place on the cascade that no popup but self shows or opens near.
  wxPoint free_home(const vesk_popup_window *self = nullptr) const;

 private:
  vesk_popup_button *shown_buttons = nullptr;
  vesk_popup_button *menu_buttons = nullptr;
};
