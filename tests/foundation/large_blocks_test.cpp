// Memory for stores that only grow: large blocks mapped whole and aligned for huge pages, small
// ones from malloc, blocks that grow across the line between the two and between huge pages,
// the growing array built on them, the byte arena whose copies never move, and bulk pool chunks
// taken as large blocks.
#include "foundation/large_blocks.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/bulk_pool.h"
#include "foundation/byte_arena.h"
#include "foundation/large_array.h"

namespace {

TEST(LargeBlocks, SmallAndLargeBlocksAreWholeAndLargeOnesAligned) {
  for (size_t bytes : {size_t(0), size_t(1), size_t(4096), VESK_LARGE_BLOCK_MAPPED - 1,
                       VESK_LARGE_BLOCK_MAPPED, VESK_LARGE_BLOCK_BYTES, 3 * VESK_LARGE_BLOCK_BYTES + 5}) {
    char *block = static_cast<char *>(vesk_large_block_allocate(bytes));
    ASSERT_NE(block, nullptr) << bytes;
    if (bytes >= VESK_LARGE_BLOCK_MAPPED && vesk_large_blocks_mapped()) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % VESK_LARGE_BLOCK_BYTES, 0u) << bytes;
    }
    // Every byte asked for is there (a mapping cut short would fault here).
    if (bytes) {
      memset(block, 0x5a, bytes);
      EXPECT_EQ(block[bytes - 1], 0x5a);
    }
    vesk_large_block_release(block, bytes);
  }
  vesk_large_block_release(nullptr, VESK_LARGE_BLOCK_BYTES);
}

TEST(LargeBlocks, SizesNoMappingCanHoldGiveNull) {
  // Without huge pages the sizes go to malloc, which a sanitizer stops rather than answer null.
  if (!vesk_large_blocks_mapped()) GTEST_SKIP() << "large blocks come from malloc here";
  // Too large for any address space, and so large that rounding up to huge pages overflows.
  for (size_t bytes : {size_t(1) << 62, static_cast<size_t>(-1), static_cast<size_t>(-1) - VESK_LARGE_BLOCK_BYTES})
    EXPECT_EQ(vesk_large_block_allocate(bytes), nullptr) << bytes;
  // A growth that cannot be had leaves the block as it was.
  char *block = static_cast<char *>(vesk_large_block_allocate(VESK_LARGE_BLOCK_BYTES));
  ASSERT_NE(block, nullptr);
  memset(block, 0x33, VESK_LARGE_BLOCK_BYTES);
  EXPECT_EQ(vesk_large_block_grow(block, VESK_LARGE_BLOCK_BYTES, size_t(1) << 62), nullptr);
  EXPECT_EQ(block[VESK_LARGE_BLOCK_BYTES - 1], 0x33);
  vesk_large_block_release(block, VESK_LARGE_BLOCK_BYTES);
}

// Fills bytes [from, to) with a pattern of their offsets; 1 when they hold it.
void fill_pattern(char *block, size_t from, size_t to) {
  for (size_t i = from; i < to; i++) block[i] = static_cast<char>(i * 131 >> 3);
}
bool holds_pattern(const char *block, size_t to) {
  for (size_t i = 0; i < to; i++)
    if (block[i] != static_cast<char>(i * 131 >> 3)) return false;
  return true;
}

TEST(LargeBlocks, GrowingKeepsTheContentsAcrossTheLineAndBetweenHugePages) {
  // From malloc to malloc, across the line, in place between huge pages, and (with the next
  // addresses taken) moved to a new place.
  const size_t sizes[] = {100, 5000, VESK_LARGE_BLOCK_MAPPED + 1, VESK_LARGE_BLOCK_BYTES * 2,
                          VESK_LARGE_BLOCK_BYTES * 2 + 7, VESK_LARGE_BLOCK_BYTES * 5};
  char *block = static_cast<char *>(vesk_large_block_allocate(10));
  ASSERT_NE(block, nullptr);
  fill_pattern(block, 0, 10);
  size_t held = 10;
  for (size_t bytes : sizes) {
    void *after = MAP_FAILED;
    if (held >= VESK_LARGE_BLOCK_MAPPED && vesk_large_blocks_mapped()) {
      // Takes the addresses just after the block, so that it cannot grow in place.
      const size_t end = (held + VESK_LARGE_BLOCK_BYTES - 1) / VESK_LARGE_BLOCK_BYTES * VESK_LARGE_BLOCK_BYTES;
      after = mmap(block + end, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    }
    char *grown = static_cast<char *>(vesk_large_block_grow(block, held, bytes));
    if (after != MAP_FAILED) munmap(after, 4096);
    ASSERT_NE(grown, nullptr) << bytes;
    if (bytes >= VESK_LARGE_BLOCK_MAPPED && vesk_large_blocks_mapped()) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % VESK_LARGE_BLOCK_BYTES, 0u) << bytes;
    }
    ASSERT_TRUE(holds_pattern(grown, held)) << bytes;
    fill_pattern(grown, held, bytes);
    block = grown;
    held = bytes;
  }
  EXPECT_TRUE(holds_pattern(block, held));
  vesk_large_block_release(block, held);
  void *fresh = vesk_large_block_grow(nullptr, 0, 64);
  EXPECT_NE(fresh, nullptr) << "null grows like a new block";
  vesk_large_block_release(fresh, 64);
}

