/*
 * Turns bytes into base64 text and back by regrouping bits, three bytes against four characters.
 * Both decoders shift 6-bit values into an accumulator and take a byte off its top as soon as
 * eight bits are there; one writes to a bounded array, the other appends to the string buffer that
 * the encoder also fills.
 */
#include "foundation/base64.h"

#include <cstring>

#include "foundation/string_buffer.h"

namespace {
const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char PAD = '=';
}  // namespace

int base64_char_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

char base64_value_char(int value) { return (value >= 0 && value < 64) ? alphabet[value] : PAD; }

int base64_decode(unsigned char *bytes, int size, const char *text) {
  if (!text || !*text || !bytes || size <= 0) return 0;
  unsigned accumulator = 0;
  int bits = 0, written = 0;
  for (const char *p = text; *p && *p != PAD; p++) {
    accumulator = (accumulator << 6) | static_cast<unsigned>(base64_char_value(*p));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes[written++] = static_cast<unsigned char>(accumulator >> bits);
      // Keeps just the bits not yet written: 4 after the second character of a group, 2 after the
      // third, none after the fourth.
      accumulator &= (1u << bits) - 1;
    }
    // Stops before another byte could be written past size: with size 3, "QUJDRA" gives 0 once its
    // fourth character has filled the array.
    if (written >= size && p[1] && p[1] != PAD) return 0;
  }
  return written;
}

int base64_decoded_length(const char *text) {
  if (!text || !*text || *text == PAD) return 0;
  int n = 0;
  while (text[n] && text[n] != PAD) n++;
  // Widened so that 6 * n can't overflow an int; three characters give 18 / 8 = 2 bytes.
  return static_cast<int>(6LL * n / 8);
}

int vesk_string_buffer::append_base64(const unsigned char *bytes, int length) {
  if (!bytes) return 0;
  // Once the buffer is full nothing more can be written: stop reading the input there, so an
  // oversized length neither walks past the caller's bytes nor overflows the index.
  for (int i = 0; i < length && length_ < capacity_; i += 3) {
    unsigned b0 = bytes[i];
    int left = length - i;
    // Missing bytes count as 0 and their characters become PAD: the single byte 65 gives 16, 16
    // and two pads, "QQ==".
    unsigned b1 = left > 1 ? bytes[i + 1] : 0;
    unsigned b2 = left > 2 ? bytes[i + 2] : 0;
    append_char(alphabet[b0 >> 2]);
    append_char(alphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    append_char(left > 1 ? alphabet[((b1 & 15) << 2) | (b2 >> 6)] : PAD);
    append_char(left > 2 ? alphabet[b2 & 63] : PAD);
  }
  return length_ < capacity_;
}

int vesk_string_buffer::append_base64(const char *text) {
  if (!text) return 0;
  return append_base64(reinterpret_cast<const unsigned char *>(text), static_cast<int>(strlen(text)));
}

int vesk_string_buffer::append_base64_decoded(const char *text) {
  if (!text) return 0;
  unsigned accumulator = 0;
  int bits = 0;
  for (const char *p = text; *p && *p != PAD; p++) {
    accumulator = (accumulator << 6) | static_cast<unsigned>(base64_char_value(*p));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      append_char(static_cast<char>(accumulator >> bits));
      accumulator &= (1u << bits) - 1;
    }
  }
  return length_ < capacity_;
}
