// Envelopes as key files and built-in texts carry them: opening raw and base64 forms under a
// fixed key must refuse damage without touching the destination or reading out of bounds.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/string_buffer.h"
#include "foundation/trivial_crypt.h"
#include "tests/support/notify_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  std::vector<unsigned char> dest(size + 1, 0x5A);
  const int n = vesk_uk1_decrypt(data, int(size), "fuzz key", dest.data(), int(size));
  if (n == 0)
    for (unsigned char c : dest)
      if (c != 0x5A) __builtin_trap();
  const std::string text(reinterpret_cast<const char *>(data), size);
  unsigned char out[256];
  vesk_uk1_decrypt_from_base64(text.c_str(), "fuzz key", out, sizeof out);
  vesk_fixed_string buffer;
  vesk_uk1_decrypt_to_buffer(buffer, "fuzz key", text.c_str());
  vesk_trivial_decrypt_from_base64(out, sizeof out, text.c_str(), "fuzz key");
  // A real envelope of the input must always open again.
  std::vector<unsigned char> env(size + 32);
  if (vesk_uk1_encrypt(env.data(), int(env.size()), "k", data, int(size)) != int(size) + 32) __builtin_trap();
  std::vector<unsigned char> back(size + 1);
  if (size > 0 && (vesk_uk1_decrypt(env.data(), int(env.size()), "k", back.data(), int(size)) != int(size) ||
                   memcmp(back.data(), data, size) != 0))
    __builtin_trap();
  notify_capture_clear();
  return 0;
}
