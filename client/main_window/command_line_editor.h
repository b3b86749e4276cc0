// The client's command line: the toolkit's command entry with its hooks wired to the game.
// Entered lines become commands, a paste or an entered line cut to fit its buffer is reported in
// the main display, the wheel scrolls the main display, the keypad walks (never into a password
// prompt: see vesk_mw::walk), and a fixed set of key combinations scroll,
// resize, toggle panels, open popup windows, copy and paste, and send the two bytes that
// interrupt the game. Everything goes through the main window (main_window).
//
// Threads: GUI thread only.
#pragma once

#include "toolkit/keyboard/command_line_input.h"

class wendle_command_line_editor : public vesk_command_line_input {
 public:
  wendle_command_line_editor(wxWindow *parent, wxWindowID id, const wxString &name,
                             int history_size);
  ~wendle_command_line_editor() override;

  int handle_mouse_wheel(int lines, int remainder, int total) override;
  void handle_command_entered(const char *line) override;
  int handle_keypad_key(int keypad_code, int repeating) override;
  int handle_key(int keycode, int ctrl_or_meta, int alt, int shift) override;
  // Tells the player in the main display what was lost.
  void handle_text_cut(int source, int kept) override;
  // Tells the player why a paste took nothing.
  void handle_nothing_pasted(const char *reason) override;
  // Tells the player what a hidden prompt's coming or going kept from the line.
  void handle_input_dropped(int what) override;
  // Tells the player how many keys typed while a password was checked were dropped.
  void handle_keys_dropped(int count) override;

 private:
  int handle_control_key(int keycode, int shift);
  void escape_key();
  void control_c();
};

// The movement command of a keypad code (1 to 11), or null.
const char *keypad_direction(int keypad_code);
// The function-key text for F1 to F12 ("f05", "sf05", "af05", "cf05"): 1 with the text in out
// (at least 5 bytes), 0 for any other key.
int fkey_text(int keycode, int ctrl_or_meta, int alt, int shift, char *out);
