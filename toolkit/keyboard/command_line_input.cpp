#include "toolkit/keyboard/command_line_input.h"

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "toolkit/clipboard.h"
#include "toolkit/font.h"
#include "toolkit/global_fonts.h"
#include "toolkit/keyboard/key_record.h"
#include "toolkit/keyboard/keyboard_home.h"
#include "toolkit/keyboard/line_editing.h"
#include "toolkit/keyboard/prompt_edges.h"
#include "toolkit/keyboard/typed_origin.h"
#include "toolkit/native_control_font.h"
#include "toolkit/keyboard/pressed_key.h"
#include "toolkit/selection_text.h"
#include "toolkit/wx_string_ascii.h"

wxBEGIN_EVENT_TABLE(vesk_command_line_input, wxTextCtrl)
  EVT_KEY_UP(vesk_command_line_input::key_up_handler)
  EVT_KEY_DOWN(vesk_command_line_input::key_down_handler)
  EVT_MOUSEWHEEL(vesk_command_line_input::wheel_handler)
  EVT_TEXT_PASTE(wxID_ANY, vesk_command_line_input::paste_event)
  EVT_TEXT_COPY(wxID_ANY, vesk_command_line_input::copy_event)
  EVT_TEXT_CUT(wxID_ANY, vesk_command_line_input::copy_event)
  EVT_TEXT(wxID_ANY, vesk_command_line_input::text_changed)
wxEND_EVENT_TABLE()

namespace {

wxColour to_wx(const vesk_rgb &c) { return wxColour(c.red, c.green, c.blue); }

}  // namespace

vesk_command_line_input::vesk_command_line_input(wxWindow *parent, wxWindowID id,
                                                 const wxString &name, int history_size)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxTE_MULTILINE | wxTE_RICH | wxTE_PROCESS_ENTER | wxTE_NOHIDESEL | wxBORDER_NONE,
                 wxDefaultValidator, name),
      histories(history_size) {
  history = histories.find_history("default");
  // Where each key was typed, and whether a held one repeats, is the keyboard watch's to say.
  vesk_keyboard_watch();
  // While hidden, the mouse may not select (a selection would become the X primary selection).
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent &e) {
    if (hidden) {
      SetFocus();
      return;
    }
    e.Skip();
  });
  Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent &e) {
    if (!hidden) e.Skip();
  });
  // The platform's own middle-click paste would insert the selection unconverted.
  Bind(wxEVT_MIDDLE_DOWN, [this](wxMouseEvent &) {
    SetFocus();
    manual_clipboard_paste();
  });
  Bind(wxEVT_MOTION, [this](wxMouseEvent &e) {
    if (!hidden || !e.LeftIsDown()) e.Skip();
  });
#ifdef __WXGTK3__
  // Connected after the guard's own, which refuses a drop while hidden.
  g_signal_connect(GetConnectWidget(), "drag-data-received",
                   G_CALLBACK(+[](GtkWidget *view, GdkDragContext *context, gint x, gint y,
                                  GtkSelectionData *data, guint, guint time,
                                  vesk_command_line_input *self) {
                     self->take_drop(view, context, x, y, data, time);
                   }),
                   this);
#endif
  set_font(&get_main_font());
}

vesk_command_line_input::~vesk_command_line_input() {
#ifdef __WXGTK3__
  if (GtkWidget *view = GetConnectWidget()) g_signal_handlers_disconnect_by_data(view, this);
#endif
}

void vesk_command_line_input::apply_style() {
  // Hidden text is drawn in the background colour, whatever restyled it.
  const wxColour &fg = hidden ? background_color : text_color;
  SetBackgroundColour(background_color);
  SetForegroundColour(fg);
  wxTextAttr attr(fg, background_color);
  if (font) attr.SetFont(*font);
  SetDefaultStyle(attr);
  const long last = GetLastPosition();
  if (last > 0) SetStyle(0, last, attr);
}

void vesk_command_line_input::set_font(vesk_font *new_font) {
  font = new_font;
  apply_style();
  if (font) SetFont(*font);
  apply_style();
}

