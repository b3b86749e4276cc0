// A selection's bytes, from any program that owns the X selection: any bytes in either form. The
// result is printable ASCII (with tab, CR and LF), never longer than the array, a tab or line end
// only where the selection has that byte, and a STRING selection of plain ASCII reads as the
// same UTF8_STRING would.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "toolkit/selection_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const selection_text_form form = data[0] & 1 ? SELECTION_TEXT_LATIN1 : SELECTION_TEXT_UTF8;
  const char *bytes = reinterpret_cast<const char *>(data + 1);
  const size_t length = size - 1;
  char out[256];
  int cut = -1;
  const int n = selection_text_to_ascii(bytes, length, form, out, sizeof out, &cut);
  if (n < 0 || n >= int(sizeof out) || out[n] != 0 || int(strlen(out)) != n) __builtin_trap();
  if (cut != 0 && cut != 1) __builtin_trap();
  for (int i = 0; i < n; i++) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (!((c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r')) __builtin_trap();
  }
  // Whole, the text has exactly the selection's tabs and line ends: no other bytes give one.
  if (!cut)
    for (char c : {'\t', '\n', '\r'}) {
      size_t expected = 0;
      for (size_t i = 0; i < length; i++) expected += bytes[i] == c;
      size_t found = 0;
      for (int i = 0; i < n; i++) found += out[i] == c;
      if (found != expected) __builtin_trap();
    }
  bool ascii = true;
  for (size_t i = 0; i < length; i++)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) ascii = false;
  if (ascii) {
    char other[256];
    const selection_text_form other_form =
        form == SELECTION_TEXT_UTF8 ? SELECTION_TEXT_LATIN1 : SELECTION_TEXT_UTF8;
    selection_text_to_ascii(bytes, length, other_form, other, sizeof other);
    if (strcmp(out, other) != 0) __builtin_trap();
  }
  return 0;
}
