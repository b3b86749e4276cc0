// Block fills of 32-bit pixels: every word of the block takes the pixel word and nothing
// around it changes, for narrow blocks (stored word by word) and wide ones (copied row by row);
// the same for setting bits in every word of a block.
#include "toolkit/pixel_fill.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct block_case {
  int count, rows, left, top;
};
const block_case kBlocks[] = {
    {1, 1, 0, 0},   {1, 40, 3, 2},  {2, 7, 0, 5},   {7, 3, 9, 1},  {8, 12, 1, 0},
    {9, 12, 2, 3},  {12, 1, 0, 0},  {31, 5, 4, 4},  {40, 13, 0, 1},
};
constexpr int kWidth = 64, kHeight = 48;
constexpr uint32_t kAround = 0x11223344u;

// Runs write on each block of a 64 x 48 field of kAround; counts the words that differ from
// what inside(word) or kAround should be.
template <typename Write>
void check_blocks(Write write, uint32_t inside_word) {
  for (const block_case &c : kBlocks) {
    std::vector<uint32_t> pixels(kWidth * kHeight, kAround);
    write(reinterpret_cast<uint8_t *>(&pixels[c.top * kWidth + c.left]), c);
    int wrong = 0;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) {
        const bool inside = x >= c.left && x < c.left + c.count && y >= c.top && y < c.top + c.rows;
        wrong += pixels[y * kWidth + x] != (inside ? inside_word : kAround);
      }
    EXPECT_EQ(wrong, 0) << c.count << " words x " << c.rows << " rows at " << c.left << "," << c.top;
  }
}

}  // namespace

TEST(PixelFill, FillsExactlyTheBlockAtEveryWidth) {
  constexpr uint32_t kWord = 0xff8040c0u;
  check_blocks([](uint8_t *first, const block_case &c) {
    vesk_fill_rows(first, kWidth * 4, c.rows, c.count, kWord);
  }, kWord);
}

TEST(PixelFill, SetsBitsInExactlyTheBlockAtEveryWidth) {
  constexpr uint32_t kMask = 0xff000000u;
  check_blocks([](uint8_t *first, const block_case &c) {
    vesk_or_rows(first, kWidth * 4, c.rows, c.count, kMask);
  }, kAround | kMask);
}

TEST(PixelFill, EmptyBlocksWriteNothing) {
  std::vector<uint32_t> pixels(16, 7u);
  uint8_t *first = reinterpret_cast<uint8_t *>(pixels.data());
  vesk_fill_rows(first, 16, 0, 4, 1u);
  vesk_fill_rows(first, 16, 4, 0, 1u);
  vesk_fill_rows(first, 16, -1, 4, 1u);
  vesk_or_rows(first, 16, 0, 4, 8u);
  vesk_or_rows(first, 16, 4, 0, 8u);
  for (uint32_t p : pixels) EXPECT_EQ(p, 7u);
}
