// Text from the GUI library, the clipboard and the command line: any bytes at all.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/string_buffer.h"
#include "foundation/utf8_to_ascii.h"

namespace {

int count_of(const char *text, int length, char c) {
  int n = 0;
  for (int i = 0; i < length; i++) n += text[i] == c;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  vesk_string_buffer out(int(size) * 5 + 16);
  utf8_to_ascii(text.c_str(), out);
  for (int i = 0; i < out.length(); i++) {
    const unsigned char c = static_cast<unsigned char>(out.data()[i]);
    if (!((c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r')) __builtin_trap();
  }
  // A tab or a line end comes out for each such byte of the text and for nothing else, whatever
  // the bytes around it.
  const int length = int(strlen(text.c_str()));
  for (char c : {'\t', '\n', '\r'})
    if (count_of(out.data(), out.length(), c) != count_of(text.c_str(), length, c))
      __builtin_trap();
  // The text ends only at its end: a letter after it comes out after all of the rest.
  vesk_string_buffer marked(int(size) * 5 + 16);
  utf8_to_ascii((std::string(text.c_str()) + "Z").c_str(), marked);
  if (std::string(marked.data()) != std::string(out.data()) + "Z") __builtin_trap();
  // The array form must agree with the buffer form on every prefix length it can hold, and say
  // whether it lost anything.
  char small[16];
  for (int room = 1; room <= 16; room++) {
    int cut = -1;
    const int n = utf8_to_ascii_buffer(text.c_str(), small, room, &cut);
    const int expect = out.length() < room - 1 ? out.length() : room - 1;
    if (n != expect || std::string(small) != std::string(out.data(), size_t(expect))) __builtin_trap();
    // It was cut exactly when the whole conversion is longer than the array holds.
    if (cut != (out.length() > room - 1)) __builtin_trap();
  }
  // The string form too, whole and at every longest it can be given here.
  if (utf8_to_ascii_string(text.c_str()) != std::string(out.data())) __builtin_trap();
  for (size_t longest = 0; longest <= 16; longest++)
    if (utf8_to_ascii_string(text.c_str(), longest) !=
        std::string(out.data(), std::min(size_t(out.length()), longest)))
      __builtin_trap();
  return 0;
}
