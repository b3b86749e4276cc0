/*
 * Turns keys, wheel steps and entered lines of the command line into calls on the main window. Key
 * presses come in through handle_key, which tries function keys, then Ctrl combinations, then a
 * few plain scrolling keys; a result of 1 means the key was used up, 0 that it was not. Scrolling
 * back locks the main display, and sending a command or typing usually lets it follow new text
 * again. The remaining hooks word a message about lost or held input and print it in the main
 * display.
 */
#include "client/main_window/command_line_editor.h"

#include <cstdio>

#include "client/main_window/main_window.h"
#include "client/settings/wendle_config.h"
#include "toolkit/clipboard.h"
#include "toolkit/keyboard/pressed_key.h"

namespace {

constexpr int kWheelLines = 3;
constexpr int kShiftScrollLines = 2;

// Any nonzero value counts as on, so a setting of 2 goes to 0, not to 1.
void toggle_setting(int (*get)(), void (*set)(int)) { set(get() ? 0 : 1); }

// While logged in, F1 to F12 send their text without echo.
int send_fkey(int keycode, int ctrl, int alt, int shift) {
  char text[8];
  // Returning 0 while not logged in lets handle_key go on as for an unused key.
  if (!main_window || main_window->login_state != LOGIN_STATE_LOGGED_IN) return 0;
  if (!fkey_text(keycode, ctrl, alt, shift, text)) return 0;
  main_window->process_command(text, 0);
  main_window->unlock_main_scroll();
  return 1;
}

}  // namespace

// The null in slot 0 lets the code index the table directly: 1 is "northwest", 10 "down" and 11
// "up". Codes outside 1 to 11 give null, which handle_keypad_key takes as not its key.
const char *keypad_direction(int keypad_code) {
  static const char *const commands[] = {nullptr,      "northwest", "north",     "northeast",
                                         "west",       "east",      "southwest", "south",
                                         "southeast",  "scan -wendle", "down",   "up"};
  if (keypad_code < 1 || keypad_code > 11) return nullptr;
  return commands[keypad_code];
}

int fkey_text(int keycode, int ctrl_or_meta, int alt, int shift, char *out) {
  if (keycode < WXK_F1 || keycode > WXK_F12) return 0;
  // Only one prefix is used, Ctrl before Shift before Alt: Ctrl+Shift+F5 gives "cf05". The longest
  // text is four characters plus the terminator.
  const char *prefix = ctrl_or_meta ? "c" : shift ? "s" : alt ? "a" : "";
  snprintf(out, 8, "%sf%02d", prefix, keycode - WXK_F1 + 1);
  return 1;
}

wendle_command_line_editor::wendle_command_line_editor(wxWindow *parent, wxWindowID id,
                                                       const wxString &name, int history_size)
    : vesk_command_line_input(parent, id, name, history_size) {}

wendle_command_line_editor::~wendle_command_line_editor() = default;

// Only the sign of lines counts: negative scrolls up, positive down, by kWheelLines each time. The
// lock comes before the scrolling; a zero step leaves the lock alone and returns 0.
int wendle_command_line_editor::handle_mouse_wheel(int lines, int, int) {
  if (!main_window || lines == 0) return 0;
  main_window->lock_main_scroll();
  if (lines < 0)
    main_window->scroll_main_up(kWheelLines);
  else
    main_window->scroll_main_down(kWheelLines);
  return 1;
}

void wendle_command_line_editor::handle_command_entered(const char *line) {
  if (!main_window) return;
  // Following resumes before the command runs, so its echo and whatever it prints appear in view.
  // The 1 asks for the echo that function keys go without.
  if (!main_window->is_main_display_following()) main_window->unlock_main_scroll();
  main_window->process_command(line, 1);
}

void wendle_command_line_editor::handle_text_cut(int source, int kept) {
  if (!main_window) return;
  char text[160];
  // Every source other than a paste is worded as an entered line.
  if (source == TEXT_CUT_PASTE)
    snprintf(text, sizeof text,
             "The pasted text was too long: only its first %d characters were pasted.", kept);
  else
    snprintf(text, sizeof text,
             "The entered text was too long: only its first %d characters were used.", kept);
  main_window->print_main_message(text);
}

