// The RSA key object of the RPC handshake: one RSA key (public only, or private with its public
// half), the key's name and fingerprint, and the signatures other keys made over it.
//
// Public key text (what travels in the handshake), fields separated by ':' and not escaped:
//   0:<name>:<fprint>:<base64 of the PKCS#1 RSAPublicKey DER>:<signature entry>:...:
// Private key text: the same with the RSAPrivateKey DER, then the public signature entries, an
// empty field, the private signature entries, and an empty field or the end.
// Signature entry: "<signer fprint> 0 <base64 signature>", the signature being RSASSA-PKCS1-v1_5
// with SHA-256 over public_signed_text (or private_signed_text) of the signed key.
//
// Every operation gives 1 for success and 0 for failure (logged at module 900); nothing throws.
// A key object receives at most one key. Main-loop thread only (the key tool aside).
#pragma once

#include <string>
#include <vector>

#include "foundation/string_buffer.h"

typedef struct evp_pkey_st EVP_PKEY;

constexpr int TOLM_KEY_TEXT_VERSION = 0;
constexpr int TOLM_SIGNATURE_VERSION = 0;
constexpr int TOLM_MAX_DER_BYTES = 10240;
constexpr int TOLM_MAX_TEXT_FIELD = 262144;
constexpr const char *TOLM_PRIVATE_KEY_FILE_HEADER = "Vesk Private Key File";
constexpr const char *TOLM_PUBLIC_KEY_FILE_HEADER = "Vesk Public Key File";
constexpr int TOLM_KEY_FILE_VERSION = 1;

class tolm {
 public:
  explicit tolm(const char *name = nullptr);
  ~tolm();
  tolm(const tolm &) = delete;
  tolm &operator=(const tolm &) = delete;

  // DER imports (PKCS#1): refused when the object already holds a key or the key fails its
  // consistency check (public keys get the public-key check, which accepts them).
  int import(const unsigned char *der, int length);
  int importv(const unsigned char *der, int length);
  int ipkt(const char *text);
  int ivkt(const char *text);
  // Opens a ":uk1:" envelope whose payload is a key text with its NUL, and imports the text.
  int import2(const unsigned char *envelope, int length, const char *pass_phrase);
  int importv2(const unsigned char *envelope, int length, const char *pass_phrase);

  // Appends the public key text. Fails, rather than handing out a cut key text, when the
  // buffer cannot hold all of it.
  int epkt(vesk_string_buffer &out);
  // Appends the private key text (key tool and key files only); fails when it would be cut.
  int evkt(vesk_string_buffer &out);
  // Appends the base64 signature of text; needs the private key.
  int ss(vesk_string_buffer &out, const char *text);
  // 1 when signature (base64) is this key's signature of text.
  int vss(const char *text, const char *signature);
  // 1 when the first public (private) signature entry naming signer's fprint verifies.
  int vpks(const tolm *signer);
  int vxks(const tolm *signer);
  int public_signed_text(vesk_string_buffer &out);
  int private_signed_text(vesk_string_buffer &out);

  // Key files (tagged text files, server role and key tool). A new key object, or null.
  static tolm *ipkftf(const char *file_name, const char *pass_phrase);
  static tolm *ippftf(const char *file_name);
  // Writes this key as a new key file, under the rule make_new of foundation/whole_file.h (a name
  // that is taken is refused; the file is written whole or not at all); the private form
  // scrambles the private DER with the pass phrase and has mode 0600, the public form mode 0644.
  // 1 written, 0 failed with the reason, which names the file, in error.
  int write_private_key_file(const char *file_name, const char *pass_phrase,
                             vesk_string_buffer &error);
  int write_public_key_file(const char *file_name, vesk_string_buffer &error);

  // Makes a fresh RSA key pair of the given size (key tool and tests).
  int generate(int bits);
  // PKCS#1 DER of the key; empty on failure.
  std::string public_der() const;
  std::string private_der() const;

  void set_name(const char *text);
  void set_fprint(const char *text);
  const char *get_name() const { return name; }
  const char *get_fprint() const { return fprint; }
  int get_has_private() const { return has_private; }
  int get_has_public() const { return has_public; }
  // Size in bytes of a signature (the modulus), 0 without a key.
  int signature_size() const;

  std::vector<std::string> private_signatures;
  std::vector<std::string> public_signatures;

 private:
  int import_der(const unsigned char *der, int length, int is_private, const char *op);
  int import_text(const char *text, int is_private);
  int import_envelope(const unsigned char *envelope, int length, const char *pass_phrase,
                      int is_private);
  int signed_text(vesk_string_buffer &out, int is_private);
  int verify_key_signature(const tolm *signer, int is_private);

  char *name = nullptr;
  char *fprint = nullptr;
  EVP_PKEY *rsa_key = nullptr;
  int has_private = 0;
  int has_public = 0;
};
