// The library's keyed scrambler and the ":uk1:" envelope built on it.
//
// The scrambler XORs data with a keystream derived from a key text through SHA-256: with H the
// 64 lowercase hex digits of SHA-256(key), keystream block k (32 bytes) is SHA-256 of the text
// "H:k:" (k in decimal). The same call scrambles and unscrambles.
//
// Envelope of an n-byte payload, n + 32 bytes:
//   offset  0, 16 bytes: nonce, random, in clear
//   offset 16, 16 bytes: the first 16 bytes of SHA-256(payload), scrambled
//   offset 32,  n bytes: the payload, scrambled
// Bytes 16 to the end are scrambled as one run under the key text + ":uk1:" + the nonce as 32
// lowercase hex digits. The base64 form is the standard base64 of all bytes, no line breaks.
//
// Opening an envelope proves the key right and the data intact (the check), and writes nothing
// to the destination otherwise. All sizes are byte counts; negative sizes are refused. No state
// apart from the shared random generator that draws nonces; any thread.
#pragma once

class vesk_string_buffer;

// Envelope bytes beyond the payload: nonce and check.
constexpr int VESK_UK1_NONCE_BYTES = 16;
constexpr int VESK_UK1_CHECK_BYTES = 16;
constexpr int VESK_UK1_OVERHEAD = VESK_UK1_NONCE_BYTES + VESK_UK1_CHECK_BYTES;
// Joins the key text and the nonce in the envelope key.
constexpr const char *VESK_UK1_KEY_MARK = ":uk1:";

// Writes src XOR keystream into dest (dest and src may be the same array) and gives src_size;
// 0 for a null key or src, a src_size of 0 or less, or a dest smaller than src (the first
// dest_size bytes are written all the same, and the shortage reported, softfail, module 100).
int vesk_trivial_crypt_block(unsigned char *dest, int dest_size, const unsigned char *src, int src_size,
                             const char *key);
// SHA-256 of the text's characters (a null text counts as empty).
void vesk_sha256_text(unsigned char out[32], const char *text);

// Scrambles size bytes (or a text's characters) and appends them as base64: 1, or 0 when
// nothing was given, scrambling failed or the buffer filled (reported).
int vesk_trivial_encrypt_to_base64(vesk_string_buffer &out, const unsigned char *bytes, int size, const char *key);
int vesk_trivial_encrypt_to_base64(vesk_string_buffer &out, const char *text, const char *key);
// Decodes the base64 text and unscrambles it into dest: the number of bytes written, or 0.
int vesk_trivial_decrypt_from_base64(unsigned char *dest, int dest_size, const char *base64, const char *key);

// Builds an envelope of n + 32 bytes in dest and gives n + 32; 0 (dest untouched) when dest
// is too small, n is negative or payload is null with n above 0. A null key counts as "(null)".
int vesk_uk1_encrypt(unsigned char *dest, int dest_size, const char *key, const unsigned char *payload, int n);
// The same, appended to out in base64 (a full buffer cuts the text).
void vesk_uk1_encrypt_to_base64(vesk_string_buffer &out, const char *key, const unsigned char *payload, int n);
// The payload is the text's characters and its terminating NUL.
void vesk_uk1_encrypt_text_to_base64(vesk_string_buffer &out, const char *key, const char *text);

// Opens an envelope into dest: the payload length (envelope_size - 32); 0 when the envelope is
// 32 bytes or shorter, dest is too small, or the check fails (wrong key, damaged data). An
// envelope of exactly 32 bytes holds the empty payload and gives 0 as its length. dest is
// written only on success; the envelope is never changed.
int vesk_uk1_decrypt(const unsigned char *envelope, int envelope_size, const char *key, unsigned char *dest,
                     int dest_size);
// The same on the base64 form, which must decode to exactly base64_decoded_length bytes.
int vesk_uk1_decrypt_from_base64(const char *base64, const char *key, unsigned char *dest, int dest_size);
// Opens the base64 form and appends the payload bytes to out as far as it holds them: 1 when
// the envelope opened; 0 when it decodes to fewer than 33 bytes or the check fails.
int vesk_uk1_decrypt_to_buffer(vesk_string_buffer &out, const char *key, const char *base64);
