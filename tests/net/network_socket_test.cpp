/*
 * Opens real sockets through vesk_network_socket and compares the descriptor each one holds with
 * the process-wide vesk_open_socket_count. The count is read at the start of a test and checked
 * relative to that value, so sockets open elsewhere in the process do not disturb it. Error texts
 * are read back through the notify capture, which is cleared before the calls expected to log.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "net/network_socket.h"
#include "tests/support/notify_capture.h"

namespace {

TEST(NetworkSocket, ClosingTwiceLowersTheCountOnce) {
  int before = vesk_open_socket_count.load();
  vesk_network_socket socket;
  ASSERT_EQ(socket.open(AF_INET, SOCK_STREAM, 0), 1);
  EXPECT_EQ(vesk_open_socket_count.load(), before + 1);
  socket.close();
  socket.close();
  EXPECT_EQ(socket.fd, -1);
  EXPECT_EQ(vesk_open_socket_count.load(), before);
}

TEST(NetworkSocket, FailedOpenLeavesTheCount) {
  int before = vesk_open_socket_count.load();
  vesk_network_socket socket;
  // Address family -1 makes the system call fail, so no descriptor is ever held and the count must
  // not move.
  EXPECT_EQ(socket.open(-1, SOCK_STREAM, 0), 0);
  EXPECT_EQ(socket.fd, -1);
  EXPECT_EQ(vesk_open_socket_count.load(), before);
}

TEST(NetworkSocket, DescriptorsAreCloseOnExec) {
  vesk_network_socket socket;
  ASSERT_EQ(socket.open(AF_INET, SOCK_STREAM, 0), 1);
  EXPECT_TRUE(fcntl(socket.fd, F_GETFD) & FD_CLOEXEC);
  socket.close();
}

TEST(NetworkSocket, ModeChangesOnAClosedDescriptorAreReported) {
  notify_capture_clear();
  vesk_network_socket socket;
  EXPECT_EQ(socket.set_nonblocking(), 0);
  EXPECT_EQ(socket.set_blocking(), 0);
  EXPECT_TRUE(notify_capture_contains("Error in vesk_network_socket::set_nonblocking(), setting nonblocking mode failed."));
  EXPECT_TRUE(notify_capture_contains("Error in vesk_network_socket::set_blocking(), setting blocking mode failed."));
}

TEST(NetworkSocket, DescriptorBeyondTheSelectLimitIsRefused) {
  struct rlimit limit {};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_max < FD_SETSIZE + 64) GTEST_SKIP() << "descriptor limit too low";
  struct rlimit raised = limit;
  // Only the soft limit changes. The hard limit keeps its value, so the old pair can be put back
  // at the end.
  raised.rlim_cur = FD_SETSIZE + 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  // Fill every descriptor below the limit so the next socket lands above it.
  std::vector<int> fillers;
  for (;;) {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    // open() gives the lowest free number, so once 1023 is taken (FD_SETSIZE being 1024) the next
    // socket gets 1024, the first number an fd_set cannot hold.
    if (fd >= FD_SETSIZE - 1) {
      fillers.push_back(fd);
      break;
    }
    fillers.push_back(fd);
  }
  notify_capture_clear();
  int before = vesk_open_socket_count.load();
  vesk_network_socket socket;
  EXPECT_EQ(socket.open(AF_INET, SOCK_STREAM, 0), 0);
  EXPECT_EQ(socket.fd, -1);
  EXPECT_EQ(vesk_open_socket_count.load(), before);
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_network_socket::open(), descriptor 1024 is beyond the select limit of 1024."));
  for (int fd : fillers) close(fd);
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace
