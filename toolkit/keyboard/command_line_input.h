// The command line: a borderless multi-line native text control in which the player types.
// On top of native editing it keeps named histories (walked with Up and Down), converts an
// entered line to plain ASCII and hands it to handle_command_entered, pastes plain text only,
// and has a hidden mode for passwords. A middle click pastes the primary selection as plain text
// too. A paste or an entered line cut to fit its buffer is reported through handle_text_cut.
// Text the program puts back for the player (put_back) never replaces what the player typed, and
// is kept, marked as put back, until it is entered or emptied: a walk through the history, a
// switch of histories or a hidden prompt never loses it nor its mark (see put_back).
//
// A hidden prompt starts an empty line of its own: whatever the line held (typed text, an entry
// walked to, a selection, text put back) is set aside, and comes back as it was, selection and
// cursor included, when the text shows again. What is typed while hidden never shows nor stays:
// it is drawn in the background colour (also after every restyle), never enters a history, Up
// and Down neither store nor restore it, the control's own copy and cut are refused, and when the
// text shows again it is emptied first, so a secret left without Enter is never revealed (keys
// typed after a secret was entered, while the game checks it, are told by their number alone:
// handle_keys_dropped). While hidden the line takes what types, edits, pastes and enters a line,
// and nothing else (see toolkit/keyboard/hidden_text_guard.h): every key still reaches the hooks
// first (Shift+Page Up scrolls, Control+C interrupts); then the editing keys edit the secret here
// (toolkit/keyboard/line_editing.h), Shift+Insert pastes into it, a key that types goes to the
// guard's input method, and no other key, no mouse button and no menu reaches the native control.
// Neither the native control nor anything that reads it (accessibility tools, the selections)
// ever holds the secret.
//
// A paste belongs to the side of the prompt it began on, and so does each key and click held
// back while a paste waits for the selection's owner (see toolkit/keyboard/held_presses.h): begun
// while the text shows, the paste goes into that line where its cursor or selection was, also
// when a hidden prompt has set the line aside meanwhile (it comes back with the line); begun
// while hidden, it joins that prompt's secret if the prompt still stands when the text comes,
// and is dropped unseen (handle_input_dropped) otherwise, also when another prompt stands by
// then. A held key typed for the line set aside by a prompt that came meanwhile edits that line
// by the same rules as the secret's (toolkit/keyboard/line_editing.h), types or pastes there;
// Enter starts a new line there before the next text typed, and enters nothing, and every other
// key is dropped; both are told. Held keys typed for a prompt that is over are dropped and told.
//
// Where each key was typed is the keyboard's to say (toolkit/keyboard/typed_origin.h): a
// prompt's coming and its going are edges of the line's window, and a key held down repeats only
// on the side of them where it went down; held across one, its repeats stop until it is pressed
// again (repeats that a paste held back count where they were typed); held after the Enter of a
// secret, Enter repeats no further.
//
// A drop is taken as a paste is (plain ASCII, the paste's size and its telling of a cut), where it
// is dropped; while hidden the line takes no drop at all (the guard refuses it).
//
// Tab, with or without modifiers, does nothing: it neither inserts a tab nor takes the keyboard
// focus out of the line, so the keys typed after it are not lost.
//
// handle_key gets the code of the physical key: with Shift held a punctuation or digit key
// keeps its unshifted code (toolkit/keyboard/pressed_key.h). A modifier key pressed on its own
// (Shift, Control, Alt, AltGr, the lock keys) is no key press: no hook sees it and it is not the
// press that a held key repeats; it goes straight on to the native control.
//
// Threads: GUI thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <wx/textctrl.h>

#include "foundation/named_colours.h"
#include "toolkit/clipboard.h"
#include "toolkit/keyboard/command_history.h"
#include "toolkit/keyboard/held_presses.h"
#include "toolkit/keyboard/hidden_text_guard.h"

class vesk_font;
typedef struct _GtkWidget GtkWidget;
typedef struct _GdkDragContext GdkDragContext;
typedef struct _GtkSelectionData GtkSelectionData;

