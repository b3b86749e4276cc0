/*
 * Computes the SHA-256 of a byte stream or a whole file and writes it as hexadecimal text. A
 * failure at any step clears ok_, which turns later add calls into no-ops and surfaces as 0 from
 * append_hex.
 */
#include "sound/http/sha256_stream.h"

#include <cstdio>

#include "foundation/regular_file.h"
#include "foundation/string_buffer.h"

vesk_sha256_stream::vesk_sha256_stream() : context_(EVP_MD_CTX_new()), ok_(0) { restart(); }

vesk_sha256_stream::~vesk_sha256_stream() { EVP_MD_CTX_free(context_); }

void vesk_sha256_stream::restart() {
  ok_ = context_ && EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) == 1;
}

void vesk_sha256_stream::add(const void *data, int length) {
  if (ok_ && length > 0) ok_ = EVP_DigestUpdate(context_, data, static_cast<size_t>(length)) == 1;
}

int vesk_sha256_stream::append_hex(vesk_string_buffer &out) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ok_ || EVP_DigestFinal_ex(context_, digest, &length) != 1) {
    ok_ = 0;
    return 0;
  }
  // The digest is finished, so restart() must run before the object can hash again; until then
  // append_hex gives 0.
  ok_ = 0;
  static const char digits[] = "0123456789abcdef";
  for (unsigned int i = 0; i < length; i++) {
    out.append_char(digits[digest[i] >> 4]);
    out.append_char(digits[digest[i] & 15]);
  }
  return 1;
}

int vesk_sha256_file_hex(const char *path, vesk_string_buffer &out) {
  FILE *file = path ? vesk_fopen_regular_file(path, vesk_link_rule::follow_any) : nullptr;
  if (!file) return 0;
  vesk_sha256_stream stream;
  static thread_local char buffer[1 << 16];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) stream.add(buffer, static_cast<int>(n));
  // A read error ends the loop just as the end of the file does, and it must be asked for before
  // fclose.
  int read_error = ferror(file);
  fclose(file);
  return !read_error && stream.append_hex(out);
}
