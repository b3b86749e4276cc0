/*
 * Scrambles bytes by XOR with a stream of SHA-256 digests derived from a text key, and wraps
 * payloads in envelopes that can tell whether they were opened with the right key. An envelope is
 * a random nonce, then the leading bytes of the payload's digest as a check, then the payload; all
 * but the nonce is scrambled. Sealing fills in these parts and scrambles last, while opening
 * unscrambles first and then compares the check. The base64 functions are wrappers that encode
 * after scrambling and decode before unscrambling. The plain functions without an envelope carry
 * no check, so a wrong key yields wrong bytes and no error.
 */
#include "foundation/trivial_crypt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/library_notify.h"
#include "foundation/random_generator.h"
#include "foundation/sha256.h"
#include "foundation/string_buffer.h"

namespace {

// One digest supplies this many bytes of the XOR stream.
constexpr int BLOCK = VESK_SHA256_DIGEST_BYTES;

void crypt_notify(const std::string &text) {
  app_hook_library_notify(text.c_str(), NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CORE);
}

void append_hex(std::string &out, const unsigned char *bytes, int n) {
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < n; i++) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
}

// Any character that is not a hex digit counts as 0.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// The envelope key text: key, ":uk1:", nonce hex; held to the fixed-string limit of 5999
// characters like every text the library builds on the stack.
std::string envelope_key(const char *key, const unsigned char nonce[VESK_UK1_NONCE_BYTES]) {
  vesk_fixed_string text;
  text.set_no_overflow_warning(1);
  // A null key becomes a fixed text here, so envelopes accept one, whereas
  // vesk_trivial_crypt_block refuses it when called directly.
  text.append(key ? key : "(null)");
  text.append(VESK_UK1_KEY_MARK);
  std::string hex;
  append_hex(hex, nonce, VESK_UK1_NONCE_BYTES);
  text.append(hex.c_str());
  return text.data();
}

// Scrambles an envelope's bytes 16 onward in place. Envelope sizes are at least 32.
void scramble_tail(unsigned char *envelope, int size, const char *key) {
  // The nonce stays unscrambled at the front because the opener needs it to build this same key
  // text. It must be in place before this call.
  const std::string k = envelope_key(key, envelope);
  // Source and destination are the same bytes, which works because each byte is read before it is
  // overwritten. XOR undoes itself, so this one call both seals and opens.
  vesk_trivial_crypt_block(envelope + VESK_UK1_NONCE_BYTES, size - VESK_UK1_NONCE_BYTES,
                           envelope + VESK_UK1_NONCE_BYTES, size - VESK_UK1_NONCE_BYTES, k.c_str());
}

// Opens a copy of an envelope in place; true when the check matches. Sizes above 32.
bool open_in_place(unsigned char *envelope, int size, const char *key) {
  scramble_tail(envelope, size, key);
  unsigned char digest[BLOCK];
  vesk_sha256_context c;
  vesk_sha256_init(&c);
  vesk_sha256_update(&c, envelope + VESK_UK1_OVERHEAD, uint32_t(size - VESK_UK1_OVERHEAD));
  vesk_sha256_final(&c, digest);
  // On a mismatch the envelope is left holding the wrongly unscrambled bytes, so callers pass a
  // copy or a buffer of their own and drop it.
  return memcmp(digest, envelope + VESK_UK1_NONCE_BYTES, VESK_UK1_CHECK_BYTES) == 0;
}

// Decodes a base64 envelope that must decode to exactly its announced length.
std::vector<unsigned char> decode_exact(const char *base64) {
  const int length = base64_decoded_length(base64);
  if (length <= 0) return {};
  std::vector<unsigned char> bytes(static_cast<size_t>(length));
  if (base64_decode(bytes.data(), length, base64) != length) return {};
  return bytes;
}

}  // namespace

void vesk_sha256_text(unsigned char out[32], const char *text) {
  vesk_sha256_context c;
  vesk_sha256_init(&c);
  if (text) vesk_sha256_update(&c, text, uint32_t(strlen(text)));
  vesk_sha256_final(&c, out);
}

