// The text of an X selection as the client takes it. A selection offers its text in one or more
// forms: UTF8_STRING holds UTF-8, STRING holds Latin-1 (ISO 8859-1, whatever the locale). Either
// is turned into the client's ASCII exactly as typed text is (see wx_string_ascii.h), so a
// pasted character comes out as it does when it is typed.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>

enum selection_text_form {
  SELECTION_TEXT_UTF8 = 1,
  SELECTION_TEXT_LATIN1 = 2,
};

// Converts length bytes of a selection in the given form into a char array of size bytes (at
// most size - 1 characters and a NUL); the number of characters written. A NUL byte is a control
// character like the others and is dropped, not taken for the end of the text. A non-null cut is
// set to 1 when the converted text did not fit whole, else 0.
int selection_text_to_ascii(const char *bytes, size_t length, selection_text_form form, char *out,
                            int size, int *cut = nullptr);
