/*
 * Checks the CRC-32 functions against zlib and known values, the small hashes against fixed
 * results, and the angle function against a table of directions. The CRC tests vary length, start
 * alignment and fill, and hold the default and portable versions to the same answers. The hash
 * values are exact, so a change to a hash formula shows up here.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <thread>
#include <vector>

#include "foundation/angle.h"
#include "foundation/crc32.h"
#include "foundation/small_hash.h"

namespace {

TEST(crc32, CheckValueAndEmpty) {
  EXPECT_EQ(vesk_crc32("123456789", 9), 0xCBF43926u);
  // A length of zero or less gives 0, as do an empty and a null string.
  EXPECT_EQ(vesk_crc32("x", 0), 0u);
  EXPECT_EQ(vesk_crc32("x", -4), 0u);
  EXPECT_EQ(vesk_crc32_string("123456789"), 0xCBF43926u);
  EXPECT_EQ(vesk_crc32_string(""), 0u);
  EXPECT_EQ(vesk_crc32_string(nullptr), 0u);
}

TEST(crc32, MatchesZlibForEveryLengthUpTo5000) {
  std::mt19937 gen(12345);
  // The start moves by up to 15 bytes, so the spare 16 keep the longest run inside the data.
  std::vector<unsigned char> data(5000 + 16);
  for (auto &b : data) b = static_cast<unsigned char>(gen());
  // Every length, and every alignment of the start for the word-wise rounds.
  for (int len = 0; len <= 5000; len++) {
    int offset = len % 16;
    uLong expected = crc32(0L, data.data() + offset, static_cast<uInt>(len));
    ASSERT_EQ(vesk_crc32(data.data() + offset, len), len ? expected : 0u) << "length " << len;
    ASSERT_EQ(vesk_crc32_portable(data.data() + offset, len), len ? expected : 0u) << "length " << len;
  }
}

TEST(crc32, PatternedInputsMatchZlib) {
  for (unsigned char fill : {0x00, 0xFF, 0x80, 0x01}) {
    // 4099 is 4096 + 3, which leaves a short tail after the word-wise rounds.
    std::vector<unsigned char> data(4099, fill);
    EXPECT_EQ(vesk_crc32(data.data(), 4099), crc32(0L, data.data(), 4099));
  }
}

TEST(crc32, FirstUseFromManyThreads) {
  std::vector<std::thread> threads;
  std::vector<uint32_t> results(8);
  // The calls may overlap, so any setup made on first use has to allow for that. Each thread
  // writes its own element of a vector already at full size, so results needs no lock.
  for (int i = 0; i < 8; i++) threads.emplace_back([&results, i] { results[i] = vesk_crc32("123456789", 9); });
  for (auto &t : threads) t.join();
  for (uint32_t r : results) EXPECT_EQ(r, 0xCBF43926u);
}

TEST(small_hash, Vectors) {
  EXPECT_EQ(vesk_string_hash(""), 447547777u);
  EXPECT_EQ(vesk_string_hash("abc"), 0x4AF578A2u);
  EXPECT_EQ(vesk_bytes_hash("abc", 3), 0x98E230CCu);
  EXPECT_EQ(vesk_bytes_hash("", 0), 0xC6B3FF46u);
  EXPECT_EQ(vesk_coordinate_hash(0, 0, 0), 0x75ADDC12u);
  EXPECT_EQ(vesk_coordinate_hash(1, 2, 3), 0xAD49DBB3u);
  // The two-argument form equals the three-argument one with 3 in the middle and the second
  // coordinate last.
  EXPECT_EQ(vesk_coordinate_hash(1, 2), vesk_coordinate_hash(1, 3, 2));
  EXPECT_EQ(vesk_int_hash(0), 0x789789F4u);
  // A step of one adds a fixed amount, with the sum wrapping at 32 bits.
  EXPECT_EQ(vesk_int_hash(1), 0xDEECE66Du + 0x789789F4u);
  // The string hash takes bytes as unsigned.
  EXPECT_NE(vesk_string_hash("\xff"), vesk_string_hash("\x7f"));
}

// Degrees round to the nearest whole number in 0 to 359: (2, 1) is about 26.57 and gives 27, and
// (10, -1) is about 354.29 and gives 354. With dx 0, a dy of zero counts as upward, so (0, 0)
// gives 90.
TEST(angle, WholeDegreesTable) {
  struct {
    int dx, dy, degrees;
  } cases[] = {{0, 5, 90},    {0, -5, 270},   {0, 0, 90},  {1, 0, 0},    {-1, 0, 180}, {1, 1, 45},
               {1, -1, 315},  {-1, -1, 225},  {10, -1, 354}, {-1, 1, 135}, {2, 1, 27},  {100, 1, 1}};
  for (const auto &c : cases) EXPECT_EQ(vesk_angle_degrees(c.dx, c.dy), c.degrees) << c.dx << "," << c.dy;
  EXPECT_DOUBLE_EQ(vesk_angle_degrees(0.0, -1.0), 270.0);
  EXPECT_NEAR(vesk_angle_degrees(1.0, -1.0), 315.0, 1e-6);
  EXPECT_NEAR(vesk_angle_degrees(-1.0, 1.0), 135.0, 1e-6);
}

}  // namespace