// The key is hashed to hex text h, and each run of 32 bytes is XORed with the digest of h, a
// colon, the run's number and a colon. Byte 40 therefore uses run 1, digest byte 8. Changing this
// seed text would make existing data unreadable.
int vesk_trivial_crypt_block(unsigned char *dest, int dest_size, const unsigned char *src, int src_size,
                             const char *key) {
  if (!key) {
    crypt_notify("Error in vesk_trivial_crypt_block(), NULL key.");
    return 0;
  }
  if (!src) {
    crypt_notify("Error in vesk_trivial_crypt_block(), NULL src.");
    return 0;
  }
  if (src_size <= 0) return 0;
  // A destination that is too small is reported but still filled as far as it goes. With 10 source
  // bytes and room for 6, six bytes are written and the result is 0.
  if (!dest || dest_size < src_size) {
    crypt_notify("Error in vesk_trivial_crypt_block(), out of space in dest, dest size was only " +
                 std::to_string(dest ? dest_size : 0) + ".");
    if (!dest || dest_size <= 0) return 0;
  }
  unsigned char key_digest[BLOCK];
  vesk_sha256_text(key_digest, key);
  std::string h;
  append_hex(h, key_digest, BLOCK);
  const int m = dest_size < src_size ? dest_size : src_size;
  unsigned char block[BLOCK];
  for (int i = 0; i < m; i++) {
    if (i % BLOCK == 0) {
      const std::string seed = h + ":" + std::to_string(i / BLOCK) + ":";
      vesk_sha256_text(block, seed.c_str());
    }
    dest[i] = static_cast<unsigned char>(src[i] ^ block[i % BLOCK]);
  }
  return m == src_size ? m : 0;
}

int vesk_trivial_encrypt_to_base64(vesk_string_buffer &out, const unsigned char *bytes, int size, const char *key) {
  if (!bytes || size < 1) return 0;
  std::vector<unsigned char> scrambled(static_cast<size_t>(size));
  if (!vesk_trivial_crypt_block(scrambled.data(), size, bytes, size, key)) {
    crypt_notify("Error in vesk_trivial_encrypt_to_base64(), encrypt failed?");
    return 0;
  }
  out.append_base64(scrambled.data(), size);
  // A buffer filled to its capacity is taken to have lost text. What was appended before stays in
  // out, so the caller must discard it on 0.
  if (out.length() >= out.capacity()) {
    crypt_notify("Error in vesk_trivial_encrypt_to_base64(), unable to store full string to destination.");
    return 0;
  }
  return 1;
}

int vesk_trivial_encrypt_to_base64(vesk_string_buffer &out, const char *text, const char *key) {
  if (!text || !*text) return 0;
  // The closing NUL is not scrambled along with the text, so whoever decrypts gets bytes without a
  // terminator and must use the returned length.
  return vesk_trivial_encrypt_to_base64(out, reinterpret_cast<const unsigned char *>(text), int(strlen(text)), key);
}

int vesk_trivial_decrypt_from_base64(unsigned char *dest, int dest_size, const char *base64, const char *key) {
  const size_t text_length = base64 ? strlen(base64) : 0;
  // Base64 decodes to fewer bytes than it has characters, so the text's length is room enough.
  std::vector<unsigned char> bytes(text_length + 1);
  const int n = text_length ? base64_decode(bytes.data(), int(text_length), base64) : 0;
  if (n <= 0) {
    crypt_notify("Error in vesk_trivial_decrypt_from_base64(), base 64 decode failed.");
    return 0;
  }
  const int written = vesk_trivial_crypt_block(dest, dest_size, bytes.data(), n, key);
  if (!written)
    crypt_notify("Error in vesk_trivial_decrypt_from_base64(), vesk_trivial_crypt_block() failed, out of space?");
  return written;
}

