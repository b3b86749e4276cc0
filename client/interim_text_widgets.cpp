/*
 * Two native wx text controls: a read-only display for game text and an input line with histories.
 * Both markup readers of the display end in add_text, which hands completed lines to line_hook and
 * appends the text in the control's current default style. The ANSI reader changes that style
 * between pieces of text, so the order of adding and colouring matters. The input line's key
 * handler tries keypad codes first, then history browsing, then Return, and offers what is left to
 * handle_key; the virtual handlers connect both controls to their owner.
 */
#include "client/interim_text_widgets.h"

#include <wx/clipbrd.h>

#include "foundation/string_buffer.h"
#include "toolkit/wx_string_ascii.h"

namespace {

// Dim, normal and bright of white, red, green, yellow, blue, purple, cyan (colour codes '7',
// '1', '2', '3', '4', '5', '6').
wxColour color_for(int code, int attributes) {
  static const unsigned table[8][3] = {
      {0x606060, 0xa0a0a0, 0xffffff}, {0x550000, 0xaa0000, 0xff5555},
      {0x005500, 0x00aa00, 0x55ff55}, {0x774000, 0xaa8800, 0xffff55},
      {0x000088, 0x0000cc, 0x5050ff}, {0x550088, 0xaa00cc, 0xff40ff},
      {0x008060, 0x0080aa, 0x40ffff}, {0x606060, 0xa0a0a0, 0xffffff}};
  // Codes outside '0' to '7' fall back to white, which keeps the index inside the table.
  int row = code >= '0' && code <= '7' ? code - '0' : 7;
  if (row == 0) row = 7;
  // Attribute 4 picks the bright column and 8 the dim one: code '1' with attribute 4 gives
  // 0xff5555.
  int shade = attributes == 4 ? 2 : attributes == 8 ? 0 : 1;
  unsigned rgb = table[row][shade];
  return wxColour((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

}  // namespace

interim_ansi_display::interim_ansi_display(wxWindow *parent, wxWindowID id, const wxString &name)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxBORDER_NONE, wxDefaultValidator,
                 name) {
  SetBackgroundColour(*wxBLACK);
  reset_colors();
}

void interim_ansi_display::apply_color() {
  SetDefaultStyle(wxTextAttr(color_for(color_code, attributes), *wxBLACK));
}

// Intensity and colour are kept apart, so 1 followed by 31 gives bright red, and only 0 resets
// both. 30 is taken as white, since black would vanish on the black background. Other values
// change nothing.
void interim_ansi_display::feed_color_code(int value) {
  if (value == 0) {
    attributes = 0;
    color_code = '7';
  } else if (value == 1) {
    attributes = 4;
  } else if (value == 2) {
    attributes = 8;
  } else if (value >= 30 && value <= 37) {
    color_code = value == 30 ? '7' : '0' + (value - 30);
  }
  apply_color();
}

// ansi_state is 1 in plain text and 2 inside an escape sequence. It and csi_value are members, so
// a sequence cut off at the end of one call goes on in the next. In ESC[1;31m the ';' applies 1
// and the 'm' applies 31.
void interim_ansi_display::display_ansi_text(const char *text, int length) {
  new_text = 1;
  std::string out;
  for (int i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (ansi_state == 1) {
      if (c == 27) {
        // What was gathered so far must be added before the sequence changes the style, or it
        // would appear in the new colour.
        add_text(out.c_str());
        out.clear();
        ansi_state = 2;
        csi_value = 0;
      } else if (c == '\n' || c == '\t' || (c >= 28 && c <= 126)) {
        out += static_cast<char>(c);
      } else if (c >= 0x80) {
        // Each byte above 7-bit ASCII becomes one dot, as add_text converts with FromAscii. Other
        // control characters, carriage return included, are dropped.
        out += '.';
      }
    } else if (c == '[') {
    } else if (c >= '0' && c <= '9') {
      csi_value = csi_value * 10 + (c - '0');
    } else if (c == ';') {
      feed_color_code(csi_value);
      csi_value = 0;
    } else {
      if (c == 'm') feed_color_code(csi_value);
      ansi_state = 1;
    }
  }
  add_text(out.c_str());
}

// Drops each tilde with the character after it, without changing colour: "~rHi" shows "Hi". A
// tilde that ends the text has no partner and is kept.
void interim_ansi_display::display_tilde_text(const char *text, int length) {
  new_text = 1;
  std::string out;
  for (int i = 0; i < length; i++) {
    if (text[i] == '~' && i + 1 < length) {
      i++;
      continue;
    }
    out += text[i];
  }
  add_text(out.c_str());
}

void interim_ansi_display::add_text(const char *text) {
  if (!text || !*text) return;
  for (const char *p = text; *p; p++) {
    if (*p == '\n') {
      // The hook gets the line without its line feed, before the text is shown, and also while
      // updates are suspended. An unfinished line waits in line_buffer for later text or
      // flush_line_hook.
      line_hook(line_buffer.c_str());
      line_buffer.clear();
    } else {
      line_buffer += *p;
    }
  }
  // Text that arrives while suspended is not stored for display, so resume_updates does not bring
  // it back.
  if (suspended) return;
  AppendText(wxString::FromAscii(text));
}

void interim_ansi_display::reset_colors() {
  attributes = 0;
  color_code = '7';
  apply_color();
}

void interim_ansi_display::apply_ansi_codes(int a, int b) {
  feed_color_code(a);
  // feed_color_code ignores values outside 30 to 37, so 0x33 (51) and 0x37 (55) are turned into 33
  // and 37 first.
  feed_color_code(b == 0x33 ? 33 : b == 0x37 ? 37 : b);
}

void interim_ansi_display::refresh_display() {
  if (following) ShowPosition(GetLastPosition());
}

// Calls the hook even for an empty buffer; has_pending_line tells beforehand whether there is
// anything to flush.
void interim_ansi_display::flush_line_hook() {
  line_hook(line_buffer.c_str());
  line_buffer.clear();
}

void interim_ansi_display::suspend_updates() { suspended = 1; }

void interim_ansi_display::resume_updates() { suspended = 0; }

void interim_ansi_display::clear_all() {
  if (!suspended) Clear();
}

void interim_ansi_display::write_html_log(FILE *file) {
  fprintf(file, "<html><body><pre>\n");
  for (char c : GetValue().ToStdString()) {
    if (c == '<') fputs("&lt;", file);
    else if (c == '>') fputs("&gt;", file);
    else if (c == '&') fputs("&amp;", file);
    else fputc(c, file);
  }
  fprintf(file, "</pre></body></html>\n");
}

void interim_ansi_display::write_text_log(FILE *file) { fputs(GetValue().ToStdString().c_str(), file); }

void interim_ansi_display::stress_test() {
  for (int i = 0; i < 100; i++) display_ansi_text("\x1b[1;31mtest \x1b[0mline\n", 20);
}

void interim_ansi_display::unlock_scrollback() {
  following = 1;
  ShowPosition(GetLastPosition());
}

void interim_ansi_display::scroll_up(int lines) {
  // Scrolling down does not set this again; following resumes through unlock_scrollback.
  following = 0;
  ScrollLines(-lines);
}

void interim_ansi_display::scroll_down(int lines) { ScrollLines(lines); }

int interim_ansi_display::has_selection() const {
  long from = 0, to = 0;
  GetSelection(&from, &to);
  return from != to ? 1 : 0;
}

void interim_ansi_display::clear_selection() { SelectNone(); }

void interim_ansi_display::set_position_and_size(int x, int y, int w, int h) {
  // Sides are held to at least 1 pixel, and geometry_changed runs once the new size is set.
  SetSize(x, y, w < 1 ? 1 : w, h < 1 ? 1 : h);
  geometry_changed(true);
}

interim_command_line::interim_command_line(wxWindow *parent, wxWindowID id, const wxString &name,
                                           int)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxTE_PROCESS_ENTER | wxBORDER_NONE, wxDefaultValidator, name) {
  SetBackgroundColour(*wxBLACK);
  SetForegroundColour(*wxWHITE);
  Bind(wxEVT_KEY_DOWN, &interim_command_line::key_down_handler, this);
  Bind(wxEVT_KEY_UP, &interim_command_line::key_up_handler, this);
  Bind(wxEVT_MOUSEWHEEL, &interim_command_line::wheel_handler, this);
}

void interim_command_line::select_history(const char *name) {
  history = name ? name : "default";
  // The browse position counts within one history, so it cannot carry over to another.
  browse = -1;
}

// The text stays in the control, black on black. While hidden is set, Return neither records the
// line nor keeps it in the field.
void interim_command_line::hide_text() {
  hidden = 1;
  SetForegroundColour(*wxBLACK);
  Refresh();
}

void interim_command_line::show_text() {
  hidden = 0;
  SetForegroundColour(*wxWHITE);
  Refresh();
}

void interim_command_line::manual_clipboard_paste() {
  if (!wxTheClipboard->Open()) return;
  wxTextDataObject data;
  if (wxTheClipboard->GetData(data)) WriteText(data.GetText());
  wxTheClipboard->Close();
}

void interim_command_line::key_up_handler(wxKeyEvent &event) {
  key_is_down = 0;
  event.Skip();
}

void interim_command_line::wheel_handler(wxMouseEvent &event) {
  int delta = event.GetWheelDelta() ? event.GetWheelDelta() : 120;
  // Rotation adds up until it makes a whole line, and the rest is kept. With a delta of 120, a
  // total of -180 gives 1 line and leaves -60; positive rotation gives negative lines.
  wheel_total += event.GetWheelRotation();
  int lines = -wheel_total / delta;
  int remainder = wheel_total % delta;
  if (lines) wheel_total = remainder;
  if (!handle_mouse_wheel(lines, remainder, wheel_total)) event.Skip();
}

void interim_command_line::key_down_handler(wxKeyEvent &event) {
  // One flag serves all keys: a press counts as repeating when no key has been released since the
  // previous press.
  int repeating = key_is_down;
  key_is_down = 1;
  int k = event.GetKeyCode();
  last_keycode = k;
  int ctrl = event.ControlDown() || event.MetaDown() ? 1 : 0;
  int alt = event.AltDown() ? 1 : 0;
  int shift = event.ShiftDown() ? 1 : 0;
  if (keypad_walking && !ctrl && !shift) {
    int code = 0;
    switch (k) {
      case WXK_NUMPAD_HOME: code = 1; break;
      case WXK_NUMPAD_UP: code = 2; break;
      case WXK_NUMPAD_PAGEUP: code = 3; break;
      case WXK_NUMPAD_LEFT: code = 4; break;
      case WXK_NUMPAD_RIGHT: code = 5; break;
      case WXK_NUMPAD_END: code = 6; break;
      case WXK_NUMPAD_DOWN: code = 7; break;
      case WXK_NUMPAD_PAGEDOWN: code = 8; break;
      case WXK_NUMPAD_BEGIN: case WXK_CLEAR: code = 9; break;
      case WXK_NUMPAD_SUBTRACT: code = 10; break;
      case WXK_NUMPAD_ADD: code = 11; break;
      default: break;
    }
    // A code the handler declines goes on through the normal handling below.
    if (code && handle_keypad_key(code, repeating)) return;
  }
  std::vector<std::string> &entries = histories[history];
  if (!ctrl && (k == WXK_UP || k == WXK_DOWN)) {
    if (entries.empty()) return;
    // browse counts back from the newest entry: with 3 entries, 0 shows entries[2]. Up stops at
    // the oldest, and Down past the newest empties the line and returns to -1.
    if (k == WXK_UP) browse = browse < 0 ? 0 : browse + 1;
    else browse--;
    if (browse >= static_cast<int>(entries.size())) browse = static_cast<int>(entries.size()) - 1;
    if (browse < 0) {
      browse = -1;
      ChangeValue(wxEmptyString);
    } else {
      ChangeValue(wxString::FromAscii(entries[entries.size() - 1 - browse].c_str()));
      SetInsertionPointEnd();
    }
    return;
  }
  if (k == WXK_RETURN || k == WXK_NUMPAD_ENTER) {
    if (ctrl) {
      event.Skip();
      return;
    }
    vesk_fixed_string line;
    wxstring_to_ascii(GetValue(), line);
    // Hidden, empty and immediately repeated lines are not recorded: look, look stores one entry,
    // look, north, look stores three.
    if (!hidden && line.length() > 0 &&
        (entries.empty() || entries.back() != line.data()))
      entries.push_back(line.data());
    browse = -1;
    if (keep_entered_text && !hidden)
      SelectAll();
    else
      ChangeValue(wxEmptyString);
    // Runs last, on a copy of the line, so that whatever the handler does to the field or the
    // history choice is not overwritten here.
    handle_command_entered(line.data());
    return;
  }
  if (!handle_key(k, ctrl, alt, shift)) event.Skip();
}
