// Plain stand-ins for the toolkit's ANSI display and command line, on native wx text controls,
// with the same operation names, so that the main window runs before the drawn ones are wired.
// They keep colours per run, a scroll lock and named histories only in the simplest form.
//
// Threads: GUI thread only.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <wx/textctrl.h>

class interim_ansi_display : public wxTextCtrl {
 public:
  interim_ansi_display(wxWindow *parent, wxWindowID id, const wxString &name);

  // Text in ANSI markup (ESC [ n m colours) and in tilde markup (~ and a letter).
  void display_ansi_text(const char *text, int length);
  void display_tilde_text(const char *text, int length);
  // Text already free of markup, in the current colour.
  void add_text(const char *text);
  void reset_colors();
  void apply_ansi_codes(int a, int b);
  void refresh_display();
  int has_pending_line() const { return !line_buffer.empty(); }
  void flush_line_hook();
  virtual void line_hook(const char *) {}
  void suspend_updates();
  void resume_updates();
  void clear_all();
  void stress_test();
  // The scrollback as a file: the shown text, in a minimal HTML page or as it is.
  void write_html_log(FILE *file);
  void write_text_log(FILE *file);

  void set_word_wrap(int) {}
  void parse_colorflash(const char *) {}
  void lock_scrollback() { following = 0; }
  void unlock_scrollback();
  int is_following_end() const { return following; }
  void scroll_up(int lines);
  void scroll_down(int lines);
  void page_up() { scroll_up(8); }
  void page_down() { scroll_down(8); }
  void scroll_to_end() { unlock_scrollback(); }
  int get_scroll_position() const { return 0; }
  void scroll_to_line(int) {}
  void show_scrollbar(int) {}
  int has_selection() const;
  void clear_selection();
  void set_position_and_size(int x, int y, int w, int h);
  virtual void geometry_changed(bool) {}

  int get_new_text() const { return new_text; }
  void set_new_text(int value) { new_text = value; }
  int suspended = 0;

 private:
  void feed_color_code(int value);
  void apply_color();
  int attributes = 0;
  int color_code = '7';
  int new_text = 0;
  int ansi_state = 1;
  int csi_value = 0;
  int following = 1;
  std::string line_buffer;
};

class interim_command_line : public wxTextCtrl {
 public:
  interim_command_line(wxWindow *parent, wxWindowID id, const wxString &name, int history_size);

  virtual int handle_mouse_wheel(int, int, int) { return 0; }
  virtual void handle_command_entered(const char *) {}
  virtual int handle_keypad_key(int, int) { return 0; }
  virtual int handle_key(int, int, int, int) { return 0; }

  void select_history(const char *name);
  void hide_text();
  void show_text();
  int is_text_shown() const { return hidden ? 0 : 1; }
  int is_empty() const { return GetValue().empty() ? 1 : 0; }
  void manual_clipboard_paste();
  void set_position_and_size(int x, int y, int w, int h) { SetSize(x, y, w, h); }

  void set_keep_entered_text(int value) { keep_entered_text = value; }
  void set_keypad_walking(int value) { keypad_walking = value; }

 private:
  int keep_entered_text = 0;
  int keypad_walking = 0;
  void key_down_handler(wxKeyEvent &event);
  void key_up_handler(wxKeyEvent &event);
  void wheel_handler(wxMouseEvent &event);
  int hidden = 0;
  int key_is_down = 0;
  int last_keycode = 0;
  int wheel_total = 0;
  std::map<std::string, std::vector<std::string>> histories;
  std::string history = "default";
  int browse = -1;
};
