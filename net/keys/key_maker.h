// Making keys: what the key tool does, and what tests do with throwaway authorities. The
// program itself never makes keys; it only reads them (key_dir.h).
#pragma once

#include <string>

#include "foundation/string_buffer.h"

class tolm;

// Fingerprint of a new key: 32 lowercase hex digits of the SHA-256 of its public DER.
int vesk_key_make_fingerprint(tolm *key, vesk_string_buffer &out);
// Makes a key pair with a name and its fingerprint. Null on failure.
tolm *vesk_key_make(const char *name, int bits);
// signer (with its private half) signs key's public (is_private 0) or private (1) signed text;
// the entry "<signer fprint> 0 <signature>" is appended to key's signature list.
int vesk_key_sign(tolm *signer, tolm *key, int is_private);
// The base64 ":uk1:" envelope of the key's public (0) or private (1) key text with its NUL.
int vesk_key_make_envelope(tolm *key, int is_private, const char *pass_phrase,
                           std::string &base64_out);
// Writes text and a line feed to path with the given mode (0600 for secrets). 1, or 0.
int vesk_key_write_text_file(const char *path, const std::string &text, int mode);
// Makes a pass phrase of n characters from the cryptographic source (letters and digits).
std::string vesk_key_make_pass_phrase(int n);
