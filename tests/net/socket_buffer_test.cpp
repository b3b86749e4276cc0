/*
 * Exercises the pooled output buffer: the limit on appended data, partial and blocked writes,
 * failing descriptors, pool growth and chain release. The fixture takes one buffer from the pool
 * for each test, resets it and clears the captured notifications, then gives the buffer back at
 * the end. Tests that need a working descriptor call make_pair() first; try_write() then sends
 * through one end while drain() empties the other. Throughout, try_write() answers 0 when nothing
 * is left to send, 1 when bytes remain and -1 on failure.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net/socket_buffer.h"
#include "tests/support/notify_capture.h"
#include "tests/support/process_settings_holder.h"

namespace {

class SocketBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    buffer = vesk_socket_buffer::get();
    buffer->reset();
    notify_capture_clear();
  }
  void TearDown() override {
    vesk_socket_buffer::release(buffer);
    for (int fd : pair)
      if (fd >= 0) close(fd);
  }
  // A connected pair with small kernel buffers; our end non-blocking.
  void make_pair() {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // The small sizes keep a full buffer from fitting into the kernel at once, which is what
    // brings about partial writes.
    int small = 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // The same thread writes and drains, so a blocking write on a full pair would hang the test
    // for good.
    fcntl(pair[0], F_SETFL, O_NONBLOCK);
    ours.fd = pair[0];
  }
  std::string drain() {
    std::string got;
    char piece[65536];
    ssize_t n;
    // Without this the last read would wait for more data; now it fails once the pair is empty,
    // which ends the loop.
    fcntl(pair[1], F_SETFL, O_NONBLOCK);
    while ((n = read(pair[1], piece, sizeof piece)) > 0) got.append(piece, static_cast<size_t>(n));
    return got;
  }
  vesk_socket_buffer *buffer = nullptr;
  int pair[2] = {-1, -1};
  vesk_network_socket ours;
};

TEST_F(SocketBuffer, FillerKeepsTheLimitAndTheEndMark) {
  std::string big(40000, 'b');
  // 40000 bytes are offered, but append() takes only what fits and returns that count; once full
  // it takes 0.
  EXPECT_EQ(buffer->append(big.data(), static_cast<int>(big.size())), SOCKET_BUFFER_MAX_DATA);
  EXPECT_EQ(buffer->length, SOCKET_BUFFER_MAX_DATA);
  EXPECT_EQ(buffer->data[SOCKET_BUFFER_END_MARK], 0);
  EXPECT_EQ(buffer->append("x", 1), 0);
}

TEST_F(SocketBuffer, PartialWritesContinueFromTheFirstUnwrittenByte) {
  make_pair();
  std::string pattern(SOCKET_BUFFER_MAX_DATA, 0);
  // Letters cycle with the index (27 % 26 = 1 gives 'b'), so skipped or repeated bytes show up in
  // the final comparison.
  for (size_t i = 0; i < pattern.size(); i++) pattern[i] = static_cast<char>('a' + i % 26);
  buffer->append(pattern.data(), static_cast<int>(pattern.size()));
  std::string received;
  int result = 1, rounds = 0;
  // The cap of 1000 rounds turns a write that makes no progress into a failed check on the result
  // instead of an endless loop.
  while (result == 1 && rounds++ < 1000) {
    result = vesk_socket_buffer::try_write(buffer, nullptr, &ours);
    if (result == 1) {
      EXPECT_LT(buffer->written, buffer->length);
    }
    received += drain();
  }
  EXPECT_EQ(result, 0);
  received += drain();
  EXPECT_EQ(received, pattern);
}

TEST_F(SocketBuffer, WouldBlockLeavesTheBufferUnchanged) {
  make_pair();
  std::string filler(1 << 20, 'f');
  // Short writes return a positive count and go on; the loop ends when the kernel has no room
  // left.
  while (write(pair[0], filler.data(), filler.size()) > 0) {
  }
  buffer->append("abc", 3);
  EXPECT_EQ(vesk_socket_buffer::try_write(buffer, nullptr, &ours), 1);
  EXPECT_EQ(buffer->written, 0);
  EXPECT_EQ(buffer->length, 3);
}

TEST_F(SocketBuffer, BrokenPipeFailsSilently) {
  process_settings_holder settings;
  // With the default action, writing to a pair whose other end is closed would kill the test
  // process before an error came back.
  signal(SIGPIPE, SIG_IGN);  // as init_ssl and the framework's start-up leave it
  make_pair();
  close(pair[1]);
  // Marks the end as closed, so TearDown() does not close the same number a second time.
  pair[1] = -1;
  buffer->append("abc", 3);
  EXPECT_EQ(vesk_socket_buffer::try_write(buffer, nullptr, &ours), -1);
  EXPECT_TRUE(notify_captured().empty());
}

TEST_F(SocketBuffer, BadDescriptorIsReportedWithItsCode) {
  vesk_network_socket closed;
  // Relies on no open descriptor having this number, so the write itself fails.
  closed.fd = 987;
  buffer->append("abc", 3);
  EXPECT_EQ(vesk_socket_buffer::try_write(buffer, nullptr, &closed), -1);
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_socket_buffer::try_write(), write failed with vesk_network_socket error code -11."));
}

TEST_F(SocketBuffer, EmptyBufferIsReportedAndCountsAsWritten) {
  vesk_network_socket closed;
  // Nothing was appended since SetUp() reset the buffer, so its length is 0: that is reported, yet
  // the result is the one for a finished write.
  EXPECT_EQ(vesk_socket_buffer::try_write(buffer, nullptr, &closed), 0);
  EXPECT_TRUE(notify_capture_contains("Error in vesk_socket_buffer::try_write(), data size was zero?  xlen was 0."));
}

TEST_F(SocketBuffer, PoolGrowsByTwoBuffersAndReportsIt) {
  const char *const growth =
      "Allocating      2 objects of size  32016 (    64032 bytes), type 'vesk_socket_buffer'";
  // The pool keeps what earlier tests of the process gave back: it is emptied first.
  std::vector<vesk_socket_buffer *> taken;
  notify_capture_clear();
  while (!notify_capture_contains(growth) && taken.size() < 100000) taken.push_back(vesk_socket_buffer::get());
  ASSERT_TRUE(notify_capture_contains(growth));
  // The growth brought two buffers: the one just taken and the next; the one after grows again.
  notify_capture_clear();
  taken.push_back(vesk_socket_buffer::get());
  EXPECT_TRUE(notify_captured().empty());
  taken.push_back(vesk_socket_buffer::get());
  EXPECT_TRUE(notify_capture_contains(growth));
  for (vesk_socket_buffer *each : taken) vesk_socket_buffer::release(each);
}

TEST_F(SocketBuffer, ChainGoesBackToThePool) {
  vesk_socket_buffer *a = vesk_socket_buffer::get();
  vesk_socket_buffer *b = vesk_socket_buffer::get();
  a->next = b;
  b->next = nullptr;
  vesk_socket_buffer *head = a;
  vesk_socket_buffer::release_chain(&head);
  EXPECT_EQ(head, nullptr);
  vesk_socket_buffer::release_chain(nullptr);
  // Last released, first taken.
  vesk_socket_buffer *again = vesk_socket_buffer::get();
  // The chain is released from its head, a and then b, so b is the first to be handed out again.
  EXPECT_EQ(again, b);
  vesk_socket_buffer::release(again);
}

}  // namespace
