// Base64 decoding of arbitrary text, into arrays of every small size and into a buffer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/base64.h"
#include "foundation/string_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  int expected = base64_decoded_length(text.c_str());
  unsigned char out[64];
  for (int room = 0; room <= 64; room += 7) {
    int n = base64_decode(out, room, text.c_str());
    if (n < 0 || n > room) __builtin_trap();
    if (n > 0 && room >= expected && n != expected) __builtin_trap();
  }
  vesk_string_buffer buffer(48);
  buffer.set_no_overflow_warning(1);
  buffer.append_base64_decoded(text.c_str());
  buffer.clear();
  buffer.append_base64(data, static_cast<int>(size));
  return 0;
}