// GTK lays the control's scroll bars out in whatever room the control has, and complains of a
// negative size whenever a shown bar gets less length than it needs (the command line of a window
// made narrower than its panels, or a command line set low, once the text overflows it). A bar is
// offered only along a side at least as long as the bar's least length; along a shorter one the
// text still scrolls (with the caret, the keys and the wheel) but shows no bar, and GTK does not
// make the control bigger for it.
void vesk_command_line_input::DoSetSize(int x, int y, int width, int height, int size_flags) {
  wxTextCtrl::DoSetSize(x, y, width, height, size_flags);
  fit_scroll_bars();
}

void vesk_command_line_input::fit_scroll_bars() {
#ifdef __WXGTK3__
  GtkWidget *widget = GetHandle();
  if (!widget || !GTK_IS_SCROLLED_WINDOW(widget)) return;
  GtkScrolledWindow *scrolled = GTK_SCROLLED_WINDOW(widget);
  int width = 0, height = 0;
  GetSize(&width, &height);
  int bar_width = 0, bar_height = 0;
  gtk_widget_get_preferred_width(gtk_scrolled_window_get_hscrollbar(scrolled), &bar_width, nullptr);
  gtk_widget_get_preferred_height(gtk_scrolled_window_get_vscrollbar(scrolled), &bar_height,
                                  nullptr);
  const GtkPolicyType across = width >= bar_width ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL;
  const GtkPolicyType down = height >= bar_height ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL;
  GtkPolicyType old_across = GTK_POLICY_AUTOMATIC, old_down = GTK_POLICY_AUTOMATIC;
  gtk_scrolled_window_get_policy(scrolled, &old_across, &old_down);
  if (across != old_across || down != old_down)
    gtk_scrolled_window_set_policy(scrolled, across, down);
#endif
}

// The GUI library re-applies a multi-line control's font by reading its whole text and writing it
// back (wxTextCtrl::SetFont: GetValue, Clear, AppendText). That rewrite moved the cursor to the
// end, lost a selection and the mark of text put back (the line is seen emptied), and while
// hidden it gave the guard the view's placeholders as typed text: the secret went out as dots.
// The font is set on the widget as on any window, and the text is restyled where it stands.
bool vesk_command_line_input::SetFont(const wxFont &new_font) {
  if (!wxControl::SetFont(native_control_font(new_font))) return false;
  apply_style();
  return true;
}

void vesk_command_line_input::set_text_colors(const vesk_rgb &text, const vesk_rgb &background) {
  text_color = to_wx(text);
  background_color = to_wx(background);
  apply_style();
}

void vesk_command_line_input::set_text_color(const vesk_rgb &text) {
  text_color = to_wx(text);
  apply_style();
}

void vesk_command_line_input::set_background_color(const vesk_rgb &background) {
  background_color = to_wx(background);
  apply_style();
}

void vesk_command_line_input::hide_text() {
  if (hidden) {
    apply_style();
    return;
  }
  // A sequence of the input method begun in the line (a dead key) is the line's: it ends there
  // and is not carried into the secret.
  guard.reset_input_method();
  // Anything left in the line would turn invisible and go out glued to the secret: the line is
  // set aside whole, with its selection, and the secret gets an empty one.
  aside.line = GetValue();
  GetSelection(&aside.from, &aside.to);
  if (aside.from == aside.to) aside.from = aside.to = GetInsertionPoint();
  aside.line_break_due = 0;
  // Marked before Clear(): text_changed drops kept lines that are in a line it sees emptied.
  if (kept.place == KEPT_IN_LINE) kept.place = KEPT_SET_ASIDE;
  Clear();
  hidden = 1;
  prompt = vesk_keyboard_prompt_edge(this, 1);
  secret_entered = 0;
  keys_after_secret = 0;
  guard.begin();
  apply_style();
}

