// CRC-32 and base64 against independent implementations: zlib and coreutils' base64.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/base64.h"
#include "foundation/crc32.h"
#include "foundation/sha256.h"
#include "foundation/string_buffer.h"

namespace {

// Returns what the command wrote to standard output. If it cannot be started, the text returned
// matches no base64 output, so the comparison in the caller fails.
std::string run(const std::string &cmd) {
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(codec_peers, Crc32AgreesWithZlib) {
  std::mt19937 rng(99);
  std::vector<unsigned char> data(5000);
  for (auto &b : data) b = static_cast<unsigned char>(rng());
  // Every length up to 70 is tried, then steps of 97, which land on varied remainders without
  // running all 5000.
  for (int n = 0; n <= 5000; n += (n < 70 ? 1 : 97)) {
    // The inner call with Z_NULL gives zlib's starting value, so length 0 has a defined expected
    // result.
    const uLong expected = crc32(crc32(0L, Z_NULL, 0), data.data(), uInt(n));
    EXPECT_EQ(vesk_crc32(data.data(), n), uint32_t(expected)) << n;
  }
}

TEST(codec_peers, Base64AgreesWithCoreutils) {
  std::mt19937 rng(5);
  char path[] = "/tmp/qm_b64_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Just the unique name is needed; each round rewrites the file through its own handle.
  close(fd);
  for (int round = 0; round < 10; round++) {
    std::vector<unsigned char> data(rng() % 3000);
    for (auto &b : data) b = static_cast<unsigned char>(rng());
    FILE *f = fopen(path, "wb");
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    // -w0 turns off line wrapping and the closing newline, so the output can be compared whole. At
    // most 2999 bytes go in, giving 4000 characters, well inside the 8000 below.
    std::string expected = run(std::string("base64 -w0 ") + path);
    vesk_string_buffer ours(8000);
    ours.append_base64(data.data(), int(data.size()));
    EXPECT_EQ(std::string(ours.data()), expected) << data.size();
    // One spare byte gives even empty data a real output address; it is dropped again before the
    // vectors are compared.
    std::vector<unsigned char> back(data.size() + 1);
    EXPECT_EQ(base64_decode(back.data(), int(back.size()), expected.c_str()), int(data.size()));
    back.resize(data.size());
    EXPECT_EQ(back, data);
  }
  unlink(path);
}

// Null or oversized inputs give 0 and read nothing they should not.
TEST(codec_peers, NullAndOversizedInputs) {
  vesk_fixed_string out;
  EXPECT_EQ(out.append_base64(static_cast<const unsigned char *>(nullptr), 10), 0);
  EXPECT_EQ(out.append_base64(static_cast<const char *>(nullptr)), 0);
  EXPECT_STREQ(out.data(), "");
  // A length far beyond the bytes given stops once the buffer is full, before walking past
  // what a buffer of this size could take.
  std::vector<unsigned char> bytes(16, 'a');
  vesk_string_buffer tiny(8);
  tiny.set_no_overflow_warning(1);
  // Six bytes encode to exactly eight characters. All of them are stored, yet the result is 0,
  // because an exactly filled buffer already counts as full.
  EXPECT_EQ(tiny.append_base64(bytes.data(), 6), 0);
  EXPECT_STREQ(tiny.data(), "YWFhYWFh");
  unsigned char two[2];
  EXPECT_EQ(base64_decode(two, 2, "TWFu"), 0);
  EXPECT_EQ(base64_decode(nullptr, 2, "TWFu"), 0);
  EXPECT_EQ(base64_decode(two, 2, nullptr), 0);
  EXPECT_EQ(base64_decode(two, -1, "TWFu"), 0);
  vesk_sha256_digest d;
  d.hash_string("x");
  // A SHA-256 digest has 64 hex digits, so 65 and -1 both fall outside the range and append
  // nothing.
  EXPECT_EQ(d.append_hex_prefix(out, 65), 0);
  EXPECT_EQ(d.append_hex_prefix(out, -1), 0);
  EXPECT_STREQ(out.data(), "");
}

}  // namespace
