// Text taken from the GUI library enters the client as plain ASCII: the wide string is
// converted to UTF-8 and then transliterated (characters above 127 become short ASCII forms,
// control characters other than tab, line feed and carriage return are dropped). Client text
// handed to the GUI library takes the same way back.
//
// A path or a name is no such text: read into ASCII it names another file, or none (a folder
// named in French, Russian or Chinese), or another font. Those leave the GUI library as the
// bytes it was given (wxstring_to_file_name, wxstring_to_utf8), and only what is shown of them
// is transliterated.
#pragma once

#include <wx/string.h>

#include <string>

class vesk_string_buffer;

// Appends the converted text to the buffer (cut at its capacity).
void wxstring_to_ascii(const wxString &text, vesk_string_buffer &out);
// Converts into a char array of size bytes (at most size - 1 characters and a NUL); the number
// of characters written, 0 for a missing array or a size below 1. A non-null cut is set to 1
// when the converted text did not fit whole, else 0.
int wxstring_to_ascii_buffer(const wxString &text, char *out, int size, int *cut = nullptr);
// A path (from a file dialog, or typed by the player) as the bytes the file system takes: the
// file-name encoding the GUI library reads names in (UTF-8 on a usual desktop), untouched. ""
// for a string that encoding cannot hold.
std::string wxstring_to_file_name(const wxString &text);
// A name that is not a path, such as a font's native description (its family's name may be in
// any script), as UTF-8 bytes, untouched; wxString::FromUTF8 gives it back. "" for a string that
// cannot be converted.
std::string wxstring_to_utf8(const wxString &text);
// Client text (a game server's UTF-8 or any other bytes) as a wxString: transliterated to plain
// ASCII in the same way first (a null text gives an empty string), so that no byte can make the
// conversion fail or trip the GUI library's ASCII check.
wxString client_text_to_wxstring(const char *text);
// The same for a window's title, which the window manager shows on one line: tabs and line ends
// become blanks, so that the title carries no control byte at all.
wxString client_title_to_wxstring(const char *text);