void vesk_command_line_input::show_text() {
  if (!hidden) {
    apply_style();
    return;
  }
  // A secret typed without Enter goes before the text can show, and so does a sequence of the
  // input method begun at the prompt. Keys typed after a secret went out were typed blind (a
  // command, maybe a second secret): they are dropped, and told by their number alone.
  const int dropped_keys = secret_entered ? keys_after_secret : 0;
  secret_entered = 0;
  keys_after_secret = 0;
  Clear();
  guard.end();
  hidden = 0;
  prompt = vesk_keyboard_prompt_edge(this, 0);
  apply_style();
  hidden_prompt back = aside;
  aside = hidden_prompt();
  if (!back.line.empty()) {
    WriteText(back.line);
    apply_style();
    SetSelection(back.from, back.to);
  }
  if (kept.place == KEPT_SET_ASIDE) kept.place = back.line.empty() ? KEPT_NOWHERE : KEPT_IN_LINE;
  if (!back.put_back.empty()) put_back_lines(back.put_back, &back.put_back_kept);
  if (dropped_keys) handle_keys_dropped(dropped_keys);
}

int vesk_command_line_input::is_empty() const {
  vesk_string_buffer text(5999);
  wxstring_to_ascii(guard.text(), text);
  return text.length() == 0;
}

bool vesk_command_line_input::CanCopy() const { return !hidden && wxTextCtrl::CanCopy(); }
bool vesk_command_line_input::CanCut() const { return !hidden && wxTextCtrl::CanCut(); }

void vesk_command_line_input::Copy() {
  if (!hidden) wxTextCtrl::Copy();
}

void vesk_command_line_input::Cut() {
  if (!hidden) wxTextCtrl::Cut();
}

void vesk_command_line_input::copy_event(wxClipboardTextEvent &event) {
  if (!hidden) event.Skip();
}

void vesk_command_line_input::select_history(const char *name) {
  vesk_command_history *next = histories.find_history(name);
  // Kept text waiting in the text being edited would stay behind in this history, and the walk
  // back would end in the other one's.
  if (kept.place == KEPT_IN_EDITED_ENTRY) {
    kept.history_after_walk = next == history ? nullptr : next;
    return;
  }
  switch_history(next);
}

void vesk_command_line_input::switch_history(vesk_command_history *next) {
  kept.history_after_walk = nullptr;
  history->set_position(history_position);
  history = next;
  history_position = history->get_position();
  // A walk from a line of kept text starts at that line, wherever the history was left: a step
  // from elsewhere would replace it unsaved.
  if (kept.place == KEPT_IN_LINE || kept.place == KEPT_SET_ASIDE) history_position = 1;
}

void vesk_command_line_input::add_to_history(const wxString &text) {
  if (kept.place == KEPT_IN_EDITED_ENTRY) return_from_walk();
  const wxString *newest = history->get_entry(2);
  if (!newest || *newest != text) history->insert_at(2, text);
  history_position = 1;
  history->set_entry(1, wxString());
}

void vesk_command_line_input::add_to_history_unless_hidden(const wxString &text) {
  if (!hidden) add_to_history(text);
}

void vesk_command_line_input::manual_clipboard_paste() {
  if (debug_level > 1) debug_printf("vesk_command_line_input::manual_clipboard_paste()\n");
  // A paste key's paste is for the side the key was typed on; another paste (a middle click,
  // the toolkit's paste) for the side of its own event.
  const input_origin origin = key_origin ? *key_origin : vesk_keyboard_origin(this);
  // A paste key typed at a prompt that is over.
  if (side_over(origin.side)) {
    tell_dropped(DROPPED_PROMPT_KEYS, origin.paste);
    return;
  }
  paste_for(origin);
}

void vesk_command_line_input::paste_for(const input_origin &origin) {
  const prompt_side side = origin.side;
  // The place is taken as the paste begins: the selection, or the cursor, of the line it is for.
  long from = 0;
  long to = 0;
  if (side_in_line(side)) {
    GetSelection(&from, &to);
    if (from == to) from = to = GetInsertionPoint();
  } else {
    from = aside.from;
    to = aside.to;
  }
  int paste = 0;
  held_input_listener *held = vesk_keyboard_paste_begins(&paste);
  wxString text;
  int cut = 0;
  char reason[128];
  if (!get_clipboard_data(text, &cut, reason, sizeof reason, held)) {
    handle_nothing_pasted(reason);
    return;
  }
  // The owner answered while the game went on: a prompt may have come or gone meanwhile.
  if (side_over(side)) {
    handle_input_dropped(DROPPED_PASTE);
    return;
  }
  if (side_in_line(side)) {
    const long last = GetLastPosition();
    from = std::min(std::max(from, 0L), last);
    to = std::min(std::max(to, from), last);
    if (from != to) {
      Replace(from, to, text);
    } else {
      SetInsertionPoint(from);
      WriteText(text);
    }
  } else {
    aside.from = from;
    aside.to = to;
    type_set_aside(text);
  }
  if (cut) handle_text_cut(TEXT_CUT_PASTE, static_cast<int>(text.length()));
}

