/*
 * Computes SHA-256 digests from bytes fed in pieces and converts digest values to and from
 * hexadecimal text. A context goes through init, then any number of updates, then final. Update
 * hands whole 64-byte blocks to the transform and parks the remainder in the context's buffer,
 * which final pads and compresses. The digest holder wraps one such context that add_text and
 * add_bytes feed and finish turns into value, while hash_string works on a temporary one. The hex,
 * XOR and parsing methods touch only value and length.
 */
#include "foundation/sha256.h"

#include <cstring>

#include "foundation/string_buffer.h"

namespace {

// One constant per round, used in index order; changing an entry or the order gives digests that
// no longer match other SHA-256 implementations.
const uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

const uint32_t initial_hash[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must lie between 1 and 31, because a count of 0 would shift left by the full 32 bits, which is
// undefined. The callers pass constants from 2 to 25.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline char hex_digit(unsigned nibble) {
  return static_cast<char>(nibble < 10 ? '0' + nibble : 'a' + nibble - 10);
}

// -1 when c is no hexadecimal digit.
inline int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void vesk_sha256_init(vesk_sha256_context *context) {
  context->compressed_bytes = 0;
  context->buffered_bytes = 0;
  memcpy(context->state, initial_hash, sizeof(initial_hash));
}

void vesk_sha256_transform(vesk_sha256_context *context, const uint8_t block[VESK_SHA256_BLOCK_BYTES]) {
  uint32_t w[64];
  for (int i = 0; i < 16; i++) {
    const uint8_t *p = block + 4 * i;
    // Reads big-endian whatever the machine's own order, so the bytes 61 62 63 80 give 0x61626380.
    // Each byte is widened before the shift because a plain int cannot hold 128 or more shifted by
    // 24.
    w[i] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
  }
  for (int i = 16; i < 64; i++) {
    uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    // The recurrence reaches back 16 words, which is why the first 16 are loaded from the block.
    // Sums wrap modulo 2^32, as the algorithm requires.
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = context->state[0], b = context->state[1], c = context->state[2], d = context->state[3];
  uint32_t e = context->state[4], f = context->state[5], g = context->state[6], h = context->state[7];
  for (int i = 0; i < 64; i++) {
    uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
    uint32_t ch = (e & f) ^ (~e & g);
    uint32_t t1 = h + s1 + ch + round_constants[i] + w[i];
    uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
    uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    uint32_t t2 = s0 + maj;
    // The variables move from h down to a so that each takes its neighbour's old value. t1 and t2
    // are finished beforehand because they need the old values too.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding to the previous state, rather than replacing it, chains this block to the ones before
  // it.
  context->state[0] += a;
  context->state[1] += b;
  context->state[2] += c;
  context->state[3] += d;
  context->state[4] += e;
  context->state[5] += f;
  context->state[6] += g;
  context->state[7] += h;
  context->compressed_bytes += VESK_SHA256_BLOCK_BYTES;
}

void vesk_sha256_update(vesk_sha256_context *context, const void *bytes, uint32_t length) {
  const uint8_t *in = static_cast<const uint8_t *>(bytes);
  if (!in || length == 0) return;
  // A partial block is completed first, since blocks must be compressed in stream order. With 60
  // bytes buffered and 10 arriving, 4 complete the block and 6 go on to the code below.
  if (context->buffered_bytes > 0) {
    uint32_t room = VESK_SHA256_BLOCK_BYTES - uint32_t(context->buffered_bytes);
    uint32_t take = length < room ? length : room;
    memcpy(context->buffer + context->buffered_bytes, in, take);
    context->buffered_bytes += take;
    in += take;
    length -= take;
    if (context->buffered_bytes < VESK_SHA256_BLOCK_BYTES) return;
    vesk_sha256_transform(context, context->buffer);
    context->buffered_bytes = 0;
  }
  while (length >= VESK_SHA256_BLOCK_BYTES) {
    vesk_sha256_transform(context, in);
    in += VESK_SHA256_BLOCK_BYTES;
    length -= VESK_SHA256_BLOCK_BYTES;
  }
  // The buffer is empty here, so the remainder of at most 63 bytes starts at offset 0.
  if (length > 0) {
    memcpy(context->buffer, in, length);
    context->buffered_bytes = length;
  }
}

void vesk_sha256_final(vesk_sha256_context *context, uint8_t out[VESK_SHA256_DIGEST_BYTES]) {
  // Taken before padding, because the transforms below raise compressed_bytes. A 3-byte message
  // gives 24.
  const uint64_t bit_length = (context->compressed_bytes + context->buffered_bytes) * 8;
  uint64_t used = context->buffered_bytes;
  context->buffer[used++] = 0x80;
  // The last 8 bytes of the final block hold the bit length. With 55 bytes buffered, used is now
  // 56 and one block suffices; with 56 it is 57, so this block is zero-filled and compressed and
  // the length goes into a second one.
  if (used > 56) {
    memset(context->buffer + used, 0, VESK_SHA256_BLOCK_BYTES - used);
    vesk_sha256_transform(context, context->buffer);
    used = 0;
  }
  memset(context->buffer + used, 0, 56 - used);
  for (int i = 0; i < 8; i++) context->buffer[56 + i] = uint8_t(bit_length >> (56 - 8 * i));
  vesk_sha256_transform(context, context->buffer);
  context->buffered_bytes = 0;
  for (int i = 0; i < 8; i++) {
    out[4 * i] = uint8_t(context->state[i] >> 24);
    out[4 * i + 1] = uint8_t(context->state[i] >> 16);
    out[4 * i + 2] = uint8_t(context->state[i] >> 8);
    out[4 * i + 3] = uint8_t(context->state[i]);
  }
}

vesk_sha256_digest::vesk_sha256_digest() : length(0), value{} { vesk_sha256_init(&context); }

void vesk_sha256_digest::hash_string(const char *text) {
  vesk_sha256_context fresh;
  vesk_sha256_init(&fresh);
  if (text) vesk_sha256_update(&fresh, text, uint32_t(strlen(text)));
  vesk_sha256_final(&fresh, value);
  length = VESK_SHA256_DIGEST_BYTES;
}

void vesk_sha256_digest::add_text(const char *text) {
  if (text) vesk_sha256_update(&context, text, uint32_t(strlen(text)));
}

void vesk_sha256_digest::add_bytes(const void *bytes, int count) {
  if (bytes && count > 0) vesk_sha256_update(&context, bytes, uint32_t(count));
}

void vesk_sha256_digest::finish() {
  vesk_sha256_final(&context, value);
  length = VESK_SHA256_DIGEST_BYTES;
}

void vesk_sha256_digest::append_hex(vesk_string_buffer &out) const {
  // length is a public field, so it is clamped before it bounds the reads of value.
  const int n = length < 0 ? 0 : (length > VESK_SHA256_DIGEST_VALUE_BYTES ? VESK_SHA256_DIGEST_VALUE_BYTES : length);
  for (int i = 0; i < n; i++) {
    out.append_char(hex_digit(value[i] >> 4));
    out.append_char(hex_digit(value[i] & 15));
  }
}

int vesk_sha256_digest::append_hex_prefix(vesk_string_buffer &out, int count) const {
  const int n = length < 0 ? 0 : (length > VESK_SHA256_DIGEST_VALUE_BYTES ? VESK_SHA256_DIGEST_VALUE_BYTES : length);
  if (count < 1 || count > 2 * n) return 0;
  for (int i = 0; i < count; i++) {
    const uint8_t byte = value[i / 2];
    // Even positions take the high nibble and odd ones the low: a count of 3 over the bytes 0xab
    // 0xcd gives "abc".
    out.append_char(hex_digit((i & 1) ? byte & 15 : byte >> 4));
  }
  return 1;
}

void vesk_sha256_digest::xor_with(const vesk_sha256_digest &other) {
  // Bytes beyond length take part as well, so their contents matter to a later reader of the whole
  // array.
  for (int i = 0; i < VESK_SHA256_DIGEST_VALUE_BYTES; i++) value[i] ^= other.value[i];
}

// A character that is no hex digit counts as nibble 0 and does not stop the reading: "1g" gives
// 0x10. "abc" gives 0xab 0xc0 with length 2. Bytes of value past the new length keep their old
// contents.
void vesk_sha256_digest::set_from_hex(const char *text) {
  length = 0;
  if (!text) return;
  const char *p = text;
  while (*p && length < VESK_SHA256_DIGEST_VALUE_BYTES) {
    int high = hex_value(static_cast<unsigned char>(p[0]));
    if (high < 0) high = 0;
    int low = 0;
    if (p[1] == 0) {
      // An odd number of digits ends with a byte whose low nibble is 0.
      value[length++] = uint8_t(high << 4);
      return;
    }
    low = hex_value(static_cast<unsigned char>(p[1]));
    if (low < 0) low = 0;
    value[length++] = uint8_t((high << 4) | low);
    p += 2;
  }
}
