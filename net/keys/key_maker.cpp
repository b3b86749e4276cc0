/*
 * Makes RSA key pairs, signs one key with another and packs a key text into an encrypted base64
 * envelope. A key needs its name and fingerprint before it is signed, since the signed text covers
 * both, and its signatures before it is packed, since the key text carries them. Failure comes
 * back as 0, as null or, for a pass phrase, as a string shorter than asked.
 */
#include "net/keys/key_maker.h"

#include <openssl/rand.h>

#include <cstdio>
#include <memory>

#include "foundation/whole_file.h"
#include "foundation/sha256.h"
#include "foundation/trivial_crypt.h"
#include "net/keys/tolm.h"

int vesk_key_make_fingerprint(tolm *key, vesk_string_buffer &out) {
  std::string der = key ? key->public_der() : std::string();
  if (der.empty()) return 0;
  vesk_sha256_digest digest;
  digest.add_bytes(der.data(), int(der.size()));
  digest.finish();
  return digest.append_hex_prefix(out, 32);
}

tolm *vesk_key_make(const char *name, int bits) {
  if (bits < VESK_KEY_MIN_BITS || bits > VESK_KEY_MAX_BITS) return nullptr;
  std::unique_ptr<tolm> key(new tolm(name));
  if (!key->generate(bits)) return nullptr;
  vesk_fixed_string fprint;
  if (!vesk_key_make_fingerprint(key.get(), fprint)) return nullptr;
  key->set_fprint(fprint.data());
  return key.release();
}

int vesk_key_sign(tolm *signer, tolm *key, int is_private) {
  if (!signer || !key || !signer->get_fprint()) return 0;
  vesk_string_buffer text(TOLM_MAX_TEXT_FIELD);
  int ok = is_private ? key->private_signed_text(text) : key->public_signed_text(text);
  if (!ok) return 0;
  vesk_fixed_string entry;
  entry.append(signer->get_fprint());
  entry.append(" 0 ");
  // ss appends behind the prefix already in entry, which completes the three words that
  // verify_key_signature reads. Signing twice adds a second entry, but verification goes by the
  // first.
  if (!signer->ss(entry, text.data())) return 0;
  (is_private ? key->private_signatures : key->public_signatures).push_back(entry.data());
  return 1;
}

int vesk_key_make_envelope(tolm *key, int is_private, const char *pass_phrase,
                           std::string &base64_out) {
  vesk_string_buffer text(TOLM_MAX_TEXT_FIELD);
  if (!key || !(is_private ? key->evkt(text) : key->epkt(text))) return 0;
  int n = text.length() + 1;
  std::unique_ptr<unsigned char[]> envelope(new unsigned char[size_t(n) + 32]);
  int size = vesk_uk1_encrypt(envelope.get(), n + 32, pass_phrase,
                              reinterpret_cast<const unsigned char *>(text.data()), n);
  if (size != n + 32) return 0;
  // Base64 takes 4 characters for 3 bytes: an envelope of 300 bytes needs 400, and the buffer gets
  // 616.
  vesk_string_buffer encoded(2 * size + 16);
  encoded.append_base64(envelope.get(), size);
  base64_out = encoded.data();
  return 1;
}

int vesk_key_write_text(vesk_whole_file &file, const std::string &text, std::string &error) {
  fwrite(text.data(), 1, text.size(), file.file());
  fputc('\n', file.file());
  return file.commit(error);
}

std::string vesk_key_make_pass_phrase(int n) {
  // 57 characters, without the look-alikes I, O, l, 0 and 1. 256 % 57 is 28, so bytes from 228 up
  // are drawn again and the other 228 fall four to each character.
  static const char alphabet[] =
      "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::string out;
  while (int(out.size()) < n) {
    unsigned char byte;
    if (RAND_bytes(&byte, 1) != 1) break;
    // Rejection keeps every character equally likely.
    if (byte >= 256 - 256 % (sizeof(alphabet) - 1)) continue;
    out.push_back(alphabet[byte % (sizeof(alphabet) - 1)]);
  }
  return out;
}