#ifdef __WXGTK3__
// The view's own drop would insert the text as it comes, unconverted and of any size. A drag
// within the line is the view's own move of its own text, and is left to it.
void vesk_command_line_input::take_drop(GtkWidget *view, GdkDragContext *context, int x, int y,
                                        GtkSelectionData *data, unsigned time) {
  if (gtk_drag_get_source_widget(context) == view) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  guchar *dropped = gtk_selection_data_get_text(data);
  if (!dropped) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    handle_nothing_pasted("the dropped data holds no text");
    return;
  }
  std::vector<char> ascii(VESK_CLIPBOARD_BYTES);
  int cut = 0;
  const char *utf8 = reinterpret_cast<const char *>(dropped);
  const int length = selection_text_to_ascii(utf8, strlen(utf8), SELECTION_TEXT_UTF8,
                                             ascii.data(), VESK_CLIPBOARD_BYTES, &cut);
  g_free(dropped);
  int buffer_x = 0;
  int buffer_y = 0;
  gtk_text_view_window_to_buffer_coords(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_WIDGET, x, y,
                                        &buffer_x, &buffer_y);
  GtkTextIter at;
  gtk_text_view_get_iter_at_location(GTK_TEXT_VIEW(view), &at, buffer_x, buffer_y);
  SetInsertionPoint(gtk_text_iter_get_offset(&at));
  WriteText(wxString::FromAscii(ascii.data(), size_t(length)));
  gtk_drag_finish(context, TRUE,
                  gdk_drag_context_get_selected_action(context) == GDK_ACTION_MOVE, time);
  if (cut) handle_text_cut(TEXT_CUT_PASTE, length);
}
#endif

void vesk_command_line_input::type_set_aside(const wxString &text) {
  const long length = static_cast<long>(aside.line.length());
  const long from = std::min(std::max(std::min(aside.from, aside.to), 0L), length);
  const long to = std::min(std::max(std::max(aside.from, aside.to), from), length);
  const wxString typed = aside.line_break_due ? "\n" + text : text;
  aside.line_break_due = 0;
  aside.line.replace(size_t(from), size_t(to - from), typed);
  aside.from = aside.to = from + static_cast<long>(typed.length());
}

void vesk_command_line_input::tell_dropped(int what, int paste) {
  if (told_paste != paste) {
    told_paste = paste;
    told_dropped = 0;
  }
  if (told_dropped & (1 << what)) return;
  told_dropped |= 1 << what;
  handle_input_dropped(what);
}

namespace {

// Control and Meta, counted as one.
int ctrl_or_meta_down(const wxKeyEvent &event) {
  return event.ControlDown() || event.MetaDown() || event.RawControlDown();
}

// The character that a key types, or 0 for a key that types none. (The key code of a key press
// is a letter's upper case; the raw code is the keyboard symbol pressed.)
wxUniChar typed_character(const wxKeyEvent &event) {
#ifdef __WXGTK3__
  const gunichar c = gdk_keyval_to_unicode(event.GetRawKeyCode());
  return c >= 0x20 && c != 0x7f && g_unichar_isprint(c) ? wxUniChar(c) : wxUniChar(0);
#else
  const wxUniChar c = event.GetUnicodeKey();
  return c >= 0x20 && c != 0x7f && wxIsprint(c) ? c : wxUniChar(0);
#endif
}

// The native view's paste key, Shift+Insert.
int is_native_paste_key(int k, int ctrl, int alt, int shift) {
  return shift && !ctrl && !alt && (k == WXK_INSERT || k == WXK_NUMPAD_INSERT);
}

}  // namespace