void wendle_command_line_editor::handle_nothing_pasted(const char *reason) {
  if (!main_window) return;
  char text[200];
  // A reason too long for the buffer is cut by snprintf, not written past its end.
  snprintf(text, sizeof text, "Nothing was pasted: %s.", reason);
  main_window->print_main_message(text);
}

void wendle_command_line_editor::handle_input_dropped(int what) {
  if (!main_window) return;
  switch (what) {
    case DROPPED_PASTE:
      main_window->print_main_message(
          "The pasted text was dropped: the password prompt it was pasted at is over.");
      break;
    case DROPPED_PROMPT_KEYS:
      main_window->print_main_message(
          "Keys typed at the password prompt were dropped: the prompt is over.");
      break;
    case HELD_FROM_PROMPT:
      main_window->print_main_message(
          "Keys typed before the password prompt were kept from it: their text is back in the "
          "command line after it, not entered.");
      break;
    default:
      break;
  }
}

void wendle_command_line_editor::handle_keys_dropped(int count) {
  if (!main_window) return;
  char text[160];
  if (count == 1)
    snprintf(text, sizeof text, "1 key typed while the password was being checked was dropped.");
  else
    snprintf(text, sizeof text,
             "%d keys typed while the password was being checked were dropped.", count);
  main_window->print_main_message(text);
}

// An auto-repeated key is used up without walking, so holding a key down takes one step. The view
// returns to the newest text only when walk reports success; otherwise a scrolled-back player
// stays in place.
int wendle_command_line_editor::handle_keypad_key(int keypad_code, int repeating) {
  const char *command = keypad_direction(keypad_code);
  if (!command) return 0;
  if (repeating || !main_window) return 1;
  if (main_window->walk(command) && !main_window->is_main_display_following())
    main_window->unlock_main_scroll();
  return 1;
}

// Each press does only the first step that applies: with both displays scrolled back, the first
// press frees the main display, the second the channel window, and the third clears the line and
// both selections. There is no null check here; handle_key has tested main_window before any path
// leads to this.
void wendle_command_line_editor::escape_key() {
  if (!main_window->is_main_display_following()) {
    main_window->unlock_main_scroll();
  } else if (!main_window->is_channel_following()) {
    main_window->set_channel_following(1);
  } else {
    Clear();
    main_window->clear_main_selection();
    main_window->clear_channel_selection();
  }
}

// The interrupt goes to the game only when the line is empty and the main display has no
// selection. A line with text is copied and kept, or left untouched when it is hidden; with an
// empty line, an existing selection is cleared first, so interrupting then takes a second press.
void wendle_command_line_editor::control_c() {
  if (!is_empty()) {
    // A password being typed is never copied.
    if (!is_text_shown()) return;
    // Copy the whole line; the cursor stays where it was.
    long cursor = GetInsertionPoint();
    set_clipboard_data(GetValue());
    SetSelection(cursor, cursor);
    SetInsertionPoint(cursor);
    return;
  }
  Clear();
  if (main_window->main_display_has_selection())
    main_window->clear_main_selection();
  else
    main_window->send_ctrl_c();
}

