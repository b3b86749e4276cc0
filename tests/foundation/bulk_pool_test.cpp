/*
 * Exercises the pool that hands out fixed-size records from larger chunks, and the growing pointer
 * array, which shares its allocation hook. Tests swap vesk_bulk_malloc for a function that fails a
 * set number of times, to reach the fallback and exit paths. Chunk growth is observed through
 * captured messages and through totals shared by the pools, so the tests compare differences in
 * the totals and not absolute values.
 */
#include "foundation/bulk_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/library_notify.h"
#include "foundation/pointer_array.h"
#include "tests/support/notify_capture.h"

namespace {

class bulk_pool_test : public ::testing::Test {
 protected:
  // Pools made by a test go away with it; the program's own pools keep their chunks.
  void SetUp() override {
    notify_capture_clear();
    bulk_pool_free_at_exit = 1;
  }
  void TearDown() override {
    // Puts the real allocator back, so that failing_malloc does not carry over into the next test.
    vesk_bulk_malloc = malloc;
    bulk_pool_free_at_exit = 0;
  }
};

// Sizes round up to a multiple of 8, with 8 as the least, and a chunk holds as many whole records
// as fit, but at least one. So 20 becomes 24 and 4096 / 24 gives 170, while 104 in a chunk of 50
// still gives 1.
TEST_F(bulk_pool_test, RoundingAndRecordsPerChunkTable) {
  struct {
    int record, chunk, rounded, per_chunk;
  } cases[] = {{20, 4096, 24, 170}, {0, 64, 8, 8},         {100, 50, 104, 1},    {32016, 65536, 32016, 2},
               {16, 4096, 16, 256}, {32, 1024, 32, 32},    {48, 65536, 48, 1365}, {32, 262144, 32, 8192}};
  for (const auto &c : cases) {
    EXPECT_EQ(vesk_bulk_rounded_record_size(c.record), c.rounded) << c.record;
    EXPECT_EQ(vesk_bulk_records_per_chunk(c.record, c.chunk), c.per_chunk) << c.record;
  }
}

TEST_F(bulk_pool_test, ChunkIsLinkedAndNoted) {
  int64_t bytes_before;
  int chunks_before;
  vesk_bulk_allocate_totals(&bytes_before, &chunks_before);
  vesk_bulk_pool pool("vesk_socket_buffer", 32016, 65536);
  void *a = pool.allocate();
  void *b = pool.allocate();
  EXPECT_EQ(static_cast<char *>(b) - static_cast<char *>(a), 32016);
  int64_t bytes;
  int chunks;
  vesk_bulk_allocate_totals(&bytes, &chunks);
  // Two records of 32016 bytes are counted, not the nominal 65536: the remainder that cannot hold
  // a record is left out.
  EXPECT_EQ(bytes - bytes_before, 64032);
  EXPECT_EQ(chunks - chunks_before, 1);
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "Allocating      2 objects of size  32016 (    64032 bytes), type 'vesk_socket_buffer'");
  EXPECT_EQ(log[0].level, NOTIFY_INFO);
  EXPECT_EQ(log[0].module_id, NOTIFY_MODULE_VESK_BULK_ALLOCATE);
  // The chunk is used up: the next take grows and notes another chunk.
  pool.allocate();
  EXPECT_EQ(notify_captured().size(), 2u);
}

TEST_F(bulk_pool_test, LastReleasedFirstTaken) {
  vesk_bulk_pool pool("test record", 20, 4096);
  std::set<void *> distinct;
  void *r[5];
  for (auto &p : r) {
    p = pool.allocate();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    distinct.insert(p);
  }
  EXPECT_EQ(distinct.size(), 5u);
  pool.release(r[1]);
  pool.release(r[3]);
  EXPECT_EQ(pool.allocate(), r[3]);
  EXPECT_EQ(pool.allocate(), r[1]);
}

