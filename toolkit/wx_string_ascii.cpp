/*
 * Carries text between wxString and the client's byte strings. Text leaving the GUI library passes
 * through to_utf8, which never returns a null buffer, so its callers use the bytes unchecked; the
 * file-name route bypasses it and checks for itself. Client text is reduced to ASCII before
 * wxString::FromAscii sees it.
 */
#include "toolkit/wx_string_ascii.h"

#include <wx/strconv.h>

#include "foundation/string_buffer.h"
#include "foundation/utf8_to_ascii.h"

namespace {

// A string that cannot be converted counts as empty.
wxCharBuffer to_utf8(const wxString &text) {
  wxMBConvUTF8 converter;
  wxCharBuffer bytes = text.mb_str(converter);
  if (!bytes.data()) return wxCharBuffer("");
  return bytes;
}

}  // namespace

void wxstring_to_ascii(const wxString &text, vesk_string_buffer &out) {
  wxCharBuffer bytes = to_utf8(text);
  utf8_to_ascii(bytes.data(), out);
}

int wxstring_to_ascii_buffer(const wxString &text, char *out, int size, int *cut) {
  wxCharBuffer bytes = to_utf8(text);
  return utf8_to_ascii_buffer(bytes.data(), out, size, cut);
}

std::string wxstring_to_file_name(const wxString &text) {
  const wxCharBuffer bytes = text.fn_str();
  // A failed conversion leaves a null pointer, from which std::string must not be built.
  return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
}

std::string wxstring_to_utf8(const wxString &text) {
  const wxCharBuffer bytes = to_utf8(text);
  return std::string(bytes.data(), bytes.length());
}

wxString client_text_to_wxstring(const char *text) {
  vesk_fixed_string ascii;
  utf8_to_ascii(text ? text : "", ascii);
  return wxString::FromAscii(ascii.data());
}

wxString client_title_to_wxstring(const char *text) {
  std::string ascii = utf8_to_ascii_string(text, vesk_fixed_string::CAPACITY);
  // Replaced one for one, so the length stays: "a\r\nb" becomes "a", two blanks, "b".
  for (char &c : ascii)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return wxString::FromAscii(ascii.c_str());
}
