// The library's own SHA-256 (FIPS 180-4) and a small value type that holds a digest, or up to 64
// bytes of other binary data, and converts it to and from hexadecimal text.
//
// Nothing here allocates or keeps process-wide state; every call works on caller-owned storage
// and may run on any thread that owns that storage.
#pragma once

#include <cstdint>

class vesk_string_buffer;

// Bytes of a SHA-256 digest, of one compression block, and of the digest holder's value.
constexpr int VESK_SHA256_DIGEST_BYTES = 32;
constexpr int VESK_SHA256_BLOCK_BYTES = 64;
constexpr int VESK_SHA256_DIGEST_VALUE_BYTES = 64;

// Running state of one hash computation.
struct vesk_sha256_context {
  uint64_t compressed_bytes;  // bytes already run through the compression function
  uint32_t state[8];
  uint8_t buffer[VESK_SHA256_BLOCK_BYTES];
  uint64_t buffered_bytes;  // 0 to 63
};

// Initial hash value of FIPS 180-4, both counts 0.
void vesk_sha256_init(vesk_sha256_context *context);
// Feeds any number of bytes; may be called any number of times. Whole blocks are compressed
// straight from the caller's bytes; only a trailing partial block is copied.
void vesk_sha256_update(vesk_sha256_context *context, const void *bytes, uint32_t length);
// Pads and writes the 32-byte digest. The context is not reset: initialise it again before reuse.
void vesk_sha256_final(vesk_sha256_context *context, uint8_t out[VESK_SHA256_DIGEST_BYTES]);
// Compresses one 64-byte block and adds 64 to the compressed-byte count.
void vesk_sha256_transform(vesk_sha256_context *context, const uint8_t block[VESK_SHA256_BLOCK_BYTES]);

// Holds length valid bytes in value (32 after a digest, up to 64 after set_from_hex) and a
// context of its own for digests built piece by piece.
class vesk_sha256_digest {
 public:
  vesk_sha256_digest();

  // SHA-256 of the text's bytes (not the NUL) in a fresh context; length becomes 32. The
  // holder's own context is neither used nor changed. A null text hashes as the empty text.
  void hash_string(const char *text);
  // Feed the holder's own context; null or a negative length feeds nothing.
  void add_text(const char *text);
  void add_bytes(const void *bytes, int length);
  // Finalises the holder's own context into the value; length becomes 32.
  void finish();

  // Two lowercase hex digits per valid byte, high nibble first, as far as the buffer holds.
  void append_hex(vesk_string_buffer &out) const;
  // The first count digits of the same text (an odd count ends with a high nibble). Gives 1
  // when appended; 0, appending nothing, for a count below 1 or a count above
  // twice the length, so that no byte beyond the valid ones is ever read.
  int append_hex_prefix(vesk_string_buffer &out, int count) const;
  // XORs all 64 value bytes with the other holder's; length stays.
  void xor_with(const vesk_sha256_digest &other);
  // Reads hex pairs (first character the high nibble) into value, at most 64 bytes; see the
  // .cpp for the treatment of odd lengths and non-digits. Null or empty text gives length 0.
  void set_from_hex(const char *text);

  int length;
  uint8_t value[VESK_SHA256_DIGEST_VALUE_BYTES];
  vesk_sha256_context context;
};