int vesk_uk1_encrypt(unsigned char *dest, int dest_size, const char *key, const unsigned char *payload, int n) {
  if (!dest || n < 0 || (n > 0 && !payload)) return 0;
  // The destination needs the overhead on top of the payload: 10 payload bytes take 42.
  if (n > dest_size - VESK_UK1_OVERHEAD || dest_size < VESK_UK1_OVERHEAD) return 0;
  vesk_fixed_string nonce_text;
  random_hex_chars(nonce_text, 2 * VESK_UK1_NONCE_BYTES);
  // Two hex characters make one nonce byte, the first as the high half: "a7" gives 10 * 16 + 7 =
  // 167.
  for (int i = 0; i < VESK_UK1_NONCE_BYTES; i++)
    dest[i] = static_cast<unsigned char>((hex_value(nonce_text.data()[2 * i]) << 4) |
                                         hex_value(nonce_text.data()[2 * i + 1]));
  // The check is taken over the plain payload, before scrambling, since the opener hashes what it
  // has unscrambled.
  unsigned char digest[BLOCK];
  vesk_sha256_context c;
  vesk_sha256_init(&c);
  if (n > 0) vesk_sha256_update(&c, payload, uint32_t(n));
  vesk_sha256_final(&c, digest);
  memcpy(dest + VESK_UK1_NONCE_BYTES, digest, VESK_UK1_CHECK_BYTES);
  if (n > 0) memmove(dest + VESK_UK1_OVERHEAD, payload, size_t(n));
  // Comes last, as it reads the nonce from the envelope and scrambles the check and payload where
  // they lie.
  scramble_tail(dest, n + VESK_UK1_OVERHEAD, key);
  return n + VESK_UK1_OVERHEAD;
}

void vesk_uk1_encrypt_to_base64(vesk_string_buffer &out, const char *key, const unsigned char *payload, int n) {
  if (n < 0 || (n > 0 && !payload)) return;
  std::vector<unsigned char> envelope(size_t(n) + VESK_UK1_OVERHEAD);
  const int size = vesk_uk1_encrypt(envelope.data(), int(envelope.size()), key, payload, n);
  if (size > 0) out.append_base64(envelope.data(), size);
}

void vesk_uk1_encrypt_text_to_base64(vesk_string_buffer &out, const char *key, const char *text) {
  if (!text) return;
  // The extra byte seals the closing NUL too, so the opened payload is a terminated text.
  vesk_uk1_encrypt_to_base64(out, key, reinterpret_cast<const unsigned char *>(text), int(strlen(text)) + 1);
}

int vesk_uk1_decrypt(const unsigned char *envelope, int envelope_size, const char *key, unsigned char *dest,
                     int dest_size) {
  // An envelope of exactly the overhead holds an empty payload and is refused too, because its
  // length of 0 could not be told from a failure.
  if (!envelope || envelope_size <= VESK_UK1_OVERHEAD) return 0;
  const int payload = envelope_size - VESK_UK1_OVERHEAD;
  if (!dest || dest_size < payload) return 0;
  // Opening works in place and the caller's envelope is const, hence the copy. It also keeps dest
  // untouched until the check has matched.
  std::vector<unsigned char> copy(envelope, envelope + envelope_size);
  if (!open_in_place(copy.data(), envelope_size, key)) return 0;
  memcpy(dest, copy.data() + VESK_UK1_OVERHEAD, size_t(payload));
  // The copy held the opened payload: leave nothing of it behind.
  std::fill(copy.begin(), copy.end(), 0);
  return payload;
}

int vesk_uk1_decrypt_from_base64(const char *base64, const char *key, unsigned char *dest, int dest_size) {
  std::vector<unsigned char> envelope = decode_exact(base64);
  if (envelope.empty()) return 0;
  return vesk_uk1_decrypt(envelope.data(), int(envelope.size()), key, dest, dest_size);
}

int vesk_uk1_decrypt_to_buffer(vesk_string_buffer &out, const char *key, const char *base64) {
  const size_t text_length = base64 ? strlen(base64) : 0;
  // Sized from the text length plus the overhead, which is more than the decoded bytes can need.
  std::vector<unsigned char> envelope(text_length + VESK_UK1_OVERHEAD);
  const int size = text_length ? base64_decode(envelope.data(), int(envelope.size()), base64) : 0;
  if (size <= VESK_UK1_OVERHEAD) return 0;
  if (!open_in_place(envelope.data(), size, key)) return 0;
  // Nothing reaches out before the check has matched. Each payload byte is passed on, including a
  // NUL sealed with the text.
  for (int i = VESK_UK1_OVERHEAD; i < size; i++) out.append_char(char(envelope[i]));
  return 1;
}
