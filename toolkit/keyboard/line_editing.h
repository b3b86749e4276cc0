// The one set of rules by which the keys that edit a line of text move its cursor and erase,
// wherever the command line edits text itself rather than through its native view: the secret at
// a hidden prompt, and the line a prompt has set aside when a key held back for it comes. They
// follow the native view's own editing of a shown line:
// - Backspace and Delete erase the selection, or else the character before or after the cursor;
// - Left and Right end a selection at its start or its end, or else move by a character;
// - Home and End go to the start and the end of the text line the cursor is in;
// - with Control, Backspace and Left go back over the blanks and then the word before the
//   cursor, Delete and Right forward over those after it (Backspace and Delete erase what they
//   go over);
// and the keypad's keys of the same names do the same. With Alt no key edits here, nor does a
// movement with Shift, which selects in the native view, nor Delete with Shift, which cuts there
// (and at a hidden prompt does nothing: nothing is selected or cut from a secret).
//
// A secret tells nothing of its structure (the cursor's place, which accessibility tools read,
// would give its words away): in it Home and End go to the ends of the whole text, and with
// Control the word keys go to either end, as a password field's do.
//
// Threads: any.
#pragma once

#include <wx/string.h>

// What an editing key does: the text from erase_from to erase_to (none when they are equal) is
// erased, then the cursor is at cursor (in the text after the erasure), nothing selected.
struct line_edit {
  long erase_from = 0;
  long erase_to = 0;
  long cursor = 0;
};

// The edit that a key (a wxWidgets key code, with its modifiers: Control or Meta counted as one)
// makes to text whose selection runs from one end to the other (the cursor at both when nothing
// is selected); secret: the text is a hidden prompt's. 1 with the edit in out, or 0 for a key
// that does not edit.
int line_edit_of_key(const wxString &text, long from, long to, int keycode, int ctrl_or_meta,
                     int alt, int shift, int secret, line_edit *out);