void vesk_command_line_input::key_for_set_aside_line(const input_origin &origin,
                                                     const wxKeyEvent &event) {
  if (side_over(origin.side)) {
    tell_dropped(DROPPED_PROMPT_KEYS, origin.paste);
    return;
  }
  // The text shows on the side the key was typed for, and a prompt has set its line aside since.
  const int k = pressed_key_code(event);
  const int ctrl = ctrl_or_meta_down(event);
  const int alt = event.AltDown();
  const int shift = event.ShiftDown();
  // The paste keys: the native view's, and the client's Control+V.
  if (is_native_paste_key(k, ctrl, alt, shift) || (ctrl && !alt && k == 'V')) {
    paste_for(origin);
    return;
  }
  // Tab does nothing here either.
  if (k == WXK_TAB || k == WXK_NUMPAD_TAB) return;
  if (!ctrl && !alt && (k == WXK_RETURN || k == WXK_NUMPAD_ENTER)) {
    aside.line_break_due = 1;
    tell_dropped(HELD_FROM_PROMPT, origin.paste);
    return;
  }
  // Backspace after Enter takes the Enter back.
  if (k == WXK_BACK && !ctrl && !alt && aside.line_break_due) {
    aside.line_break_due = 0;
    return;
  }
  line_edit edit;
  if (line_edit_of_key(aside.line, aside.from, aside.to, k, ctrl, alt, shift, 0, &edit)) {
    aside.line.erase(size_t(edit.erase_from), size_t(edit.erase_to - edit.erase_from));
    aside.from = aside.to = edit.cursor;
    return;
  }
  if (!ctrl && !alt) {
    if (const wxUniChar c = typed_character(event)) {
      type_set_aside(wxString(c));
      return;
    }
  }
  tell_dropped(HELD_FROM_PROMPT, origin.paste);
}

void vesk_command_line_input::paste_event(wxClipboardTextEvent &) {
  if (debug_level > 1) debug_printf("vesk_command_line_input::pasteEvent()\n");
  manual_clipboard_paste();
}

int vesk_command_line_input::whole_line_selected() const {
  long from = 0;
  long to = 0;
  GetSelection(&from, &to);
  const long last = GetLastPosition();
  return last > 0 && from == 0 && to == last;
}

int vesk_command_line_input::cursor_at_end() const {
  return GetInsertionPoint() >= GetLastPosition();
}

void vesk_command_line_input::show_entry(const wxString &text) {
  Clear();
  apply_style();
  WriteText(text);
  SetInsertionPointEnd();
  apply_style();
}

int vesk_command_line_input::put_back(const wxString &text) { return put_back_lines(text, nullptr); }

int vesk_command_line_input::put_back(const wxString &text,
                                      const std::vector<std::string> &kept_lines) {
  return put_back_lines(text, &kept_lines);
}

namespace {

// The lines of text as plain ASCII, cut at CR LF, CR or LF.
std::vector<std::string> ascii_lines(const wxString &text) {
  vesk_string_buffer ascii(vesk_command_line_input::ENTER_BUFFER_BYTES - 1);
  wxstring_to_ascii(text, ascii);
  std::vector<std::string> lines;
  const char *p = ascii.data();
  for (;;) {
    const size_t length = strcspn(p, "\r\n");
    lines.emplace_back(p, length);
    p += length;
    if (!*p) break;
    p += p[0] == '\r' && p[1] == '\n' ? 2 : 1;
  }
  return lines;
}

}  // namespace

int vesk_command_line_input::put_back_lines(const wxString &text,
                                            const std::vector<std::string> *lines) {
  // The rest of a text typed hidden is the secret's: showing it would reveal it.
  if (entering && entered_hidden) return 0;
  if (hidden) {
    const bool line_ended = aside.put_back.empty() || aside.put_back.EndsWith("\n") ||
                            aside.put_back.EndsWith("\r");
    aside.put_back += line_ended ? text : "\n" + text;
    const std::vector<std::string> added = lines ? *lines : ascii_lines(text);
    aside.put_back_kept.insert(aside.put_back_kept.end(), added.begin(), added.end());
    return 1;
  }
  // Shown amid a walk, the next step would replace the line unsaved.
  if (!entering && history_position != 1) return_from_walk();
  const bool joins_kept = kept.place == KEPT_IN_LINE && !(entering && !entered_replaced);
  if (!joins_kept) kept.lines.clear();
  if ((entering && !entered_replaced) || GetLastPosition() == 0) {
    show_entry(text);
    entered_replaced = entering;
  } else {
    const long cursor = GetInsertionPoint();
    const wxString held = GetValue();
    const bool line_ended = held.EndsWith("\n") || held.EndsWith("\r");
    SetInsertionPointEnd();
    WriteText(line_ended ? text : "\n" + text);
    SetInsertionPoint(cursor);
    apply_style();
  }
  kept.place = KEPT_IN_LINE;
  const std::vector<std::string> added = lines ? *lines : ascii_lines(text);
  kept.lines.insert(kept.lines.end(), added.begin(), added.end());
  // Entered from a walk that no entry ended (an empty line), the line may still stand elsewhere.
  history_position = 1;
  return 1;
}