// Pools on two threads at once (the main loop's and the soundpack updater's, say) both count in
// the totals: no chunk is lost from them.
TEST_F(bulk_pool_test, TotalsCountTheChunksOfPoolsOnTwoThreadsAtOnce) {
  constexpr int kThreads = 2, kChunks = 20000;
  int64_t bytes_before;
  int chunks_before;
  vesk_bulk_allocate_totals(&bytes_before, &chunks_before);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&ready] {
      // One record a chunk: every take grows the pool.
      vesk_bulk_pool pool("test record", 8, 8);
      // Both threads wait here until the other has arrived, so that their growth overlaps and a
      // lost update to the totals could show.
      ready++;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kChunks; i++) pool.allocate();
    });
  }
  for (std::thread &thread : threads) thread.join();
  int64_t bytes;
  int chunks;
  vesk_bulk_allocate_totals(&bytes, &chunks);
  // The pools were destroyed when their threads ended, so this also requires that the totals do
  // not go down with a pool. The sums are 40000 chunks and 320000 bytes.
  EXPECT_EQ(chunks - chunks_before, kThreads * kChunks);
  EXPECT_EQ(bytes - bytes_before, int64_t(kThreads) * kChunks * 8);
}

// How many of the next calls to failing_malloc return null; after that it passes requests on to
// malloc. Set it before the hook is used.
int failures_left;
void *failing_malloc(size_t bytes) {
  if (failures_left > 0) {
    failures_left--;
    return nullptr;
  }
  return malloc(bytes);
}

TEST_F(bulk_pool_test, FailedChunkFallsBackToSingleRecord) {
  failures_left = 1;
  vesk_bulk_malloc = failing_malloc;
  vesk_bulk_pool pool("struct extra_desc", 48, 65536);
  void *a = pool.allocate();
  ASSERT_NE(a, nullptr);
  auto log = notify_captured();
  // The first message announces the chunk and the second reports its failure. The retry for one
  // record adds no message of its own.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].text,
            "Error in vesk_bulk_allocate(), malloc failed for   1365 objects of size     48 (    65520 bytes), "
            "type 'struct extra_desc'.  Trying single object.");
  EXPECT_EQ(log[1].level, NOTIFY_HARDFAIL);
  EXPECT_EQ(log[1].module_id, NOTIFY_MODULE_VESK_BULK_ALLOCATE);
  // The single record is the whole chunk: the next take grows again.
  pool.allocate();
  EXPECT_EQ(notify_captured().size(), 3u);
}

TEST_F(bulk_pool_test, NoMemoryAtAllExitsWithCodeOne) {
  EXPECT_EXIT(
      {
        failures_left = 2;
        vesk_bulk_malloc = failing_malloc;
        vesk_bulk_pool pool("struct extra_desc", 48, 65536);
        pool.allocate();
      },
      ::testing::ExitedWithCode(1), "");
}

// Capacity doubles when a push finds the array full: the 14th push takes it from 13 to 26, and the
// 27th to 52.
TEST(pointer_array, GrowsFromThirteenKeepingOrder) {
  vesk_pointer_array array;
  EXPECT_EQ(array.capacity(), 13);
  int items[40];
  for (int i = 0; i < 13; i++) array.push(&items[i]);
  EXPECT_EQ(array.capacity(), 13);
  array.push(&items[13]);
  EXPECT_EQ(array.capacity(), 26);
  for (int i = 14; i < 40; i++) array.push(&items[i]);
  EXPECT_EQ(array.capacity(), 52);
  ASSERT_EQ(array.count(), 40);
  for (int i = 0; i < 40; i++) EXPECT_EQ(array[i], &items[i]);
}

TEST(pointer_array, RemoveAtTable) {
  int items[4];
  vesk_pointer_array array;
  for (auto &i : items) array.push(&i);
  // Indexes outside 0 to count - 1 are ignored. Removing from the front then moves the later
  // pointers down, keeping their order.
  array.remove_at(-1);
  array.remove_at(4);
  EXPECT_EQ(array.count(), 4);
  array.remove_at(3);
  EXPECT_EQ(array.count(), 3);
  array.remove_at(0);
  ASSERT_EQ(array.count(), 2);
  EXPECT_EQ(array[0], &items[1]);
  EXPECT_EQ(array[1], &items[2]);
}

// One failed allocation is enough to exit here, unlike in the pool, which first tries a smaller
// request. EXPECT_EXIT runs the block in a child process, so the hook and counter set inside do
// not change this one.
TEST(pointer_array, FailedGrowthExitsWithCodeOne) {
  EXPECT_EXIT(
      {
        failures_left = 1;
        vesk_bulk_malloc = failing_malloc;
        vesk_pointer_array array;
        for (int i = 0; i < 14; i++) array.push(nullptr);
      },
      ::testing::ExitedWithCode(1), "");
  vesk_bulk_malloc = malloc;
}

}  // namespace
