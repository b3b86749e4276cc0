#include "toolkit/keyboard/pressed_key.h"

#include <wx/utils.h>

#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include <cctype>

namespace {

// X key codes (the physical keys) run from 8 to 255.
constexpr unsigned kFirstHardwareKey = 8;
constexpr unsigned kLastHardwareKey = 255;

int printable(unsigned long code) { return code > ' ' && code <= '~'; }

}  // namespace

int pressed_key_code(const wxKeyEvent &event) {
  const int code = event.GetKeyCode();
  if (!printable(static_cast<unsigned long>(code))) return code;
  // The GUI library finds the unshifted symbol by looking the shifted one up in the keyboard
  // map, and takes the first key that carries it. Common X keymaps put the parentheses
  // unshifted on extra keys too, so Shift+9 would be reported as '(' (the extra key's symbol).
  // Asking the map about the key that was actually pressed has no such ambiguity.
  const wxDisplayInfo display = wxGetDisplayInfo();
  if (display.type != wxDisplayX11 || !display.dpy) return code;
  const unsigned hardware = event.GetRawKeyFlags();
  if (hardware < kFirstHardwareKey || hardware > kLastHardwareKey) return code;
  const KeySym unshifted = XkbKeycodeToKeysym(static_cast<Display *>(display.dpy),
                                              static_cast<KeyCode>(hardware), 0, 0);
  if (!printable(unshifted)) return code;
  return toupper(static_cast<int>(unshifted));
}

int is_modifier_keycode(int keycode) {
  switch (keycode) {
    case WXK_SHIFT:
    case WXK_CONTROL:  // also the raw control and command codes, the same code here
    case WXK_ALT:
    case WXK_WINDOWS_LEFT:
    case WXK_WINDOWS_RIGHT:
    case WXK_CAPITAL:
    case WXK_NUMLOCK:
    case WXK_SCROLL:
      return 1;
    default:
      return 0;
  }
}

int is_modifier_key(const wxKeyEvent &event) {
  const int code = event.GetKeyCode();
  if (is_modifier_keycode(code)) return 1;
  // The GUI library has no code for AltGr and its kin; under GTK the raw code is the keyboard
  // symbol (GTK's key values are X's), which the X headers classify.
  if (code != WXK_NONE || event.GetUnicodeKey() != WXK_NONE) return 0;
  const KeySym symbol = event.GetRawKeyCode();
  return symbol != NoSymbol && IsModifierKey(symbol);
}