int vesk_command_line_input::entered_kept_line(const char *line) {
  if (!kept.entered || !line) return 0;
  for (auto it = kept.entered_lines.begin(); it != kept.entered_lines.end(); ++it) {
    if (*it == line) {
      kept.entered_lines.erase(it);
      return 1;
    }
  }
  return 0;
}

void vesk_command_line_input::text_changed(wxCommandEvent &event) {
  if (GetLastPosition() == 0 && kept.place == KEPT_IN_LINE) {
    kept.place = KEPT_NOWHERE;
    kept.lines.clear();
  }
  event.Skip();
}

void vesk_command_line_input::walk_to(int index) {
  if (history_position == 1) {
    history->set_entry(1, GetValue());
    if (kept.place == KEPT_IN_LINE) kept.place = KEPT_IN_EDITED_ENTRY;
  }
  history_position = index;
  if (const wxString *entry = history->get_entry(index)) show_entry(*entry);
  if (index != 1) return;
  // Back at the text being edited: kept text is the line's again, and a history selected
  // meanwhile takes over.
  if (kept.place == KEPT_IN_EDITED_ENTRY) {
    kept.place = KEPT_IN_LINE;
    history->set_entry(1, wxString());
  }
  if (kept.history_after_walk) switch_history(kept.history_after_walk);
}

void vesk_command_line_input::return_from_walk() {
  if (history_position != 1) walk_to(1);
}

void vesk_command_line_input::enter_pressed() {
  // A sequence pending in the input method (a dead key, Control+Shift+U) belongs to this line.
  finish_input_method();
  if (hidden) {
    secret_entered = 1;
    keys_after_secret = 0;
  }
  std::vector<char> line(ENTER_BUFFER_BYTES);
  int cut = 0;
  const wxString value = guard.text();
  const int length = wxstring_to_ascii_buffer(value, line.data(), ENTER_BUFFER_BYTES, &cut);
  entered_text_ = hidden ? wxString() : value;
  // An entry walked to is entered in place of the kept text being edited, which comes back
  // afterwards with its kept lines; the walk ends here, in the history selected meanwhile if one
  // was. A secret entered at a hidden prompt leaves the line set aside, walk and all, as it is.
  wxString kept_in_walk;
  std::vector<std::string> kept_lines_in_walk;
  if (!hidden && kept.place == KEPT_IN_EDITED_ENTRY) {
    if (const wxString *edited = history->get_entry(1)) kept_in_walk = *edited;
    kept_lines_in_walk = std::move(kept.lines);
    kept.lines.clear();
    history->set_entry(1, wxString());
    kept.place = KEPT_NOWHERE;
    history_position = 1;
  }
  if (!hidden && kept.history_after_walk) switch_history(kept.history_after_walk);
  if (length > 0 && length < HISTORY_LINE_LIMIT && !hidden)
    add_to_history(wxString::FromAscii(line.data()));
  kept.entered = kept.place == KEPT_IN_LINE;
  if (kept.entered) {
    kept.entered_lines = std::move(kept.lines);
    kept.lines.clear();
    kept.place = KEPT_NOWHERE;
  }
  if (!keep_entered_text || hidden)
    Clear();
  else
    SelectAll();
  entering = 1;
  entered_replaced = 0;
  entered_hidden = hidden;
  handle_command_entered(line.data());
  entered_hidden = 0;
  entered_text_.clear();
  if (!kept_in_walk.empty()) put_back_lines(kept_in_walk, &kept_lines_in_walk);
  entering = 0;
  kept.entered = 0;
  kept.entered_lines.clear();
  if (cut) handle_text_cut(TEXT_CUT_ENTER, length);
  apply_style();
}

