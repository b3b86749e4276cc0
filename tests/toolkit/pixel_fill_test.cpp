// Block fills of 32-bit pixels: every word of the block takes the pixel word and nothing
// around it changes, for narrow blocks (stored word by word) and wide ones (copied row by row).
#include "toolkit/pixel_fill.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PixelFill, FillsExactlyTheBlockAtEveryWidth) {
  struct block_case {
    int count, rows, left, top;
  };
  const block_case cases[] = {
      {1, 1, 0, 0},   {1, 40, 3, 2},  {2, 7, 0, 5},   {7, 3, 9, 1},  {8, 12, 1, 0},
      {9, 12, 2, 3},  {12, 1, 0, 0},  {31, 5, 4, 4},  {40, 13, 0, 1},
  };
  constexpr int kWidth = 64, kHeight = 48;
  constexpr uint32_t kAround = 0x11223344u, kWord = 0xff8040c0u;
  for (const block_case &c : cases) {
    std::vector<uint32_t> pixels(kWidth * kHeight, kAround);
    uint8_t *first = reinterpret_cast<uint8_t *>(&pixels[c.top * kWidth + c.left]);
    vesk_fill_rows(first, kWidth * 4, c.rows, c.count, kWord);
    int wrong = 0;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) {
        const bool inside = x >= c.left && x < c.left + c.count && y >= c.top && y < c.top + c.rows;
        wrong += pixels[y * kWidth + x] != (inside ? kWord : kAround);
      }
    EXPECT_EQ(wrong, 0) << c.count << " words x " << c.rows << " rows at " << c.left << "," << c.top;
  }
}

TEST(PixelFill, EmptyBlocksWriteNothing) {
  std::vector<uint32_t> pixels(16, 7u);
  uint8_t *first = reinterpret_cast<uint8_t *>(pixels.data());
  vesk_fill_rows(first, 16, 0, 4, 1u);
  vesk_fill_rows(first, 16, 4, 0, 1u);
  vesk_fill_rows(first, 16, -1, 4, 1u);
  for (uint32_t p : pixels) EXPECT_EQ(p, 7u);
}
