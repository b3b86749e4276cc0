// SHA-256 of a byte stream fed in slices (downloads checked against the hash of the remote file
// list), through OpenSSL's EVP digest so that it runs at the speed of the machine's SHA
// instructions. One object per stream, on one thread.
#pragma once

#include <openssl/evp.h>

class vesk_string_buffer;

class vesk_sha256_stream {
 public:
  vesk_sha256_stream();
  ~vesk_sha256_stream();
  vesk_sha256_stream(const vesk_sha256_stream &) = delete;
  vesk_sha256_stream &operator=(const vesk_sha256_stream &) = delete;

  // Starts a new stream (the constructor has started one).
  void restart();
  void add(const void *data, int length);
  // Ends the stream and appends 64 lower-case hexadecimal digits; 0 when the digest failed.
  int append_hex(vesk_string_buffer &out);

 private:
  EVP_MD_CTX *context_;
  int ok_;
};

// SHA-256 of a whole file as 64 lower-case hexadecimal digits appended to out; 0 when the file
// cannot be read.
int vesk_sha256_file_hex(const char *path, vesk_string_buffer &out);
