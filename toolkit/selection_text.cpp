/*
 * Both forms are first brought to one UTF-8 string, which utf8_to_ascii_buffer then turns into
 * ASCII within size.
 */
#include "toolkit/selection_text.h"

#include <string>

#include "foundation/utf8_to_ascii.h"

int selection_text_to_ascii(const char *bytes, size_t length, selection_text_form form, char *out,
                            int size, int *cut) {
  std::string utf8;
  utf8.reserve(length);
  for (size_t i = 0; bytes && i < length; i++) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // The converter gets a bare C string, so a NUL kept here would end the text early.
    if (c == 0) continue;
    if (form == SELECTION_TEXT_LATIN1 && c >= 0x80) {
      // Latin-1 is the first 256 code points.
      utf8 += static_cast<char>(0xc0 | (c >> 6));
      // For example, 0xe9 becomes 0xc3 0xa9.
      utf8 += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      utf8 += static_cast<char>(c);
    }
  }
  return utf8_to_ascii_buffer(utf8.c_str(), out, size, cut);
}