void vesk_command_line_input::finish_input_method() {
#ifdef __WXGTK3__
  // The key press that enters the line, when it is the event being handled.
  GdkEvent *event = gtk_get_current_event();
  GdkEventKey *enter = nullptr;
  if (event && event->type == GDK_KEY_PRESS &&
      (event->key.keyval == GDK_KEY_Return || event->key.keyval == GDK_KEY_KP_Enter ||
       event->key.keyval == GDK_KEY_ISO_Enter))
    enter = &event->key;
  guard.finish_input_method(enter);
  if (event) gdk_event_free(event);
#endif
}

void vesk_command_line_input::history_up() {
  // The secret typed in hidden mode is neither stored nor replaced by a history entry.
  if (hidden) return;
  if (!cursor_at_end()) {
    const wxString text = GetValue();
    long pos = GetInsertionPoint();
    long lf = -1;
    for (long i = std::min<long>(pos, static_cast<long>(text.length())) - 1; i >= 0; i--) {
      if (text[i] == '\n') {
        lf = i;
        break;
      }
    }
    SetInsertionPoint(lf >= 0 ? lf : 0);
    return;
  }
  const int count = history->get_count();
  if (history_position >= count - 1 || !history->get_entry(history_position) ||
      !history->get_entry(history_position + 1))
    return;
  if (history_position == 1 && !history->get_entry(1)) {
    if (debug_level > 1) debug_printf("Error in history_up(), entry 1 null?\n");
    return;
  }
  walk_to(history_position + 1);
}

void vesk_command_line_input::history_down() {
  if (hidden) return;
  if (!cursor_at_end()) {
    const wxString text = GetValue();
    const long pos = GetInsertionPoint();
    const long length = static_cast<long>(text.length());
    long target = GetLastPosition();
    for (long i = pos; i < length; i++) {
      if (text[i] == '\n') {
        target = i + 1;
        break;
      }
    }
    SetInsertionPoint(target);
    return;
  }
  if (history_position < 1) {
    Clear();
    return;
  }
  if (!history->get_entry(history_position)) return;
  walk_to(history_position - 1);
}

int vesk_command_line_input::keypad_code(int keycode) {
  switch (keycode) {
    case WXK_NUMPAD_HOME: return 1;
    case WXK_NUMPAD_UP: return 2;
    case WXK_NUMPAD_PAGEUP: return 3;
    case WXK_NUMPAD_LEFT: return 4;
    case WXK_NUMPAD_RIGHT: return 5;
    case WXK_NUMPAD_END: return 6;
    case WXK_NUMPAD_DOWN: return 7;
    case WXK_NUMPAD_PAGEDOWN: return 8;
    case WXK_NUMPAD_BEGIN:
    case WXK_CLEAR: return 9;
    case WXK_NUMPAD_SUBTRACT: return 10;
    case WXK_NUMPAD_ADD: return 11;
    default: return 0;
  }
}

void vesk_command_line_input::key_down_handler(wxKeyEvent &event) {
  // A modifier on its own is no key press: it may not make the next key a repeat, nor reach the
  // keypad or the bindings, where an unbound key leaves scroll lock (Shift released and pressed
  // again between two Shift+Page Up would undo the first). The native control still sees it.
  if (is_modifier_key(event)) {
    event.Skip();
    return;
  }
  // A key held back by a paste is for the side of the prompt it was typed on, and so is a paste
  // it starts. (A held key's repeats that an edge of the prompt stopped never come here: see
  // toolkit/keyboard/key_route.h.)
  const input_origin origin = vesk_keyboard_origin(this);
  const input_origin *outer = key_origin;
  key_origin = &origin;
  key_down(event, origin);
  key_origin = outer;
}

void vesk_command_line_input::key_down(wxKeyEvent &event, const input_origin &origin) {
  if (!side_in_line(origin.side)) {
    key_for_set_aside_line(origin, event);
    return;
  }
  // Typed after a secret went out, a key that stayed with the line is dropped with it when the
  // prompt ends: every such key is counted, whatever it is.
  if (!line_key(event) && hidden && secret_entered) keys_after_secret++;
}

