// The block framer against the documented header bytes, then each way a stream can be damaged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/crc32.h"
#include "foundation/library_notify.h"
#include "net/rpc/line_framer.h"
#include "tests/support/notify_capture.h"

namespace {
using bytes = std::vector<unsigned char>;

// Parses pairs of hex digits, skipping single spaces between them. Digits must come two per byte,
// because the pointer moves two characters at a time.
bytes hex(const char *text) {
  bytes out;
  for (const char *p = text; *p;) {
    if (*p == ' ') {
      p++;
      continue;
    }
    out.push_back(static_cast<unsigned char>(strtoul(std::string(p, 2).c_str(), nullptr, 16)));
    p += 2;
  }
  return out;
}

// Pulls output in chunks of up to 1000 bytes until a call returns zero or less, so everything
// queued ends up in one vector.
bytes drain(vesk_line_framer_basic &framer) {
  bytes out;
  unsigned char chunk[1000];
  int n;
  while ((n = framer.tx_get_bytes(chunk, sizeof(chunk))) > 0) out.insert(out.end(), chunk, chunk + n);
  return out;
}

// Uses its own framer, so the fixture's framer keeps its state. The check is EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
bytes encode(const std::string &payload) {
  vesk_line_framer_basic framer;
  EXPECT_EQ(1, framer.tx_store_data_block(
                   reinterpret_cast<const unsigned char *>(payload.data()), uint32_t(payload.size())));
  return drain(framer);
}

class LineFramer : public ::testing::Test {
 protected:
  // Captured messages outlive a single fixture object, so they are cleared to keep one test from
  // matching another's output.
  void SetUp() override { notify_capture_clear(); }
  void store(const bytes &b) {
    EXPECT_EQ(b.size(), framer.rx_store_framed_bytes(b.data(), uint32_t(b.size())));
  }
  // Takes the next block as a string; "<none>" when no block is available.
  std::string take() {
    unsigned char *block = nullptr;
    uint32_t size = 0;
    // On success the caller owns the block and must release it with free(). The string is built
    // from the size, so payloads holding zero bytes survive.
    if (!framer.rx_get_block(&block, &size)) return "<none>";
    EXPECT_NE(nullptr, block);
    std::string out(reinterpret_cast<char *>(block), size);
    free(block);
    return out;
  }
  vesk_line_framer_basic framer;
};

struct golden_case {
  const char *payload;
  const char *header_hex;
};

// The header is ten bytes: the payload length, the payload CRC-32, then the low 16 bits of a
// CRC-32 over those eight bytes, each low byte first. For "abc" the length 3 gives 03 00 00 00 and
// the CRC 0x352441C2 gives C2 41 24 35.
TEST_F(LineFramer, HeadersMatchTheDocumentedBytes) {
  const golden_case cases[] = {
      {"", "00 00 00 00 00 00 00 00 69 DF"},
      {"abc", "03 00 00 00 C2 41 24 35 75 3C"},
      {"123456789", "09 00 00 00 26 39 F4 CB 3E D5"},
  };
  for (const auto &c : cases) {
    bytes expected = hex(c.header_hex);
    expected.insert(expected.end(), c.payload, c.payload + strlen(c.payload));
    EXPECT_EQ(expected, encode(c.payload)) << c.payload;
    // All cases pass through the same receiver, so each block must be fully consumed before the
    // next one parses correctly.
    store(expected);
    EXPECT_EQ(c.payload, take());
  }
}

TEST_F(LineFramer, NullBytesQueueAnEmptyBlockWhateverTheSize) {
  EXPECT_EQ(1, framer.tx_store_data_block(nullptr, 500));
  EXPECT_EQ(hex("00 00 00 00 00 00 00 00 69 DF"), drain(framer));
  EXPECT_EQ(0, framer.tx_has_data());
}

TEST_F(LineFramer, EmptyBlockIsDeliveredAsARealBuffer) {
  store(encode(""));
  unsigned char *block = nullptr;
  // Starts nonzero so that the later check proves the call wrote a zero size.
  uint32_t size = 99;
  ASSERT_EQ(1, framer.rx_get_block(&block, &size));
  EXPECT_NE(nullptr, block);
  EXPECT_EQ(0u, size);
  free(block);
}

TEST_F(LineFramer, MaximumFrameSizeIsAcceptedOneMoreIsRefused) {
  std::string big(LINE_FRAMER_MAX_FRAME, 'x');
  bytes wire = encode(big);
  ASSERT_EQ(size_t(LINE_FRAMER_MAX_FRAME) + LINE_FRAMER_HEADER_SIZE, wire.size());
  // One store takes at most the maximum frame; the header needs a second one.
  store(bytes(wire.begin(), wire.begin() + LINE_FRAMER_HEADER_SIZE));
  store(bytes(wire.begin() + LINE_FRAMER_HEADER_SIZE, wire.end()));
  // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of four million
  // characters.
  EXPECT_TRUE(big == take());

  std::string too_big(LINE_FRAMER_MAX_FRAME + 1, 'x');
  EXPECT_EQ(0, framer.tx_store_data_block(reinterpret_cast<const unsigned char *>(too_big.data()),
                                          uint32_t(too_big.size())));
  EXPECT_EQ(0, framer.tx_has_data());
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_line_framer_basic::tx_store_data_block(), data frame size 4000001 is too "
      "large."));
}

// A header with a valid check byte pair over the given first eight bytes.
bytes header_with_check(const bytes &first8) {
  bytes out = first8;
  uint32_t check = vesk_crc32(first8.data(), 8);
  out.push_back(check & 0xff);
  out.push_back((check >> 8) & 0xff);
  return out;
}