class vesk_command_line_input : public wxTextCtrl {
 public:
  // The longest entered line converted (bytes with the NUL).
  static constexpr int ENTER_BUFFER_BYTES = 100000;
  // Lines of this length or more are submitted but not kept in the history.
  static constexpr int HISTORY_LINE_LIMIT = 10000;

  vesk_command_line_input(wxWindow *parent, wxWindowID id, const wxString &name,
                          int history_size);
  ~vesk_command_line_input() override;

  // What handle_text_cut reports was cut.
  enum text_cut_source {
    // A paste: the clipboard's text was longer than its buffer holds (VESK_CLIPBOARD_BYTES - 1
    // characters); only its beginning was inserted.
    TEXT_CUT_PASTE = 1,
    // An entered line: longer than ENTER_BUFFER_BYTES - 1 characters; only its beginning went
    // to handle_command_entered.
    TEXT_CUT_ENTER = 2,
  };

  // What handle_input_dropped reports.
  enum dropped_input {
    // A paste begun at a hidden prompt came after the prompt was over: its text was dropped.
    DROPPED_PASTE = 1,
    // Keys typed at a hidden prompt came after the prompt was over, and were dropped.
    DROPPED_PROMPT_KEYS = 2,
    // Keys typed before a hidden prompt came while it stood: what they typed is in the line set
    // aside, but Enter entered nothing and the other keys that act were dropped.
    HELD_FROM_PROMPT = 3,
  };

  // Hooks for the client's editor; defaults do nothing and return 0.
  virtual int handle_mouse_wheel(int lines, int remainder, int total) { return 0; }
  virtual void handle_command_entered(const char *line) {}
  virtual int handle_keypad_key(int keypad_code, int repeating) { return 0; }
  virtual int handle_key(int keycode, int ctrl_or_meta, int alt, int shift) { return 0; }
  // A text was cut to fit a buffer and its rest is lost; kept is the number of characters kept.
  // Called after the kept part was inserted (a paste) or handed to handle_command_entered.
  virtual void handle_text_cut(int source, int kept) {}
  // A paste found nothing it could take; reason says why (a selection without text, ...).
  virtual void handle_nothing_pasted(const char *reason) {}
  // Input that came on the wrong side of a hidden prompt was dropped (dropped_input says which);
  // told once for the keys of one paste's wait.
  virtual void handle_input_dropped(int what) {}
  // Keys typed at a prompt after its secret was entered, while the game had not answered, were
  // dropped unseen when the text showed again; count is how many key presses.
  virtual void handle_keys_dropped(int count) {}

  vesk_command_history *get_history() { return history; }
  // Null means "default"; created when missing.
  vesk_command_history *find_history(const char *name) { return histories.find_history(name); }
  void select_history(const char *name);
  void add_to_history(const wxString &text);
  void add_to_history_unless_hidden(const wxString &text);
  int get_history_position() const { return history_position; }