int vesk_command_line_input::line_key(wxKeyEvent &event) {
  const int k = pressed_key_code(event);
  const int ctrl = ctrl_or_meta_down(event);
  const int shift = event.ShiftDown();
  const int repeating = key_is_down;
  key_is_down = 1;
  const int previous_keycode = last_keycode;
  const int previous_ctrl = last_key_ctrl;
  last_keycode = k;
  last_key_ctrl = ctrl;

  if (keypad_walking && !ctrl && !shift) {
    if (handle_keypad_key(keypad_code(k), repeating)) return 1;
  }
  // Tab means nothing here; the native control would move the keyboard focus out of the line
  // with it, and every key after it would be lost.
  if (k == WXK_TAB || k == WXK_NUMPAD_TAB) return 0;
  if (whole_line_selected()) {
    if (keep_entered_text && (k == WXK_HOME || k == WXK_LEFT || k == WXK_NUMPAD_HOME)) {
      SetSelection(0, 0);
      SetInsertionPoint(0);
      return 0;
    }
    if (k == WXK_UP && !ctrl) {
      if (!shift) {
        SetInsertionPointEnd();
        history_up();
        history_up();
      } else {
        history_up();
      }
      return 0;
    }
  }
  if (k == WXK_RETURN || k == WXK_NUMPAD_ENTER) {
    if (ctrl) {
      event.Skip();
      return 0;
    }
    const int secret = hidden;
    enter_pressed();
    // Held, the Enter of a secret repeats no further: its repeats would enter one empty secret
    // after another, and the line set aside once the prompt is over.
    if (secret) vesk_keyboard_key_spent(event);
    return 1;
  }
  if (k == WXK_UP && !ctrl) {
    history_up();
    return 0;
  }
  if (k == WXK_DOWN && !ctrl) {
    history_down();
    return 0;
  }
  if (ctrl && repeating && k == previous_keycode && previous_ctrl && k != WXK_BACK &&
      k != WXK_UP && k != WXK_PAGEUP && k != WXK_PAGEDOWN)
    return 0;
  const int alt = event.AltDown();
  if (handle_key(k, ctrl, alt, shift)) return 1;
  // While hidden, the keys that edit the secret are done here; any other key goes on only as far
  // as the guard's input method (GTKIMFilterKeypress), where one that types is taken, and the
  // guard stops the rest at the native control.
  if (hidden && edit_secret(k, ctrl, alt, shift)) return 0;
  // The native control's own paste key, whose binding the guard keeps from running while hidden.
  if (hidden && is_native_paste_key(k, ctrl, alt, shift)) {
    manual_clipboard_paste();
    return 0;
  }
  event.Skip();
  return 0;
}

int vesk_command_line_input::edit_secret(int k, int ctrl, int alt, int shift) {
  // A sequence under way in the input method takes the editing keys itself.
  if (guard.composing()) return 0;
  const long at = GetInsertionPoint();
  line_edit edit;
  if (!line_edit_of_key(guard.text(), at, at, k, ctrl, alt, shift, 1, &edit)) return 0;
  if (edit.erase_to > edit.erase_from) Remove(edit.erase_from, edit.erase_to);
  SetInsertionPoint(edit.cursor);
  return 1;
}

#ifdef __WXGTK3__
int vesk_command_line_input::GTKIMFilterKeypress(GdkEventKey *event) const {
  if (hidden) return const_cast<vesk_hidden_text_guard &>(guard).filter_key(event);
  return wxTextCtrl::GTKIMFilterKeypress(event);
}
#endif

void vesk_command_line_input::key_up_handler(wxKeyEvent &event) {
  key_is_down = 0;
  event.Skip();
}

void vesk_command_line_input::wheel_handler(wxMouseEvent &event) {
  const int rotation = event.GetWheelRotation();
  if (rotation == 0) {
    event.Skip();
    return;
  }
  const int old_total = wheel_total;
  wheel_total += rotation;
  const int d = std::max(event.GetWheelDelta(), 1);
  if (handle_mouse_wheel(old_total / d - wheel_total / d, wheel_total % d, wheel_total)) return;
  event.Skip();
}