TEST_F(LineFramer, ReceivedLengthAboveMaximumFails) {
  // 01 09 3D 00 read low byte first is 0x3D0901, or 4000001, one above the limit. The valid check
  // bytes let the header reach the size test, and no payload is needed for the refusal.
  store(header_with_check(hex("01 09 3D 00 00 00 00 00")));
  EXPECT_EQ(0, framer.rx_get_block_available());
  EXPECT_STREQ("receive data corruption", framer.get_fail_reason());
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_line_framer_basic::rx_get_pull_frame_header(), received frame size 4000001 "
      "exceeds hardcoded max of 4000000."));
}

// The length uses all four bytes: 03 00 00 01 is 0x01000003, or 16777219, not 3.
TEST_F(LineFramer, NonZeroFourthLengthByteIsRejected) {
  store(header_with_check(hex("03 00 00 01 C2 41 24 35")));
  EXPECT_EQ(0, framer.rx_get_block_available());
  EXPECT_TRUE(notify_capture_contains("received frame size 16777219 exceeds hardcoded max"));
}

TEST_F(LineFramer, BytesOneAtATimeDeliverOneBlockAtTheLastByte) {
  bytes wire = encode("hello");
  for (size_t i = 0; i < wire.size(); i++) {
    // Asked before each store, so the last pass checks that 14 of the 15 bytes are still not
    // enough.
    EXPECT_EQ(0, framer.rx_get_block_available()) << i;
    store(bytes(1, wire[i]));
  }
  EXPECT_EQ("hello", take());
  EXPECT_EQ("<none>", take());
}

TEST_F(LineFramer, TwoBlocksInOneStoreComeOutInOrder) {
  bytes wire = encode("first");
  bytes second = encode("second");
  wire.insert(wire.end(), second.begin(), second.end());
  store(wire);
  EXPECT_EQ("first", take());
  EXPECT_EQ("second", take());
  EXPECT_EQ("<none>", take());
}

struct damage_case {
  const char *name;
  // Offset into the wire bytes of "abc": 0 to 3 length, 4 to 7 payload CRC, 8 and 9 check, 10
  // onwards payload.
  size_t byte;
  const char *message;
};

TEST_F(LineFramer, AFlippedBitIsFinal) {
  const damage_case cases[] = {
      {"length", 0, "expected header checksum of 0x"},
      {"header crc", 5, "expected header checksum of 0x"},
      {"check", 9, "expected header checksum of 0x"},
      {"payload", 11,
       "Error in vesk_line_framer_basic::rx_get_data_block_available(), frame of size 3, "
       "expected checksum of 0x352441c2 but got 0x"},
  };
  for (const auto &c : cases) {
    // Corruption is permanent for a framer, so each case needs a new one. The capture is cleared
    // too, since three cases expect the same text.
    vesk_line_framer_basic f;
    notify_capture_clear();
    bytes wire = encode("abc");
    // At offset 0 this turns length 3 into 19, which is within the limit, so the header check has
    // to catch it.
    wire[c.byte] ^= 0x10;
    bytes good = encode("abc");
    f.rx_store_framed_bytes(wire.data(), uint32_t(wire.size()));
    EXPECT_EQ(0, f.rx_get_block_available()) << c.name;
    EXPECT_STREQ("receive data corruption", f.get_fail_reason()) << c.name;
    EXPECT_TRUE(notify_capture_contains(c.message)) << c.name;
    // Later sound bytes are still taken and counted, but never delivered.
    EXPECT_EQ(good.size(), f.rx_store_framed_bytes(good.data(), uint32_t(good.size()))) << c.name;
    EXPECT_EQ(0, f.rx_get_block_available()) << c.name;
  }
}

TEST_F(LineFramer, HeaderChecksumMessageNamesReceivedThenComputedBytes) {
  bytes wire = encode("");
  wire[8] = 0x12;
  wire[9] = 0x34;
  store(wire);
  // The message prints check bytes in wire order, so 69 DF appears as 0x69df although its numeric
  // value is 0xDF69. It is expected right after the store, before any block is requested.
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_line_framer_basic::rx_get_pull_frame_header(), expected header checksum of "
      "0x1234, got 0x69df instead."));
  auto captured = notify_captured();
  // Must stop the test here, because back() on an empty container is undefined.
  ASSERT_FALSE(captured.empty());
  EXPECT_EQ(NOTIFY_PERR, captured.back().level);
  EXPECT_EQ(NOTIFY_MODULE_VESK_RPC_BASIC_FRAMER, captured.back().module_id);
}

TEST_F(LineFramer, GetBlockWithoutPlaceForBytesFreesItAndStoresTheSize) {
  store(encode("abcd"));
  uint32_t size = 0;
  // The size is still reported and the block is consumed, so the following take() finds nothing.
  EXPECT_EQ(1, framer.rx_get_block(nullptr, &size));
  EXPECT_EQ(4u, size);
  EXPECT_EQ("<none>", take());
}

TEST_F(LineFramer, AStoreAboveTheMaximumIsCut) {
  std::vector<unsigned char> big(5000000, 0);
  // The return value is the number of bytes accepted, here the 4000000 limit rather than zero.
  EXPECT_EQ(4000000u, framer.rx_store_framed_bytes(big.data(), uint32_t(big.size())));
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_line_framer_basic::rx_store_framed_bytes(), tried to store 5000000 bytes?"));
}

TEST_F(LineFramer, SendingTakesAnyChunkSize) {
  ASSERT_EQ(1, framer.tx_store_data_block(reinterpret_cast<const unsigned char *>("abc"), 3));
  unsigned char one[1];
  bytes got;
  while (framer.tx_get_bytes(one, 1) == 1) got.push_back(one[0]);
  // One-byte reads must join up to the same 13 bytes, header and payload, that encode() collects
  // in larger chunks.
  EXPECT_EQ(encode("abc"), got);
}
}  // namespace
