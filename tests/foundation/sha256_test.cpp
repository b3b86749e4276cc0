/*
 * Checks SHA-256 at two levels: the context calls init, update and final, and the digest holder
 * that adds hex output, hex input and xor. The context calls are held against fixed digests,
 * OpenSSL and the sha256sum program, so that a mistake on one side shows as a difference. Digests
 * are compared as hex text, which keeps a failure readable. Random input comes from generators
 * with fixed seeds, so a failing case returns on the next run.
 */
#include "foundation/sha256.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/string_buffer.h"

namespace {

// The high half of a byte comes first and letters are lower case, as sha256sum prints them: 0xba
// gives "ba". n counts bytes, so the text has 2 * n characters.
std::string hex_of(const uint8_t *bytes, int n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; i++) {
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

// The length is passed as 32 bits, so data has to stay below 4 GiB.
std::string our_sha256(const std::string &data) {
  vesk_sha256_context c;
  vesk_sha256_init(&c);
  vesk_sha256_update(&c, data.data(), uint32_t(data.size()));
  uint8_t out[32];
  vesk_sha256_final(&c, out);
  return hex_of(out, 32);
}

std::string openssl_sha256(const std::string &data) {
  uint8_t out[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), out);
  return hex_of(out, 32);
}

// Keeps the low eight bits of one generator step per byte. Zero bytes can occur, so the result has
// to be passed on with its size and not as a C string.
std::string random_bytes(std::mt19937 &rng, size_t n) {
  std::string s(n, '\0');
  for (auto &c : s) c = char(rng() & 0xff);
  return s;
}

// FIPS 180-4 example vectors.
struct fips_case {
  std::string input;
  const char *digest;
};

TEST(sha256, FipsVectors) {
  const fips_case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The size names the failing case, since one input is a million characters long.
  for (const auto &c : cases) EXPECT_EQ(our_sha256(c.input), c.digest) << c.input.size();
}

// Padding adds one marker byte and an eight-byte length to blocks of 64 bytes. 55 bytes still fit
// in one block (55 + 1 + 8 = 64), while 56 need a second. 119 and 120 are the same edge one block
// later.
TEST(sha256, PaddingBoundariesMatchOpenssl) {
  std::mt19937 rng(7);
  for (int n : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000}) {
    std::string data = random_bytes(rng, size_t(n));
    EXPECT_EQ(our_sha256(data), openssl_sha256(data)) << n;
  }
}

TEST(sha256, PiecewiseFeedingGivesTheSameDigest) {
  std::mt19937 rng(11);
  const std::string data = random_bytes(rng, 1000);
  const std::string whole = our_sha256(data);
  // Small pieces leave a block partly filled between updates; a piece of 130 spans two whole
  // blocks and 2 bytes more. The last piece is shorter where the size does not divide 1000.
  for (size_t piece = 1; piece <= 130; piece++) {
    vesk_sha256_context c;
    vesk_sha256_init(&c);
    for (size_t at = 0; at < data.size(); at += piece) {
      size_t n = std::min(piece, data.size() - at);
      vesk_sha256_update(&c, data.data() + at, uint32_t(n));
    }
    uint8_t out[32];
    vesk_sha256_final(&c, out);
    EXPECT_EQ(hex_of(out, 32), whole) << piece;
  }
}

// sha256sum is an independent implementation; random files of random sizes must agree.
TEST(sha256, RandomInputsAgreeWithSha256sum) {
  std::mt19937 rng(1234);
  char path[] = "/tmp/qm_sha256_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  for (int round = 0; round < 12; round++) {
    const std::string data = random_bytes(rng, rng() % 5000);
    FILE *f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    std::string cmd = std::string("sha256sum ") + path;
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[200] = {0};
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    pclose(p);
    // The program prints 64 hex digits and then the file's name, so only the digits are compared.
    EXPECT_EQ(std::string(line, 64), our_sha256(data)) << data.size();

    vesk_sha256_digest d;
    std::string text = data;
    // hash_string gets no length and ends at the first zero byte, while openssl_sha256 hashes the
    // whole size. Without this replacement the two would hash different data.
    for (auto &c : text)
      if (c == 0) c = 'x';
    d.hash_string(text.c_str());
    vesk_fixed_string hex;
    d.append_hex(hex);
    EXPECT_EQ(std::string(hex.data()), openssl_sha256(text));
  }
  unlink(path);
}

