// Memory for stores that only grow: large blocks mapped whole and aligned for huge pages, small
// ones from malloc, the byte arena whose copies never move, a vector growing across the line
// between the two, and bulk pool chunks taken as large blocks.
#include "foundation/large_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/bulk_pool.h"
#include "foundation/byte_arena.h"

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
  vesk_large_block_allocator<uint64_t> allocator;
  EXPECT_THROW(allocator.allocate(size_t(1) << 61), std::bad_alloc);
}

TEST(LargeBlocks, VectorKeepsItsContentsAcrossTheLine) {
  std::vector<uint32_t, vesk_large_block_allocator<uint32_t>> v;
  const uint32_t count = 3 * VESK_LARGE_BLOCK_BYTES / sizeof(uint32_t);
  for (uint32_t i = 0; i < count; i++) v.push_back(i * 2654435761u);
  for (uint32_t i = 0; i < count; i += 997) ASSERT_EQ(v[i], i * 2654435761u);
  v.resize(10);
  v.shrink_to_fit();
  EXPECT_EQ(v[9], 9 * 2654435761u);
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