  // The line is set aside and emptied for the hidden text (nothing more when already hidden).
  void hide_text();
  // What was typed hidden and not entered is emptied, then the line set aside comes back (nothing
  // more when not hidden).
  void show_text();
  int is_text_shown() const { return !hidden; }
  // The number of the prompt that stands (each prompt has one of its own), or 0 while the text
  // shows.
  int prompt_number() const { return hidden ? prompt : 0; }
  // The line's text as the player put it there: while hidden the secret, which the native
  // control never holds (it holds as many placeholders).
  wxString line_text() const { return guard.text(); }
  int is_empty() const;
  void set_font(vesk_font *font);
  void manual_clipboard_paste();
  // The line becomes text, the cursor at its end.
  void show_entry(const wxString &text);
  // Puts text back into the line for the player to enter later. While handle_command_entered
  // runs, the first text put back takes the place of the entered text; otherwise what the line
  // holds stays and text follows it on a line of its own, the cursor staying where it was. A walk
  // through the history ends first, back at the text being edited. From then on the line holds
  // kept text until it is entered or emptied:
  // - walking the history away and back keeps the mark with the text being edited, and entering
  //   an entry walked to brings the kept text back into the line afterwards;
  // - a switch of histories while the kept text waits in the text being edited takes effect only
  //   once the walk is back at it (or a line is entered), so it is never left behind;
  // - while the text is hidden (and when text is put back then) it is set aside, out of the line,
  //   so that it is never part of what is typed there; show_text brings it back, still kept.
  // Each line of text (cut at CR LF, CR or LF, as plain ASCII) is remembered as one of the kept
  // lines (see entered_kept_line) for as long as the mark lasts. Text put back while a line typed
  // hidden is being handled is typed text of the secret's: it is never shown, and the result is
  // 0; otherwise 1.
  int put_back(const wxString &text);
  // The same, with only the lines listed (each one of text's lines) remembered as kept lines.
  int put_back(const wxString &text, const std::vector<std::string> &kept_lines);
  // While handle_command_entered runs: 1 when the entered text held put-back text.
  int entered_put_back() const { return kept.entered; }
  // While handle_command_entered runs: the entered text as the player typed it, before it was
  // read into plain ASCII (empty for hidden text). A path the player typed is taken from here,
  // as its bytes.
  const wxString &entered_text() const { return entered_text_; }
  // While handle_command_entered runs for a text that held put-back text: 1 when line (plain
  // ASCII, without its line end) is one of its kept lines, as opposed to a line the player added
  // or changed. Each kept line answers 1 once.
  int entered_kept_line(const char *line);
  void set_text_colors(const vesk_rgb &text, const vesk_rgb &background);
  void set_text_color(const vesk_rgb &text);
  void set_background_color(const vesk_rgb &background);

  // When 1, Enter leaves the entered text in the line, all selected.
  int keep_entered_text = 0;
  // When 1, keypad keys go to handle_keypad_key.
  int keypad_walking = 0;

  void set_keep_entered_text(int value) { keep_entered_text = value; }
  int get_keep_entered_text() const { return keep_entered_text; }
  void set_keypad_walking(int value) { keypad_walking = value; }
  int get_keypad_walking() const { return keypad_walking; }

  // The steps behind the keys, for the client's editor and for tests.
  void enter_pressed();
  void history_up();
  void history_down();
  // The keypad code of a key (1..11), 0 for other keys.
  static int keypad_code(int keycode);

  // The native control takes the font that GTK can read at every size (see
  // toolkit/native_control_font.h); the text itself is drawn in set_font's exact font. No
  // restyle (font, colours, size) writes the text anew: what the line holds, hidden or shown,
  // its cursor, selection and kept text stay as they were.
  bool SetFont(const wxFont &font) override;

  // The native control's copy and cut are refused while hidden.
  bool CanCopy() const override;
  bool CanCut() const override;
  void Copy() override;
  void Cut() override;

 protected:
  // The native control's scroll bars are offered only where they fit: see the source.
  void DoSetSize(int x, int y, int width, int height, int size_flags) override;
#ifdef __WXGTK3__
  // While hidden, a key that the hooks left goes to the guard's input method, never the native
  // control's.
  int GTKIMFilterKeypress(GdkEventKey *event) const override;
#endif

