// The socket world's bookkeeping: close times, destruction under the lock, the destruct chain.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/server_socket.h"
#include "net/server_time.h"
#include "tests/net/net_test_support.h"
#include "tests/support/notify_capture.h"

namespace {

class SocketWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    update_server_time();
    notify_capture_clear();
  }
};

TEST_F(SocketWorld, SocketWithFutureCloseTimeIsKeptUntilItsTime) {
  bool alive = true;
  auto *socket = new recording_socket(0);
  // The socket may be gone after any pass, so its end is watched through this local flag, never
  // through the pointer.
  socket->alive_flag = &alive;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  socket->net_socket.fd = pair[0];
  // The descriptor was put in by hand rather than opened by the socket, so the count is raised by
  // hand too; destruction lowers it again.
  vesk_open_socket_count++;
  socket->close_time = server_time_seconds + 5;
  vesk_server_socket::read_sockets();
  EXPECT_TRUE(alive);
  server_time_seconds += 4;
  vesk_server_socket::read_sockets();
  EXPECT_TRUE(alive);
  // 5 seconds have now passed since the close time was set: at +4 the socket was kept, at exactly
  // +5 it is due.
  server_time_seconds += 1;
  int sockets = vesk_open_socket_count.load();
  vesk_server_socket::read_sockets();
  EXPECT_FALSE(alive);
  EXPECT_EQ(vesk_open_socket_count.load(), sockets - 1);
  EXPECT_FALSE(notify_capture_contains("CRITICAL ERROR"));
  // The other end was closed along with the socket, so only the peer is left to close.
  close(pair[1]);
}

TEST_F(SocketWorld, ReferencedSocketWaitsOnTheDestructChain) {
  bool alive = true;
  auto *socket = new recording_socket(0);
  socket->alive_flag = &alive;
  // A held reference keeps a socket that is due from being destroyed: the read pass moves it to
  // the destruct chain, where it stays until the count drops.
  socket->reference_count = 1;
  socket->close_time = server_time_seconds;
  vesk_server_socket::read_sockets();
  EXPECT_TRUE(alive);
  EXPECT_EQ(is_in_destruct_chain(socket), 1);
  vesk_server_socket::run_destruct_chain();
  EXPECT_TRUE(alive);
  socket->decrement_reference_count();
  // Uses the write pass instead of calling run_destruct_chain() directly, which shows that this
  // pass frees waiting sockets as well.
  vesk_server_socket::write_sockets();
  EXPECT_FALSE(alive);
}

TEST_F(SocketWorld, NegativeReferenceCountIsReportedAndStillDestroyed) {
  bool alive = true;
  auto *socket = new recording_socket(0);
  socket->alive_flag = &alive;
  // The positive count is needed first to get the socket onto the chain; only there is it turned
  // negative.
  socket->reference_count = 1;
  socket->close_time = server_time_seconds;
  vesk_server_socket::read_sockets();
  socket->reference_count = -1;
  vesk_server_socket::run_destruct_chain();
  EXPECT_FALSE(alive);
  EXPECT_TRUE(notify_capture_contains("Error in vesk_server_socket::run_destruct_chain(), got ref count of -1."));
}

TEST_F(SocketWorld, DirectDeleteIsReportedClosesAndLeavesTheWorld) {
  auto *socket = new recording_socket(0);
  ASSERT_EQ(socket->net_socket.open(AF_INET, SOCK_STREAM, 0), 1);
  // Saved now because the socket's memory is gone after the delete; fcntl() on the number then
  // fails if the descriptor was closed.
  int fd = socket->net_socket.fd;
  int count = vesk_server_socket::world_count();
  delete socket;
  EXPECT_TRUE(notify_capture_contains("CRITICAL ERROR - SOCKET DESTRUCT OUT OF LOCK."));
  EXPECT_LT(fcntl(fd, F_GETFD), 0);
  EXPECT_EQ(vesk_server_socket::world_count(), count - 1);
  pump_rounds(1);  // the world is still sound
}

TEST_F(SocketWorld, WalksSelectByFlags) {
  auto *socket = new recording_socket(0);
  EXPECT_EQ(as_writeable_socket(socket), socket);
  EXPECT_EQ(as_listening_socket(socket), nullptr);
  // Holds only while no other writeable socket stands earlier in the world, so tests must not
  // leave theirs behind.
  EXPECT_EQ(first_writeable_socket(), socket);
  // Due at once, so the next read pass destroys the socket and the world is left as it was found.
  socket->close_time = server_time_seconds;
  vesk_server_socket::read_sockets();
}

TEST_F(SocketWorld, AddressTextIsCutAndReported) {
  auto *socket = new recording_socket(0);
  socket->set_address_text("123.123.123.123.123.123");
  // The input has 23 characters; the field of 20 bytes keeps 19 and the terminating zero, which
  // cuts off the last group.
  EXPECT_STREQ(socket->address_text, "123.123.123.123.123");
  EXPECT_TRUE(notify_capture_contains("Error in safe_strcpy(), overflow of dest, size 20."));
  socket->set_address_text(nullptr);
  EXPECT_STREQ(socket->address_text, "");
  socket->close_time = server_time_seconds;
  vesk_server_socket::read_sockets();
}

TEST_F(SocketWorld, SelectWithNoDescriptorDoesNotPoll) {
  // A count of 0 with null sets is a valid call and yields 0 ready descriptors.
  EXPECT_EQ(socket_world_select(0, nullptr, nullptr, nullptr, 0), 0);
}

}  // namespace
