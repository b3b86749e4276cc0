// The blocking client socket against loopback peers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <string>

#include "net/net_errors.h"
#include "net/tcp_socket.h"
#include "tests/net/net_test_support.h"
#include "tests/support/notify_capture.h"

namespace {

// The port stays 0 here: the connect calls take it as a separate argument, and bind() reads 0 as a
// request for any free port.
struct sockaddr_in loopback() {
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

TEST(TcpSocket, RefusedConnectIsAFailure) {
  vesk_tcp_socket socket;
  struct sockaddr_in address = loopback();
  int before = vesk_open_socket_count.load();
  EXPECT_EQ(socket.blocking_connect(&address, refused_loopback_port(), 5000), -1);
  // Connect failures are recorded in last_write_error; there is no separate field for them in
  // these checks.
  EXPECT_EQ(socket.last_write_error, VESK_NET_CONNECTION_REFUSED);
  EXPECT_EQ(socket.state, TCP_SOCKET_UNCONNECTED);
  EXPECT_EQ(socket.net_socket.fd, -1);
  // The attempt must give back the descriptor it opened, or each refused connect would leave the
  // count one higher.
  EXPECT_EQ(vesk_open_socket_count.load(), before);
}

TEST(TcpSocket, ReadOrWriteWhileUnconnected) {
  vesk_tcp_socket socket;
  char buffer[8];
  EXPECT_EQ(socket.blocking_read(buffer, sizeof buffer, 10), -1);
  // Reads and writes keep their errors in separate fields, so each call is checked against its
  // own.
  EXPECT_EQ(socket.last_read_error, VESK_NET_NOT_CONNECTED);
  EXPECT_EQ(socket.blocking_write("x", 1, 10), -1);
  EXPECT_EQ(socket.last_write_error, VESK_NET_NOT_CONNECTED);
  EXPECT_EQ(socket.state, TCP_SOCKET_UNCONNECTED);
}

TEST(TcpSocket, TlsRoundTripWithOpensslServer) {
  ASSERT_EQ(test_tls_ready(), 1);
  peer_process server;
  int port = 0;
  ASSERT_TRUE(start_openssl_rev_server(server, &port));
  vesk_tcp_socket socket;
  ASSERT_EQ(socket.enable_ssl(), 1);
  struct sockaddr_in address = loopback();
  ASSERT_EQ(socket.blocking_connect(&address, port, 30000), 1);
  EXPECT_EQ(socket.get_state(), TCP_SOCKET_CONNECTED);
  const char *line = "abc\n";
  EXPECT_EQ(socket.blocking_write(line, 4, 5000), 4);
  std::string got;
  char buffer[64];
  // The answer may arrive in pieces, so reading goes on until the newline; a result of 0 means no
  // data yet, and a negative one stops the test.
  while (got.find('\n') == std::string::npos) {
    int n = socket.blocking_read(buffer, sizeof buffer, 5000);
    ASSERT_GE(n, 0);
    got.append(buffer, static_cast<size_t>(n));
  }
  // The server reverses the text of the line but leaves the newline at its end.
  EXPECT_EQ(got, "cba\n");
  socket.close();
}

TEST(TcpSocket, CloseNotifyEndsWithOrderlyClose) {
  peer_process server;
  int port = 0;
  ASSERT_TRUE(start_python_peer(server, {"close_notify"}, &port));
  vesk_tcp_socket socket;
  socket.enable_ssl();
  struct sockaddr_in address = loopback();
  ASSERT_EQ(socket.blocking_connect(&address, port, 30000), 1);
  std::string got;
  char buffer[64];
  int n;
  while ((n = socket.blocking_read(buffer, sizeof buffer, 5000)) >= 0) got.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(got, "bye\n");
  // The read loop ended on -1, and an error of 0 is what tells an orderly close from a failure.
  // The read has also closed the descriptor itself, without a call to close().
  EXPECT_EQ(socket.last_read_error, 0);
  EXPECT_EQ(socket.net_socket.fd, -1);
}

TEST(TcpSocket, ResetEndsWithConnectionReset) {
  peer_process server;
  int port = 0;
  ASSERT_TRUE(start_python_peer(server, {"rst"}, &port));
  vesk_tcp_socket socket;
  socket.enable_ssl();
  struct sockaddr_in address = loopback();
  ASSERT_EQ(socket.blocking_connect(&address, port, 30000), 1);
  // Waits until the peer process has exited, so the reset is already on its way before the first
  // read.
  ASSERT_EQ(server.wait_exit(30000), 0);
  char buffer[64];
  int n;
  // Results of 0 are passed over, since they only mean that nothing was read this time.
  while ((n = socket.blocking_read(buffer, sizeof buffer, 5000)) == 0) {
  }
  EXPECT_EQ(n, -1);
  EXPECT_EQ(socket.last_read_error, VESK_NET_CONNECTION_RESET);
}

TEST(TcpSocket, DestroyingAnOpenSocketReportsAndCloses) {
  peer_process server;
  int port = 0;
  ASSERT_TRUE(start_python_peer(server, {"sink"}, &port));
  // These tests have no fixture to clear the capture, so reports from earlier ones could otherwise
  // satisfy the check below.
  notify_capture_clear();
  int before = vesk_open_socket_count.load();
  {
    // The inner scope ends while the socket is still connected, so its destructor has to report
    // that and release the descriptor; the count returning to its earlier value proves the
    // release.
    vesk_tcp_socket socket;
    struct sockaddr_in address = loopback();
    ASSERT_EQ(socket.blocking_connect(&address, port, 30000), 1);
  }
  EXPECT_TRUE(notify_capture_contains("Error in ~vesk_tcp_socket(), socket not closed."));
  EXPECT_EQ(vesk_open_socket_count.load(), before);
}

TEST(TcpSocket, SilentTlsPeerEndsTheConnectAtItsTimeout) {
  ASSERT_EQ(test_tls_ready(), 1);
  // A listener that takes the TCP connection (in the kernel) but never answers the handshake.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address = loopback();
  ASSERT_EQ(bind(listener, reinterpret_cast<struct sockaddr *>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  // Binding to port 0 let the kernel choose, so the chosen port is read back; it is in network
  // byte order and needs ntohs() before the connect.
  getsockname(listener, reinterpret_cast<struct sockaddr *>(&address), &length);
  ASSERT_EQ(listen(listener, 4), 0);
  vesk_tcp_socket socket;
  socket.enable_ssl();
  // The TCP connection succeeds, so the 300 ms must also bound the TLS handshake. When they run
  // out, the connected descriptor is closed and the state goes back to unconnected.
  EXPECT_EQ(socket.blocking_connect(&address, ntohs(address.sin_port), 300), -1);
  EXPECT_EQ(socket.last_write_error, VESK_NET_TIMEOUT);
  EXPECT_EQ(socket.net_socket.fd, -1);
  EXPECT_EQ(socket.state, TCP_SOCKET_UNCONNECTED);
  close(listener);
}

TEST(TcpSocket, SecondConnectWhilePendingIsInProgress) {
  vesk_tcp_socket socket;
  // The pending state is set by hand, with no descriptor behind it, so the second connect must be
  // turned away on the state alone.
  socket.state = TCP_SOCKET_CONNECTING;
  struct sockaddr_in address = loopback();
  EXPECT_EQ(socket.start_nonblocking_connect(&address, 1), -1);
  EXPECT_EQ(socket.last_write_error, VESK_NET_IN_PROGRESS);
  // Put back before the destructor runs, since no connect was really under way.
  socket.state = TCP_SOCKET_UNCONNECTED;
}

}  // namespace
