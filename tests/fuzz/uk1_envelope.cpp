// Envelopes as key files and built-in texts carry them: opening raw and base64 forms under a
// fixed key must refuse damage without touching the destination or reading out of bounds, and
// the reading of an envelope file's text, which the key tool and the programs share, must give
// either the envelope or the payload, or a reason.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/string_buffer.h"
#include "foundation/trivial_crypt.h"
#include "net/keys/key_envelope.h"
#include "net/keys/tolm.h"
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
  std::string payload = "left over";
  vesk_fixed_string reason;
  if (vesk_key_open_envelope_text(text, "fuzz key", payload, reason)) {
    if (payload.empty() || payload.size() > size_t(TOLM_MAX_TEXT_FIELD) || reason.length()) __builtin_trap();
  } else if (!payload.empty() || !reason.length()) {
    __builtin_trap();
  }
  // The one rule of envelope files: bytes of an envelope within its bounds, or a reason; and what
  // follows the text on its line as blanks, or on later lines, changes nothing (an empty file is
  // called empty, and one with a blank line is not).
  std::vector<unsigned char> envelope(1, 0x5A), again(1, 0x5A);
  vesk_fixed_string why, why_again;
  const int decoded = vesk_key_decode_envelope_file(text, envelope, why);
  const int decoded_again =
      vesk_key_decode_envelope_file(text.empty() ? text : text + " \t\r\n" + text, again, why_again);
  if (decoded) {
    if (envelope.size() < size_t(VESK_UK1_OVERHEAD + 1) ||
        envelope.size() > size_t(VESK_UK1_OVERHEAD + TOLM_MAX_TEXT_FIELD) || why.length())
      __builtin_trap();
  } else if (!envelope.empty() || !why.length()) {
    __builtin_trap();
  }
  if (decoded_again != decoded || again != envelope || strcmp(why.data(), why_again.data()) != 0)
    __builtin_trap();
  // A real envelope of the input must always open again.
  std::vector<unsigned char> env(size + 32);
  if (vesk_uk1_encrypt(env.data(), int(env.size()), "k", data, int(size)) != int(size) + 32) __builtin_trap();
  std::vector<unsigned char> back(size + 1);
  if (size > 0 && (vesk_uk1_decrypt(env.data(), int(env.size()), "k", back.data(), int(size)) != int(size) ||
                   memcmp(back.data(), data, size) != 0))
    __builtin_trap();
  // And so must its base64 form as a key file holds it.
  vesk_string_buffer written(int(env.size()) * 2 + 8);
  written.append_base64(env.data(), int(env.size()));
  if (size > 0 && (!vesk_key_open_envelope_text(written.data(), "k", payload, reason) ||
                   payload != std::string(reinterpret_cast<const char *>(data), size)))
    __builtin_trap();
  // Also with the line end and the blanks an editor leaves after it.
  if (size > 0 &&
      (!vesk_key_open_envelope_text(std::string(written.data()) + " \r\n\n", "k", payload, reason) ||
       payload != std::string(reinterpret_cast<const char *>(data), size)))
    __builtin_trap();
  notify_capture_clear();
  return 0;
}
