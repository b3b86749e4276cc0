// Making keys: what the key tool does, and what tests do with throwaway authorities. The
// program itself never makes keys; it only reads them (key_dir.h).
#pragma once

#include <string>

#include "foundation/string_buffer.h"

class tolm;
class vesk_whole_file;

// Fingerprint of a new key: 32 lowercase hex digits of the SHA-256 of its public DER.
int vesk_key_make_fingerprint(tolm *key, vesk_string_buffer &out);
// The sizes of key, in bits, that the key maker makes. Smaller keys are too weak for the
// handshake; a larger one would outgrow what its users hold: a private key file's key line, the
// key text a handshake message carries.
constexpr int VESK_KEY_MIN_BITS = 1024;
constexpr int VESK_KEY_MAX_BITS = 8192;

// Makes a key pair with a name and its fingerprint. Null on failure, and for bits outside
// VESK_KEY_MIN_BITS to VESK_KEY_MAX_BITS.
tolm *vesk_key_make(const char *name, int bits);
// signer (with its private half) signs key's public (is_private 0) or private (1) signed text;
// the entry "<signer fprint> 0 <signature>" is appended to key's signature list.
int vesk_key_sign(tolm *signer, tolm *key, int is_private);
// The base64 ":uk1:" envelope of the key's public (0) or private (1) key text with its NUL.
int vesk_key_make_envelope(tolm *key, int is_private, const char *pass_phrase,
                           std::string &base64_out);
// Writes text and a line feed into a new file opened by the caller (foundation/whole_file.h),
// and puts it in place. 1; or 0 with the reason in error (the file is dropped).
int vesk_key_write_text(vesk_whole_file &file, const std::string &text, std::string &error);
// Makes a pass phrase of n characters from the cryptographic source (letters and digits).
std::string vesk_key_make_pass_phrase(int n);