TEST(sha256_digest, NewHolderIsEmpty) {
  vesk_sha256_digest d;
  EXPECT_EQ(d.length, 0);
  EXPECT_EQ(d.value[0], 0);
  vesk_fixed_string hex;
  d.append_hex(hex);
  EXPECT_STREQ(hex.data(), "");
}

// The one-shot hash replaces the stored digest but must not disturb the text being added: "ab" and
// "c" still finish as the digest of "abc".
TEST(sha256_digest, HashStringLeavesOwnContextAlone) {
  vesk_sha256_digest d;
  d.add_text("ab");
  d.hash_string("xyz");
  EXPECT_EQ(d.length, 32);
  d.add_text("c");
  d.finish();
  vesk_fixed_string hex;
  d.append_hex(hex);
  EXPECT_STREQ(hex.data(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A null pointer and a negative length add nothing, so the digest is that of the first two pieces
// alone.
TEST(sha256_digest, AddBytesMatchesOneShot) {
  vesk_sha256_digest d;
  d.add_bytes("hello ", 6);
  d.add_bytes("world", 5);
  d.add_bytes(nullptr, 5);
  d.add_bytes("zzz", -1);
  d.finish();
  vesk_fixed_string a;
  d.append_hex(a);
  EXPECT_EQ(std::string(a.data()), openssl_sha256("hello world"));
}

TEST(sha256_digest, AppendHexCutsAtCapacity) {
  vesk_sha256_digest d;
  d.hash_string("abc");
  vesk_string_buffer small(10);
  small.set_no_overflow_warning(1);
  d.append_hex(small);
  EXPECT_STREQ(small.data(), "ba7816bf8f");
}

// The count is in hex digits, so 5 ends in the middle of the third byte. Outside 1 to 64 nothing
// is written and the result is 0; the count is not cut to fit. A holder without a digest refuses
// even one digit.
TEST(sha256_digest, AppendHexPrefix) {
  vesk_sha256_digest d;
  d.hash_string("abc");
  struct {
    int count;
    int result;
    const char *text;
  } cases[] = {
      {5, 1, "ba781"}, {1, 1, "b"}, {2, 1, "ba"}, {64, 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {65, 0, ""},     {0, 0, ""},  {-3, 0, ""},  {1000000, 0, ""},
  };
  for (const auto &c : cases) {
    vesk_fixed_string s;
    EXPECT_EQ(d.append_hex_prefix(s, c.count), c.result) << c.count;
    EXPECT_STREQ(s.data(), c.text) << c.count;
  }
  vesk_sha256_digest empty;
  vesk_fixed_string s;
  EXPECT_EQ(empty.append_hex_prefix(s, 1), 0);
}

// Digits are taken in pairs, high half first. A missing second digit or a character that is no hex
// digit counts as 0: "abc" gives ab c0, and "1z" gives 10. The length set to 9 beforehand shows
// that null and empty text reset it too.
TEST(sha256_digest, SetFromHex) {
  struct {
    const char *text;
    int length;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"0aFF", 2, {0x0a, 0xff}},
      {"abc", 2, {0xab, 0xc0}},
      {"zz", 1, {0x00}},
      {"", 0, {}},
      {nullptr, 0, {}},
      {"1z", 1, {0x10}},
  };
  for (const auto &c : cases) {
    vesk_sha256_digest d;
    d.length = 9;
    d.set_from_hex(c.text);
    ASSERT_EQ(d.length, c.length) << (c.text ? c.text : "null");
    for (size_t i = 0; i < c.bytes.size(); i++) EXPECT_EQ(d.value[i], c.bytes[i]);
  }
  // 130 digits would make 65 bytes; the holder stops at 64, so 128 digits come back.
  std::string many;
  for (int i = 0; i < 130; i++) many += "0123456789abcdef"[i % 16];
  vesk_sha256_digest d;
  d.set_from_hex(many.c_str());
  EXPECT_EQ(d.length, 64);
  vesk_fixed_string hex;
  d.append_hex(hex);
  EXPECT_EQ(std::string(hex.data()), many.substr(0, 128));
}

// The holder is both source and target here, and its length stays as it was.
TEST(sha256_digest, XorWithItselfClearsAllBytes) {
  vesk_sha256_digest d;
  d.set_from_hex(std::string(128, 'f').c_str());
  d.xor_with(d);
  EXPECT_EQ(d.length, 64);
  for (int i = 0; i < 64; i++) EXPECT_EQ(d.value[i], 0);
}

}  // namespace
