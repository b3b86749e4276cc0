/*
 * Runs the base64 encoder and decoder over fixed vectors, tables of edge cases and random data of
 * 0 to 299 bytes sent out and back. Encoding appends to a string buffer and answers 1 or 0, while
 * decoding writes to raw memory and answers with a byte count, so the two results are checked
 * differently. The tables pin down where decoding stops and when too little room turns the whole
 * result into 0.
 */
#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/string_buffer.h"

namespace {

// RFC 4648, section 10.
const struct {
  const char *plain, *encoded;
} rfc_vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},       {"foo", "Zm9v"},
                   {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};

TEST(base64, EncodesRfcVectors) {
  for (const auto &v : rfc_vectors) {
    vesk_fixed_string b;
    EXPECT_EQ(b.append_base64(v.plain), 1);
    EXPECT_STREQ(b.data(), v.encoded);
  }
}

TEST(base64, DecodesRfcVectors) {
  for (const auto &v : rfc_vectors) {
    unsigned char out[16];
    int n = base64_decode(out, sizeof out, v.encoded);
    // A wrong count has to stop the test here, because n becomes the length of the string built
    // next and a negative one would turn into a huge size.
    ASSERT_EQ(n, static_cast<int>(strlen(v.plain))) << v.encoded;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), static_cast<size_t>(n)), v.plain);
    vesk_fixed_string b;
    EXPECT_EQ(b.append_base64_decoded(v.encoded), 1);
    EXPECT_STREQ(b.data(), v.plain);
  }
}

TEST(base64, EncodingIntoSmallBufferKeepsPrefix) {
  vesk_string_buffer b(2);
  b.set_no_overflow_warning(1);
  // Two characters fit, so "Zm9vYmFy" is cut to "Zm": a failed append keeps its prefix and is not
  // rolled back.
  EXPECT_EQ(b.append_base64("foobar"), 0);
  EXPECT_STREQ(b.data(), "Zm");
  vesk_string_buffer c(10);
  // A null source with a positive length fails, but a length of zero or less succeeds and appends
  // nothing.
  EXPECT_EQ(c.append_base64(nullptr, 3), 0);
  EXPECT_EQ(c.length(), 0);
  const unsigned char none[1] = {0};
  EXPECT_EQ(c.append_base64(none, 0), 1);
  EXPECT_EQ(c.append_base64(none, -1), 1);
  EXPECT_EQ(c.length(), 0);
}

// Text left over once the room is full makes the result 0, while '=' ends decoding: "Zm8=junk"
// gives 2 bytes in room for 2. A space counts as value 0, so "TW F" is 19, 22, 0, 5, which packs
// into 4D 60 05.
TEST(base64, DecodeStoppingRulesTable) {
  struct {
    const char *text;
    int size, result;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"TWFu", 2, 0, {}},
      {"TWFu", 3, 3, {'M', 'a', 'n'}},
      {"Zm8=", 2, 2, {'f', 'o'}},
      {"Zm8=junk", 2, 2, {'f', 'o'}},
      {"TW Fu", 8, 3, {0x4D, 0x60, 0x05}},
      {"TW Fu", 3, 0, {}},
      {"TWF", 8, 2, {'M', 'a'}},
      {"", 8, 0, {}},
      {"=abc", 8, 0, {}},
      {"TWFu", 0, 0, {}},
      {"TWFu", -1, 0, {}},
      {"TWFuTWFu", 3, 0, {}},
  };
  for (const auto &c : cases) {
    unsigned char out[16] = {};
    int n = base64_decode(out, c.size, c.text);
    EXPECT_EQ(n, c.result) << c.text << " into " << c.size;
    if (n == c.result && n > 0) {
      EXPECT_EQ(std::vector<unsigned char>(out, out + n), c.bytes) << c.text;
    }
  }
  EXPECT_EQ(base64_decode(nullptr, 0, "TWFu"), 0);
  unsigned char out[4];
  EXPECT_EQ(base64_decode(out, 4, nullptr), 0);
}

TEST(base64, DecodedLengthTable) {
  struct {
    const char *text;
    int length;
  } cases[] = {{"TWFu", 3}, {"Zm8=", 2}, {"Zg==", 1}, {"=abc", 0}, {"", 0}, {nullptr, 0}, {"Zm9vYmFy", 6}};
  for (const auto &c : cases) EXPECT_EQ(base64_decoded_length(c.text), c.length);
}

TEST(base64, CharValuesTable) {
  EXPECT_EQ(base64_char_value('A'), 0);
  EXPECT_EQ(base64_char_value('z'), 51);
  EXPECT_EQ(base64_char_value('9'), 61);
  EXPECT_EQ(base64_char_value('+'), 62);
  EXPECT_EQ(base64_char_value('/'), 63);
  EXPECT_EQ(base64_char_value('='), 0);
  EXPECT_EQ(base64_char_value(' '), 0);
  for (int v = 0; v < 64; v++) EXPECT_EQ(base64_char_value(base64_value_char(v)), v);
  EXPECT_EQ(base64_value_char(64), '=');
  EXPECT_EQ(base64_value_char(-1), '=');
}

TEST(base64, RandomRoundTrips) {
  std::mt19937 gen(7);
  for (int len = 0; len < 300; len++) {
    std::vector<unsigned char> data(static_cast<size_t>(len));
    for (auto &b : data) b = static_cast<unsigned char>(gen());
    // Four characters per started group of three, plus one so the text never fills the buffer
    // exactly, which an append reports as 0. For length 4 that is 9 for 8 characters.
    vesk_string_buffer text(4 * (len / 3 + 1) + 1);
    text.append_base64(data.data(), len);
    EXPECT_EQ(base64_decoded_length(text.data()), len);
    std::vector<unsigned char> back(static_cast<size_t>(len) + 1);
    int n = base64_decode(back.data(), len + 1, text.data());
    ASSERT_EQ(n, len);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    // Decoding into exactly the needed room also succeeds (padding follows the last byte).
    if (len) {
      EXPECT_EQ(base64_decode(back.data(), len, text.data()), len);
    }
  }
}

}  // namespace
