/*
 * Tests a byte queue built from linked fixed-size blocks, with most cases placed just before, at
 * or just after a block boundary. Writes fill the last block and open new ones up to an optional
 * maximum, while reads drain from the front and hand finished blocks to a free list that the
 * queues share. Block counts and the length of that list show when a block is opened, kept or
 * returned. Line and text reads also report through captured messages, which a test has to clear
 * before it ends.
 */
#include "foundation/data_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/library_notify.h"
#include "tests/support/notify_capture.h"

namespace {

// Data bytes in one block. The remaining-space row with 8044 fixes it at 4072, since 2 * 4072 -
// 100 = 8044.
constexpr int B = DATA_QUEUE_BLOCK_DATA;

// Steps of 7 run through all 256 byte values before repeating, so shifted or swapped data shows
// up. The seed gives different callers different contents.
std::vector<unsigned char> pattern(int n, int seed = 0) {
  std::vector<unsigned char> v(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) v[static_cast<size_t>(i)] = static_cast<unsigned char>((i * 7 + seed) & 0xff);
  return v;
}

// Walks the shared list under its mutex, because queues on other threads may be changing it.
int free_blocks() {
  std::lock_guard<std::mutex> lock(data_queue_free_blocks_mutex);
  int n = 0;
  for (auto *b = data_queue_free_blocks; b; b = b->next) n++;
  return n;
}

class data_queue_test : public ::testing::Test {
 protected:
  void SetUp() override { notify_capture_clear(); }
  // A message left over fails the test, so a test that provokes one on purpose has to call
  // notify_capture_clear() itself.
  void TearDown() override { EXPECT_TRUE(notify_captured().empty()); }
};

// A block closes as soon as its last byte is written, not at the next write. After B bytes there
// is one closed block and another byte opens a second; after B + 1 bytes the second block is still
// open and takes it.
TEST_F(data_queue_test, BlockBoundaryTable) {
  struct {
    int written, blocks, write_block_open;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {B - 1, 1, 1}, {B, 1, 0}, {B + 1, 2, 1}, {2 * B, 2, 0}, {2 * B + 5, 3, 1}};
  for (const auto &c : cases) {
    vesk_data_queue q;
    auto data = pattern(c.written);
    EXPECT_EQ(q.write_bytes(data.data(), c.written), c.written);
    EXPECT_EQ(q.block_count(), c.blocks) << c.written;
    EXPECT_EQ(q.get_available(), c.written);
    // Whether the next byte opens a block tells if the last one was closed.
    int before = q.block_count();
    q.write_byte(1);
    EXPECT_EQ(q.block_count() - before, c.write_block_open ? 0 : 1) << c.written;
  }
}

TEST_F(data_queue_test, ReadingAFullBlockReturnsItAtOnce) {
  vesk_data_queue q;
  auto data = pattern(B + 1);
  q.write_bytes(data.data(), B + 1);
  // Counted after the write, which may itself have taken blocks from the free list.
  int free_before = free_blocks();
  std::vector<unsigned char> out(B);
  EXPECT_EQ(q.read_block(out.data(), B), B);
  EXPECT_EQ(q.block_count(), 1);
  EXPECT_EQ(free_blocks(), free_before + 1);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
  unsigned char last = 0;
  EXPECT_EQ(q.read_block(&last, 1), 1);
  EXPECT_EQ(last, data[B]);
}

TEST_F(data_queue_test, PartlyWrittenBlockStaysForLaterWrites) {
  vesk_data_queue q;
  q.write_string("hello");
  char out[16] = {};
  EXPECT_EQ(q.read_block(out, sizeof out), 5);  // more asked than there is
  EXPECT_STREQ(out, "hello");
  EXPECT_EQ(q.is_empty(), 1);
  // A block that is read out but not yet filled stays with the queue, so an empty queue can still
  // own one. The next write continues in it and the count stays at 1.
  EXPECT_EQ(q.block_count(), 1);
  EXPECT_EQ(q.read_block(out, 1), 0);
  q.write_string("ab");
  EXPECT_EQ(q.block_count(), 1);
  EXPECT_EQ(q.is_empty(), 0);
  EXPECT_EQ(q.get_available(), 2);
  EXPECT_EQ(q.read_block(out, 2), 2);
  EXPECT_EQ(out[0], 'a');
}

TEST_F(data_queue_test, BlockMaximum) {
  vesk_data_queue q(2);
  auto data = pattern(2 * B + 10);
  EXPECT_EQ(q.write_bytes(data.data(), 2 * B), 2 * B);
  EXPECT_EQ(q.write_byte(9), 0);
  // In these tests full() is expected to be 1 after a write has been refused or cut short, so they
  // do not settle what it says when the last block has just been filled.
  EXPECT_EQ(q.full(), 1);
  EXPECT_EQ(q.get_remaining_space(), 0);
  std::vector<unsigned char> out(B);
  EXPECT_EQ(q.read_block(out.data(), B), B);
  EXPECT_EQ(q.full(), 0);
  EXPECT_EQ(q.write_bytes(data.data(), 10), 10);
  EXPECT_EQ(q.get_available(), B + 10);
  // A write the maximum cuts off stores what fits and tells how much.
  vesk_data_queue r(1);
  EXPECT_EQ(r.write_bytes(data.data(), B + 10), B);
  EXPECT_EQ(r.full(), 1);
}

// A maximum of 0 or -1 means no limit, which is told as -1 and not as a large number. Room in the
// open block counts along with blocks not yet opened.
TEST_F(data_queue_test, RemainingSpaceTable) {
  struct {
    int maximum, written, space;
  } cases[] = {{2, 100, 8044}, {-1, 100, -1}, {0, 100, -1}, {1, 0, B}, {3, 2 * B, B}};
  for (const auto &c : cases) {
    vesk_data_queue q(c.maximum);
    auto data = pattern(c.written);
    q.write_bytes(data.data(), c.written);
    EXPECT_EQ(q.get_remaining_space(), c.space) << c.maximum << " " << c.written;
  }
}

TEST_F(data_queue_test, RoundTripAcrossManyBlocksInOddRuns) {
  vesk_data_queue q;
  auto data = pattern(5 * B + 123, 3);
  size_t pos = 0;
  // The runs of 4071 and 4073 sit one byte either side of a block, so the boundary is crossed at
  // changing offsets. Reading starts three places further on, to keep reads and writes from lining
  // up.
  int runs[] = {1, 4071, 2, 4073, 9000, 17};
  for (int i = 0; pos < data.size(); i++) {
    int n = std::min<int>(runs[i % 6], static_cast<int>(data.size() - pos));
    ASSERT_EQ(q.write_bytes(data.data() + pos, n), n);
    pos += static_cast<size_t>(n);
  }
  std::vector<unsigned char> out;
  unsigned char chunk[5000];
  for (int i = 0;; i++) {
    // The run of 9000 is cut to 5000, the size of chunk.
    int n = q.read_block(chunk, runs[(i + 3) % 6] > 5000 ? 5000 : runs[(i + 3) % 6]);
    if (!n) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  EXPECT_TRUE(out == data);
  EXPECT_EQ(q.is_empty(), 1);
  // The final block was only partly written, so it may stay behind after everything has been read.
  EXPECT_LE(q.block_count(), 1);
}

TEST_F(data_queue_test, ClearKeepsMaximum) {
  vesk_data_queue q(1);
  auto data = pattern(B);
  q.write_bytes(data.data(), B);
  q.write_byte(1);
  EXPECT_EQ(q.full(), 1);
  q.clear();
  EXPECT_EQ(q.block_count(), 0);
  EXPECT_EQ(q.full(), 0);
  EXPECT_EQ(q.is_empty(), 1);
  EXPECT_EQ(q.maximum_blocks(), 1);
  EXPECT_EQ(q.get_available(), 0);
}

TEST_F(data_queue_test, GetLine) {
  vesk_data_queue q;
  q.write_string("ab\ncd");
  vesk_fixed_string line;
  // The newline is removed from the queue but neither stored nor counted: "ab\n" gives 2 and
  // leaves the two bytes of "cd".
  EXPECT_EQ(q.get_line(line), 2);
  EXPECT_STREQ(line.data(), "ab");
  EXPECT_EQ(q.get_available(), 2);
  // The line buffer is replaced, not added to, so it holds "cd" and not "abcd".
  EXPECT_EQ(q.get_line(line), 2);  // partial line taken
  EXPECT_STREQ(line.data(), "cd");
  EXPECT_EQ(q.get_line(line), 0);
}

TEST_F(data_queue_test, GetLineAcrossBlocks) {
  vesk_data_queue q;
  // The x's with "yz" fill the first block exactly, which puts the newline first in the second
  // block. Finding it means crossing over, and the drained first block is given back.
  std::string text(B - 2, 'x');
  text += "yz\nrest";
  q.write_string(text.c_str());
  vesk_string_buffer line(10000);
  EXPECT_EQ(q.get_line(line), B);
  EXPECT_EQ(q.block_count(), 1);
  EXPECT_EQ(q.get_available(), 4);
}

TEST_F(data_queue_test, GetLineFullBufferStopsAndReports) {
  vesk_data_queue q;
  q.write_string("abcdef\n");
  vesk_string_buffer line(4);
  line.set_no_overflow_warning(1);
  EXPECT_EQ(q.get_line(line), 4);
  EXPECT_STREQ(line.data(), "abcd");
  // The three bytes "ef\n" stay queued, so the next call would go on with the rest of the same
  // line.
  EXPECT_EQ(q.get_available(), 3);
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "Warning in vesk_data_queue::get_line(), dest buffer full.");
  EXPECT_EQ(log[0].level, NOTIFY_SANITY);
  EXPECT_EQ(log[0].module_id, NOTIFY_MODULE_VESK_SOCKET);
  notify_capture_clear();
}

TEST_F(data_queue_test, CopyTextWithoutRemove) {
  vesk_data_queue q;
  vesk_fixed_string copy;
  // An empty queue is a success with nothing to copy.
  EXPECT_EQ(q.copy_text_without_remove(copy), 1);
  q.write_string("abc");
  EXPECT_EQ(q.copy_text_without_remove(copy), 1);
  EXPECT_STREQ(copy.data(), "abc");
  EXPECT_EQ(q.get_available(), 3);
  q.write_byte(0);
  // A zero byte cannot be carried in text, so it ends the copy with 0 even though the bytes before
  // it are fine.
  EXPECT_EQ(q.copy_text_without_remove(copy), 0);
  EXPECT_TRUE(notify_capture_contains("Warning in vesk_data_queue::copy_text_without_remove(), bailing on data zero."));
  notify_capture_clear();
  vesk_string_buffer small(3);
  small.set_no_overflow_warning(1);
  vesk_data_queue r;
  r.write_string("abc");
  EXPECT_EQ(r.copy_text_without_remove(small), 0);  // exactly filled counts as full
  EXPECT_TRUE(notify_capture_contains("Warning in vesk_data_queue::copy_text_without_remove(), dest buffer full."));
  notify_capture_clear();
}

TEST_F(data_queue_test, QueuesOnSeveralThreadsShareTheFreeList) {
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; t++)
    threads.emplace_back([t, &mismatches] {
      // Each thread has its own queue, so the free list is the state they contend for. The
      // unfilled last block is kept between rounds, so each round starts 17 bytes further into a
      // block than the one before.
      vesk_data_queue q;
      auto data = pattern(3 * B + 17, t);
      std::vector<unsigned char> out(data.size());
      for (int round = 0; round < 50; round++) {
        q.write_bytes(data.data(), static_cast<int>(data.size()));
        int got = q.read_block(out.data(), static_cast<int>(out.size()));
        if (got != static_cast<int>(data.size()) || out != data) mismatches++;
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
