/*
 * Tests a keyed XOR scrambler and the uk1 envelope built on it, both as raw bytes and as base64.
 * The scrambler is compared with a keystream computed here from SHA-256 alone, so an error in it
 * can't cancel itself out in a round trip. The envelope is taken apart by hand once to fix its
 * layout, then tested for round trips, damage and short input. Failures are judged by the return
 * value, by the notifications captured and by what is left in the destination.
 */
#include "foundation/trivial_crypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/library_notify.h"
#include "foundation/sha256.h"
#include "foundation/string_buffer.h"
#include "tests/support/notify_capture.h"

namespace {

using bytes = std::vector<unsigned char>;

class trivial_crypt_test : public ::testing::Test {
 protected:
  // Captured notifications are shared between tests, so each test starts from an empty log;
  // several end by requiring that it is still empty.
  void SetUp() override { notify_capture_clear(); }
};

bytes pattern(int n) {
  bytes b(static_cast<size_t>(n));
  // The values wrap at 256, starting 11, 48, 85. As 37 is odd, no value repeats within 256 bytes,
  // so a shifted or swapped byte shows up.
  for (int i = 0; i < n; i++) b[size_t(i)] = static_cast<unsigned char>(i * 37 + 11);
  return b;
}

std::string hex(const unsigned char *p, int n) {
  vesk_sha256_digest d;
  d.length = 0;
  std::string s;
  // Lower case matters: EnvelopeLayout puts this text into a key, and other letters would give
  // another keystream.
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < n; i++) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// The keystream as the format defines it, computed independently with the digest holder.
bytes keystream(const char *key, int n) {
  vesk_sha256_digest k;
  k.hash_string(key);
  vesk_fixed_string h;
  k.append_hex(h);
  bytes out;
  // Block i is the SHA-256 of the key's hex digest followed by ":i:". Whole blocks of 32 bytes are
  // added until n is reached, then the excess is cut: n = 33 makes two blocks and drops 31 bytes.
  for (int block = 0; int(out.size()) < n; block++) {
    vesk_sha256_digest b;
    b.hash_string((std::string(h.data()) + ":" + std::to_string(block) + ":").c_str());
    out.insert(out.end(), b.value, b.value + 32);
  }
  out.resize(size_t(n));
  return out;
}

TEST_F(trivial_crypt_test, KeystreamAcrossBlockBoundaries) {
  // The sizes lie inside, exactly on and just past the 32-byte block; 65 needs a third block and
  // 100 a fourth.
  for (int n : {1, 31, 32, 33, 65, 100}) {
    const bytes plain = pattern(n);
    bytes scrambled(static_cast<size_t>(n));
    EXPECT_EQ(vesk_trivial_crypt_block(scrambled.data(), n, plain.data(), n, "secret"), n);
    const bytes ks = keystream("secret", n);
    for (int i = 0; i < n; i++) ASSERT_EQ(scrambled[size_t(i)], plain[size_t(i)] ^ ks[size_t(i)]) << n << " " << i;
    // XOR with the same keystream undoes itself, so the same call also unscrambles, and source and
    // destination may be the same array.
    bytes back = scrambled;
    EXPECT_EQ(vesk_trivial_crypt_block(back.data(), n, back.data(), n, "secret"), n);  // in place
    EXPECT_EQ(back, plain);
  }
  EXPECT_TRUE(notify_captured().empty());
}

TEST_F(trivial_crypt_test, ScramblerFailures) {
  const bytes plain = pattern(40);
  bytes dest(40, 0);
  // The second row has both key and source null and expects the key message, which fixes the order
  // of the tests. A source size of zero or less gives 0 without a message.
  struct {
    int dest_size;
    const unsigned char *src;
    int src_size;
    const char *key;
    const char *message;  // nullptr: none
  } cases[] = {
      {40, plain.data(), 40, nullptr, "Error in vesk_trivial_crypt_block(), NULL key."},
      {40, nullptr, 40, nullptr, "Error in vesk_trivial_crypt_block(), NULL key."},
      {40, nullptr, 40, "k", "Error in vesk_trivial_crypt_block(), NULL src."},
      {39, plain.data(), 40, "k", "Error in vesk_trivial_crypt_block(), out of space in dest, dest size was only 39."},
      {0, plain.data(), 40, "k", "Error in vesk_trivial_crypt_block(), out of space in dest, dest size was only 0."},
      {-5, plain.data(), 40, "k", "Error in vesk_trivial_crypt_block(), out of space in dest, dest size was only -5."},
      {40, plain.data(), 0, "k", nullptr},
      {40, plain.data(), -1, "k", nullptr},
      {40, plain.data(), -2147483647, "k", nullptr},
  };
  for (const auto &c : cases) {
    // Cleared for each row, so that the count of one below belongs to this call alone.
    notify_capture_clear();
    EXPECT_EQ(vesk_trivial_crypt_block(dest.data(), c.dest_size, c.src, c.src_size, c.key), 0);
    auto log = notify_captured();
    if (!c.message) {
      EXPECT_TRUE(log.empty());
      continue;
    }
    // This has to be an ASSERT, because log[0] doesn't exist if nothing was captured.
    ASSERT_EQ(log.size(), 1u) << c.message;
    EXPECT_EQ(log[0].text, c.message);
    EXPECT_EQ(log[0].level, NOTIFY_SOFTFAIL);
    EXPECT_EQ(log[0].module_id, NOTIFY_MODULE_VESK_CORE);
  }
  // The short destination still got its 39 scrambled bytes.
  bytes shortd(39, 0);
  vesk_trivial_crypt_block(shortd.data(), 39, plain.data(), 40, "k");
  const bytes ks = keystream("k", 39);
  for (int i = 0; i < 39; i++) EXPECT_EQ(shortd[size_t(i)], plain[size_t(i)] ^ ks[size_t(i)]);
}

TEST_F(trivial_crypt_test, Base64FormsRoundTrip) {
  const char *text = "The quick brown fox";
  vesk_fixed_string b64;
  EXPECT_EQ(vesk_trivial_encrypt_to_base64(b64, text, "pw"), 1);
  // The returned length, 19 here, counts no NUL; the zero fill makes sure that the bytes can be
  // compared as a string.
  unsigned char back[64] = {0};
  EXPECT_EQ(vesk_trivial_decrypt_from_base64(back, sizeof back, b64.data(), "pw"), int(strlen(text)));
  EXPECT_STREQ(reinterpret_cast<char *>(back), text);
  EXPECT_EQ(vesk_trivial_encrypt_to_base64(b64, "", "pw"), 0);
  EXPECT_EQ(vesk_trivial_encrypt_to_base64(b64, pattern(3).data(), 0, "pw"), 0);
  // Encrypting nothing returns 0 silently, whereas decoding an empty text below returns 0 and
  // notifies, so this check must come first.
  EXPECT_TRUE(notify_captured().empty());
  EXPECT_EQ(vesk_trivial_decrypt_from_base64(back, sizeof back, "", "pw"), 0);
  EXPECT_TRUE(notify_capture_contains("Error in vesk_trivial_decrypt_from_base64(), base 64 decode failed."));
  // The 19 bytes of text need 28 base64 characters, far more than the 4 this buffer holds.
  vesk_string_buffer tiny(4);
  tiny.set_no_overflow_warning(1);
  EXPECT_EQ(vesk_trivial_encrypt_to_base64(tiny, text, "pw"), 0);
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_trivial_encrypt_to_base64(), unable to store full string to destination."));
}

TEST_F(trivial_crypt_test, EnvelopeLayout) {
  const bytes payload = pattern(50);
  // 82 is a 16-byte nonce in the clear, a 16-byte check and the 50 bytes of payload; the last two
  // are scrambled together.
  bytes env(82);
  ASSERT_EQ(vesk_uk1_encrypt(env.data(), 82, "key", payload.data(), 50), 82);
  // Unscramble by hand: the check is the first 16 bytes of SHA-256(payload).
  const std::string k = "key:uk1:" + hex(env.data(), 16);
  bytes tail(env.begin() + 16, env.end());
  vesk_trivial_crypt_block(tail.data(), int(tail.size()), tail.data(), int(tail.size()), k.c_str());
  vesk_sha256_digest d;
  d.add_bytes(payload.data(), 50);
  d.finish();
  EXPECT_EQ(memcmp(tail.data(), d.value, 16), 0);
  EXPECT_EQ(bytes(tail.begin() + 16, tail.end()), payload);
}

TEST_F(trivial_crypt_test, EnvelopeRoundTripWithFreshNonces) {
  const bytes payload = pattern(100);
  bytes a(132), b(132);
  ASSERT_EQ(vesk_uk1_encrypt(a.data(), 132, "pass", payload.data(), 100), 132);
  ASSERT_EQ(vesk_uk1_encrypt(b.data(), 132, "pass", payload.data(), 100), 132);
  // Key and payload are the same, so only the nonce, and the keystream that depends on it, can
  // make the envelopes differ.
  EXPECT_NE(a, b);
  bytes out(100);
  EXPECT_EQ(vesk_uk1_decrypt(a.data(), 132, "pass", out.data(), 100), 100);
  EXPECT_EQ(out, payload);
  // Without this, the second decryption could pass on bytes left by the first.
  std::fill(out.begin(), out.end(), 0);
  EXPECT_EQ(vesk_uk1_decrypt(b.data(), 132, "pass", out.data(), 100), 100);
  EXPECT_EQ(out, payload);
  // The destination needs the payload size plus 32; 131 is one byte short of that.
  EXPECT_EQ(vesk_uk1_encrypt(a.data(), 131, "pass", payload.data(), 100), 0);
  EXPECT_EQ(vesk_uk1_encrypt(a.data(), 132, "pass", payload.data(), -1), 0);
}

// A wrong key, or any single flipped byte, gives 0 and leaves the destination untouched; the
// caller's envelope is never changed.
TEST_F(trivial_crypt_test, WrongKeyOrDamageIsRefused) {
  const bytes payload = pattern(40);
  bytes env(72);
  ASSERT_EQ(vesk_uk1_encrypt(env.data(), 72, "right", payload.data(), 40), 72);
  const bytes original = env;
  // A filler that shows any write to the destination by a refused call.
  bytes out(40, 0xAA);
  EXPECT_EQ(vesk_uk1_decrypt(env.data(), 72, "wrong", out.data(), 40), 0);
  EXPECT_EQ(vesk_uk1_decrypt(env.data(), 72, nullptr, out.data(), 40), 0);
  EXPECT_EQ(out, bytes(40, 0xAA));
  // Bytes 0 to 15 change the nonce and so the keystream, 16 to 31 the stored check, and the rest
  // the payload that is hashed.
  for (size_t i = 0; i < env.size(); i++) {
    bytes damaged = env;
    damaged[i] ^= 0x01;
    EXPECT_EQ(vesk_uk1_decrypt(damaged.data(), 72, "right", out.data(), 40), 0) << i;
  }
  EXPECT_EQ(out, bytes(40, 0xAA));
  EXPECT_EQ(env, original);
  // Unlike the scrambler, which fills a short destination as far as it goes, this writes nothing.
  EXPECT_EQ(vesk_uk1_decrypt(env.data(), 72, "right", out.data(), 39), 0);  // destination too small
  EXPECT_EQ(out, bytes(40, 0xAA));
  EXPECT_EQ(vesk_uk1_decrypt(env.data(), 72, "right", out.data(), 40), 40);
  // No refusal here notifies, not even the null key, which vesk_trivial_crypt_block would report.
  EXPECT_TRUE(notify_captured().empty());
}

TEST_F(trivial_crypt_test, ShortEnvelopes) {
  bytes env(32);
  // A null source is accepted with size 0. Decrypting the result gives 0, the length of the
  // payload, which a caller can't tell from a failure.
  ASSERT_EQ(vesk_uk1_encrypt(env.data(), 32, "k", nullptr, 0), 32);
  unsigned char out[4] = {9, 9, 9, 9};
  EXPECT_EQ(vesk_uk1_decrypt(env.data(), 32, "k", out, 4), 0);
  EXPECT_EQ(vesk_uk1_decrypt(env.data(), 31, "k", out, 4), 0);
  EXPECT_EQ(vesk_uk1_decrypt(env.data(), -3, "k", out, 4), 0);
  EXPECT_EQ(vesk_uk1_decrypt(nullptr, 40, "k", out, 4), 0);
  EXPECT_EQ(out[0], 9);
}

TEST_F(trivial_crypt_test, Base64Envelopes) {
  const char *text = "-----BEGIN KEY-----\nabc\n";
  vesk_fixed_string b64;
  vesk_uk1_encrypt_text_to_base64(b64, "pp", text);
  // The text's NUL is part of the payload: 24 characters make 25 bytes, and the envelope is 57.
  // That NUL ends the string in out, which is not zeroed.
  const int n = int(strlen(text)) + 1;
  EXPECT_EQ(base64_decoded_length(b64.data()), n + 32);
  unsigned char out[64];
  EXPECT_EQ(vesk_uk1_decrypt_from_base64(b64.data(), "pp", out, sizeof out), n);
  EXPECT_STREQ(reinterpret_cast<char *>(out), text);

  vesk_fixed_string opened;
  EXPECT_EQ(vesk_uk1_decrypt_to_buffer(opened, "pp", b64.data()), 1);
  EXPECT_EQ(opened.length(), n);  // the text and its NUL
  EXPECT_STREQ(opened.data(), text);

  // One character removed: the length test or the check fails.
  std::string cut = b64.data();
  // Removing a character moves the ones after it by six bits, so the positions test damage from
  // the nonce on, from the middle, and at the end only.
  for (size_t at : {size_t(0), cut.size() / 2, cut.size() - 1}) {
    std::string damaged = cut;
    damaged.erase(at, 1);
    EXPECT_EQ(vesk_uk1_decrypt_from_base64(damaged.c_str(), "pp", out, sizeof out), 0) << at;
    vesk_fixed_string buf;
    EXPECT_EQ(vesk_uk1_decrypt_to_buffer(buf, "pp", damaged.c_str()), 0) << at;
  }
  EXPECT_EQ(vesk_uk1_decrypt_to_buffer(opened, "other", b64.data()), 0);
  EXPECT_EQ(vesk_uk1_decrypt_from_base64(nullptr, "pp", out, sizeof out), 0);
  EXPECT_EQ(vesk_uk1_decrypt_to_buffer(opened, "pp", nullptr), 0);
  // Four base64 characters give at most 3 bytes, fewer than the 32 that even an empty envelope
  // takes.
  EXPECT_EQ(vesk_uk1_decrypt_to_buffer(opened, "pp", "QUJD"), 0);
}

}  // namespace