// Uses main_window without a test, relying on handle_key's check. Shift selects the second action
// of a key where there is one and is otherwise ignored.
int wendle_command_line_editor::handle_control_key(int keycode, int shift) {
  vesk_mw *mw = main_window;
  switch (keycode) {
    case '+': case '=': case WXK_NUMPAD_ADD:
      if (shift) channel_height_bigger(); else mw->font_bigger();
      return 1;
    case '-': case '_': case WXK_NUMPAD_SUBTRACT:
      if (shift) channel_height_smaller(); else mw->font_smaller();
      return 1;
    case 'P':
      toggle_setting(WendleConfig::GetHpbarEnable, WendleConfig::SetHpbarEnable);
      return 1;
    case 'C':
      control_c();
      return 1;
    // Unlike Ctrl+C, this sends the interrupt whatever the line holds, and discards the typed
    // text.
    case 'D':
      Clear();
      mw->send_ctrl_c();
      return 1;
    case '\\':
      Clear();
      mw->send_ctrl_z();
      return 1;
    case 'K':
      Clear();
      return 1;
    case 'M':
      mw->toggle_automap_now();
      return 1;
    // Takes the first two steps of Escape but never its third, so typed text and selections
    // survive.
    case 'Q':
      if (!mw->is_main_display_following())
        mw->unlock_main_scroll();
      else if (!mw->is_channel_following())
        mw->set_channel_following(1);
      return 1;
    case 'S': case 'Z':
      mw->lock_main_scroll();
      return 1;
    case 'V':
      manual_clipboard_paste();
      return 1;
    case '[':
      if (shift) input_height_smaller(); else mw->automap_smaller_now();
      return 1;
    case ']':
      if (shift) input_height_bigger(); else mw->automap_bigger_now();
      return 1;
    case WXK_UP: case WXK_PAGEUP:
      mw->lock_main_scroll();
      if (shift) mw->scroll_main_up(kShiftScrollLines); else mw->page_main_up();
      return 1;
    case WXK_DOWN: case WXK_PAGEDOWN:
      if (shift) {
        mw->lock_main_scroll();
        mw->scroll_main_down(kShiftScrollLines);
      } else {
        // Ctrl+Page Down leaves the lock as it is, like plain Page Down; Ctrl+Down takes it.
        if (keycode == WXK_DOWN) mw->lock_main_scroll();
        mw->page_main_down();
      }
      return 1;
    case WXK_ESCAPE:
      escape_key();
      return 1;
    default:
      break;
  }
  if (keycode >= '0' && keycode <= '9') {
    // Digit 0 stands for 10, so popup windows 1 to 10 fit on the digit keys.
    int n = keycode == '0' ? 10 : keycode - '0';
    if (!shift) {
      mw->toggle_popup_window(n);
      return 1;
    }
    if (n == 1) {
      mw->toggle_automap_now();
    } else if (n == 2) {
      // 0 becomes vertical (1); vertical and horizontal both go off.
      WendleConfig::SetGroupStatusDisplay(WendleConfig::GetGroupStatusDisplay() ? 0 : 1);
    } else {
      struct toggle {
        int (*get)();
        void (*set)(int);
      };
      // Indexed by the digit itself, so Ctrl+Shift+7 toggles the function-key buttons. Slots 1 and
      // 2 are empty because they are handled above; 6 and 10 have no setting, and their keys are
      // used up without effect.
      static const toggle toggles[11] = {
          {}, {}, {}, {WendleConfig::GetHpbarEnable, WendleConfig::SetHpbarEnable},
          {WendleConfig::GetEnemyHpbarEnable, WendleConfig::SetEnemyHpbarEnable},
          {WendleConfig::GetExpDisplay, WendleConfig::SetExpDisplay}, {},
          {WendleConfig::GetFkeyButtonDisplay, WendleConfig::SetFkeyButtonDisplay},
          {WendleConfig::GetPopupDisplay, WendleConfig::SetPopupDisplay},
          {WendleConfig::GetMwScrollbarEnable, WendleConfig::SetMwScrollbarEnable}, {}};
      if (toggles[n].get) toggle_setting(toggles[n].get, toggles[n].set);
    }
    return 1;
  }
  return 0;
}

int wendle_command_line_editor::handle_key(int keycode, int ctrl_or_meta, int alt, int shift) {
  // A modifier on its own is not a key the player pressed to type: it may not leave scroll lock,
  // or Shift+Page Up pressed again would first jump back to the newest line.
  if (!main_window || is_modifier_keycode(keycode)) return 0;
  // Tested before Ctrl, so that Ctrl+F5 sends "cf05" instead of reaching handle_control_key.
  if (keycode >= WXK_F1 && keycode <= WXK_F12) {
    if (send_fkey(keycode, ctrl_or_meta, alt, shift)) return 1;
  } else if (ctrl_or_meta) {
    if (handle_control_key(keycode, shift)) return 1;
  } else {
    switch (keycode) {
      case WXK_ESCAPE:
        escape_key();
        return 1;
      case WXK_PAGEUP:
        main_window->lock_main_scroll();
        main_window->page_main_up();
        return 1;
      case WXK_PAGEDOWN:
        main_window->page_main_down();
        return 1;
      default:
        break;
    }
  }
  // Reached by every key not used above, including function keys before login and unknown Ctrl
  // combinations. Unless locking scrollback is set, such a key brings back the newest text; the
  // result is 0 either way.
  if (!main_window->is_main_display_following() && !WendleConfig::GetLockingScrollbackEnable())
    main_window->unlock_main_scroll();
  return 0;
}