struct record {
  uint32_t a;
  uint16_t b = 7;
};

TEST(LargeArray, KeepsItsRecordsAcrossTheLineAndStartsNewOnesAfresh) {
  vesk_large_array<uint32_t> v;
  const uint32_t count = 3 * VESK_LARGE_BLOCK_BYTES / sizeof(uint32_t);
  for (uint32_t i = 0; i < count; i++) v.push_back(i * 2654435761u);
  ASSERT_EQ(v.size(), count);
  for (uint32_t i = 0; i < count; i += 997) ASSERT_EQ(v[i], i * 2654435761u);
  EXPECT_EQ(v.back(), (count - 1) * 2654435761u);
  uint64_t sum = 0;
  for (uint32_t x : v) sum += x;
  EXPECT_NE(sum, 0u);
  v.clear();
  EXPECT_TRUE(v.empty());
  v.shrink_to_fit();
  v.push_back(5);
  EXPECT_EQ(v[0], 5u);

  // Records made by growing take their initial values, whatever the memory held before.
  vesk_large_array<record> r;
  for (int i = 0; i < 1000; i++) r.emplace_back().a = 0xdeadbeef;
  r.clear();
  r.resize(1500);
  EXPECT_EQ(r[0].b, 7);
  EXPECT_EQ(r[1499].b, 7);
  EXPECT_EQ(r.emplace_back(record{3, 4}).b, 4);
  EXPECT_EQ(r.size(), 1501u);
}

TEST(ByteArena, CopiesStayWhereTheyWerePut) {
  vesk_byte_arena arena;
  std::vector<std::pair<const char *, std::string>> kept;
  int64_t total = 0;
  // Many small copies across the growing blocks, now and then one larger than a block.
  for (int i = 0; i < 200000; i++) {
    std::string text = "line " + std::to_string(i);
    if (i % 50000 == 7) text.assign(3 * VESK_LARGE_BLOCK_BYTES / 2, char('a' + i % 26));
    kept.emplace_back(arena.store(text.data(), text.size()), text);
    total += static_cast<int64_t>(text.size());
  }
  EXPECT_EQ(arena.bytes_stored(), total);
  for (const auto &k : kept) ASSERT_EQ(std::string(k.first, k.second.size()), k.second);
  EXPECT_NE(arena.store("", 0), nullptr);
  arena.clear();
  EXPECT_EQ(arena.bytes_stored(), 0);
  const char *again = arena.store("abc", 3);
  EXPECT_EQ(std::string(again, 3), "abc");
}

TEST(ByteArena, NoMemoryForABlockExitsWithCodeOne) {
  if (!vesk_large_blocks_mapped()) GTEST_SKIP() << "large blocks come from malloc here";
  EXPECT_EXIT(
      {
        vesk_byte_arena arena;
        arena.store("x", 1);
        // Never read: the block for it cannot be had.
        arena.store("x", size_t(1) << 62);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(BulkPoolLargeChunks, RecordsOfAHugePageChunkAreUsableAndGoBack) {
  bulk_pool_free_at_exit = 1;
  {
    vesk_bulk_pool pool("struct large_chunk_record", 40, static_cast<int>(VESK_LARGE_BLOCK_BYTES));
    const int per_chunk = vesk_bulk_records_per_chunk(40, static_cast<int>(VESK_LARGE_BLOCK_BYTES));
    // Two whole chunks and a bit: every record distinct and writable.
    std::vector<uint64_t *> taken;
    for (int i = 0; i < 2 * per_chunk + 3; i++) {
      auto *r = static_cast<uint64_t *>(pool.allocate());
      ASSERT_NE(r, nullptr);
      for (int w = 0; w < 5; w++) r[w] = static_cast<uint64_t>(i) * 5 + w;
      taken.push_back(r);
    }
    for (size_t i = 0; i < taken.size(); i++) ASSERT_EQ(taken[i][4], i * 5 + 4);
    // The first record opens a chunk, which lies on a huge page boundary.
    if (vesk_large_blocks_mapped()) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(taken[0]) % VESK_LARGE_BLOCK_BYTES, 0u);
    }
    for (uint64_t *r : taken) pool.release(r);
  }
  bulk_pool_free_at_exit = 0;
}

}  // namespace
