// Text from the GUI library, the clipboard and the command line: any bytes at all.
#include <cstdint>
#include <string>

#include "foundation/string_buffer.h"
#include "foundation/utf8_to_ascii.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  vesk_string_buffer out(int(size) * 5 + 16);
  utf8_to_ascii(text.c_str(), out);
  for (int i = 0; i < out.length(); i++) {
    const unsigned char c = static_cast<unsigned char>(out.data()[i]);
    if (!((c >= 32 && c <= 126) || c == '\t' || c == '\n' || c == '\r')) __builtin_trap();
  }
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
  return 0;
}
