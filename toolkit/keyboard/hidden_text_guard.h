// The guard of a native multi-line text control for the time its text is hidden (a password at
// the command line). Nothing of the toolkit's own is let in to the secret: deny by default, so a
// binding, menu or reader that the toolkit adds later finds nothing either.
// - The native view never holds the secret: what is put into the control while the guard is on
//   (typed, pasted, written by the program) is kept here, and the view holds as many
//   placeholders instead. Whatever reads the view (accessibility tools, a selection, a drag, its
//   menu, the input method's surrounding text) finds only those. So the control may never write
//   its view's text anew while on (read back, it is placeholders, and written again it would be
//   taken as typed): its owner restyles the text where it stands.
// - Accessibility tools are told the view is a password field (role "password text"), and the
//   view's input purpose is the password's.
// - No key that reaches the view runs any of its own bindings (select-all, the menu keys, the
//   emoji keys, selecting movements, ...): the control's owner handles the keys that edit and
//   enter the line, and typing goes through an input method of the guard's own (filter_key: dead
//   keys, compose sequences, Control+Shift+U), whose pending sequence is never drawn and is
//   dropped when the guard goes off. Every other key that the owner passes on stops at the view.
// - No mouse button press reaches the view (no selecting, no drag, no context menu), nor does
//   the keyboard's menu request; a context menu still open when the guard goes on is closed. The
//   view takes no drop, by mouse or touch: a text dragged from another program would go into the
//   secret around the rules of a paste.
// - Accessibility tools' copy and cut (AT-SPI EditableText copyText and cutText) do nothing: they
//   would put the placeholders on the clipboard in place of another program's text, and a cut
//   would take characters out of the secret.
// - No selection can arise in the view (it would take the X primary selection from its owner):
//   one made by any means is undone before the view claims the selection.
// - The view's own input method has any pending sequence dropped at both ends.
// On or off, the view never opens the emoji chooser: the line holds plain ASCII.
//
// Threads: GUI thread only.
#pragma once

#include <wx/string.h>
#include <wx/textctrl.h>

typedef struct _GdkEventKey GdkEventKey;

class vesk_hidden_text_guard {
 public:
  // Attaches to the control's native text view (with the GTK 3 port; elsewhere only the text
  // is kept apart). The control outlives the guard.
  explicit vesk_hidden_text_guard(wxTextCtrl *control);
  ~vesk_hidden_text_guard();
  vesk_hidden_text_guard(const vesk_hidden_text_guard &) = delete;
  vesk_hidden_text_guard &operator=(const vesk_hidden_text_guard &) = delete;

  // Drops any sequence the view's own input method has pending (call it before the line that
  // sequence belongs to is set aside).
  void reset_input_method();
  // On. The control is empty when it is called.
  void begin();
  // Off: the text kept is forgotten, the guard's input method with its pending sequence too. The
  // control is emptied before it is called.
  void end();
  int is_on() const { return on; }
  // What the control holds: while on, the text put into it as it was put there; else its value.
  wxString text() const;
  // While on, whether the guard's input method has a sequence pending: the keys that edit the
  // line belong to it then.
  int composing() const;
  // Before a line is entered: a sequence pending in the input method in use (the guard's own
  // while on, the view's otherwise) is finished as the input method finishes it when a key that
  // cannot compose follows (a dead key commits its accent, Control+Shift+U its character): it is
  // given enter, the key press that enters the line (null: none). Whatever it still has pending
  // then is dropped. Nothing pending is carried into the next line.
  void finish_input_method(GdkEventKey *enter);

#ifdef __WXGTK3__
  // While on, the key press (or release) goes to the guard's input method: 1 when it took it
  // (typed a character or goes on with a sequence). The view's own input method never sees it.
  int filter_key(GdkEventKey *event);
#endif

 private:
  wxTextCtrl *control;
  int on = 0;
  // The text put into the control while on.
  wxString secret;
  // The native view's side, while attached (with the GTK 3 port).
  struct native_view;
  friend struct native_view;
  native_view *native = nullptr;
};