 private:
  void apply_style();
  void fit_scroll_bars();
  void key_down_handler(wxKeyEvent &event);
  void key_up_handler(wxKeyEvent &event);
  void wheel_handler(wxMouseEvent &event);
  void paste_event(wxClipboardTextEvent &event);
  void copy_event(wxClipboardTextEvent &event);
  int whole_line_selected() const;
  // A key press that is not a modifier alone, typed on the side of origin.
  void key_down(wxKeyEvent &event, const input_origin &origin);
  // A key press typed for the line that shows (or the secret of the prompt that stands): 1 when
  // it acted beyond the line (a hook took it, it entered the line, the keypad walked or said why
  // not), 0 when it stayed with the line (typed, edited, moved, walked the history, or did
  // nothing at all), which a prompt's end then drops with the secret.
  int line_key(wxKeyEvent &event);
  // A sequence pending in the input method is finished by the Enter being handled, or dropped
  // (see vesk_hidden_text_guard::finish_input_method).
  void finish_input_method();
  // While hidden: the key edits the secret (1), or is not one that edits (0).
  int edit_secret(int keycode, int ctrl, int alt, int shift);
  int cursor_at_end() const;
  // The line is the history entry at index, or the text being edited at 1.
  void walk_to(int index);
  // Ends a walk through the history: the line shows the text being edited again.
  void return_from_walk();
  void switch_history(vesk_command_history *next);
  // put_back with the kept lines it adds: those of text, or the ones given.
  int put_back_lines(const wxString &text, const std::vector<std::string> *lines);
  // The side that input typed now is for: the line that shows, or the secret of the prompt.
  prompt_side current_side() const { return prompt_side{hidden ? prompt : 0}; }
  // Whether the line of side is the one in the control, or a secret whose prompt is over.
  int side_in_line(prompt_side side) const { return side == current_side(); }
  int side_over(prompt_side side) const { return side.prompt != 0 && side != current_side(); }
  void paste_for(const input_origin &origin);
  // Text dropped on the view, by another program or widget (see the header's opening).
  void take_drop(GtkWidget *view, GdkDragContext *context, int x, int y, GtkSelectionData *data,
                 unsigned time);
  // A key typed for the line that a prompt has set aside since (see the header's opening).
  void key_for_set_aside_line(const input_origin &origin, const wxKeyEvent &event);
  // Text typed at the cursor of the line set aside, replacing its selection.
  void type_set_aside(const wxString &text);
  // Tells what (a dropped_input) once for the keys held back by one paste.
  void tell_dropped(int what, int paste);
  // A line the player has emptied holds nothing put back any more.
  void text_changed(wxCommandEvent &event);

  vesk_command_history_set histories;
  vesk_command_history *history = nullptr;
  int history_position = 1;
  int hidden = 0;
  int key_is_down = 0;
  int last_key_ctrl = 0;
  int last_keycode = 0;
  int wheel_total = 0;
  vesk_font *font = nullptr;
  wxColour text_color{255, 255, 255};
  wxColour background_color{0, 0, 0};
  // Where the text put back is.
  enum kept_place {
    KEPT_NOWHERE,
    // The line holds it, with whatever the player added: all of the line is kept.
    KEPT_IN_LINE,
    // A history entry is shown: the text being edited (entry 1 of the history) holds it.
    KEPT_IN_EDITED_ENTRY,
    // The text is hidden: the line holding it is set aside (hidden_prompt::line).
    KEPT_SET_ASIDE,
  };
  // The text put back, as one piece of state.
  struct kept_lines {
    kept_place place = KEPT_NOWHERE;
    // Each line put back, as plain ASCII, while the mark lasts.
    std::vector<std::string> lines;
    // The history selected while the text waits in the text being edited (null: none).
    vesk_command_history *history_after_walk = nullptr;
    // While handle_command_entered runs: the entered text held it, and its lines not yet
    // answered by entered_kept_line.
    int entered = 0;
    std::vector<std::string> entered_lines;
  };
  kept_lines kept;
  // The line as a hidden prompt found it, while hidden.
  struct hidden_prompt {
    wxString line;
    // The selection, or the cursor at both ends.
    long from = 0;
    long to = 0;
    // Text put back while hidden, and its kept lines: it follows the line once the line is back.
    wxString put_back;
    std::vector<std::string> put_back_kept;
    // Enter was typed for the line: the next text typed there starts a line of its own.
    int line_break_due = 0;
  };
  hidden_prompt aside;
  // Keeps the secret out of the native control while hidden.
  vesk_hidden_text_guard guard{this};
  // The number of the prompt that stands, while hidden (its window's edges when it came: see
  // vesk_keyboard_prompt_edge).
  int prompt = 0;
  // At the prompt that stands: a secret has been entered, and the key presses that reached the
  // line since the last one (see handle_keys_dropped).
  int secret_entered = 0;
  int keys_after_secret = 0;
  // While a key press is handled, where it was typed (a paste it starts is for that side); and
  // the dropped_input told for the presses of the paste told_paste (bits).
  const input_origin *key_origin = nullptr;
  int told_paste = 0;
  int told_dropped = 0;
  // While handle_command_entered runs; whether text was put back in the entered text's place;
  // and whether the entered text was typed hidden.
  int entering = 0;
  int entered_replaced = 0;
  wxString entered_text_;
  int entered_hidden = 0;

  wxDECLARE_EVENT_TABLE();
};
