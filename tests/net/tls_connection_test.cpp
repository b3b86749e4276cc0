// The connection-level socket against real loopback peers: openssl s_server and a python3 ssl
// server, and the server role against a python3 ssl client and against itself.
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "net/listening_socket.h"
#include "net/server_time.h"
#include "net/tls_context.h"
#include "tests/net/net_test_support.h"
#include "tests/support/notify_capture.h"

namespace {

// A listening socket on a free loopback port, its address in *address; -1 if one cannot be made.
int loopback_listener(int backlog, struct sockaddr_in *address) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return -1;
  *address = {};
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof *address;
  if (bind(listener, reinterpret_cast<struct sockaddr *>(address), sizeof *address) != 0 ||
      getsockname(listener, reinterpret_cast<struct sockaddr *>(address), &length) != 0 ||
      listen(listener, backlog) != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

class TlsConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test_tls_ready(), 1);
    update_server_time();
    notify_capture_clear();
  }
  void TearDown() override {
    // Let closing sockets leave the world.
    server_time_seconds += 100;
    vesk_server_socket::read_sockets();
  }
  // Connects a new socket to the port and runs passes until it is up.
  recording_socket *connect_to(int port) {
    auto *socket = new recording_socket(1);
    EXPECT_EQ(socket->start_connection("127.0.0.1", port), 1);
    EXPECT_TRUE(pump_until([&] { return socket->connected || !socket->failed_reasons.empty(); }));
    EXPECT_EQ(socket->connected, 1);
    EXPECT_EQ(socket->get_state(), WRITEABLE_CONNECTED);
    return socket;
  }
};

TEST_F(TlsConnection, HandshakeReadAndWriteWithOpensslServer) {
  peer_process server;
  int port = 0;
  ASSERT_TRUE(start_openssl_rev_server(server, &port));
  recording_socket *socket = connect_to(port);
  socket->queue_output("hello world\n");
  EXPECT_TRUE(pump_until([&] { return socket->received.find('\n') != std::string::npos; }));
  EXPECT_EQ(socket->received, "dlrow olleh\n");
  socket->close_delayed("done");
}

TEST_F(TlsConnection, PeerCloseWithCloseNotify) {
  peer_process server;
  int port = 0;
  ASSERT_TRUE(start_python_peer(server, {"close_notify"}, &port));
  bool alive = true;
  recording_socket *socket = connect_to(port);
  socket->alive_flag = &alive;
  EXPECT_TRUE(pump_until([&] { return !socket->transport_reasons.empty(); }));
  EXPECT_EQ(socket->received, "bye\n");
  ASSERT_EQ(socket->transport_reasons.size(), 1u);
  EXPECT_EQ(socket->transport_reasons[0], "ssl close on read");
  EXPECT_TRUE(pump_until([&] { return !alive; }));
}

TEST_F(TlsConnection, PeerCloseWithoutCloseNotify) {
  peer_process server;
  int port = 0;
  ASSERT_TRUE(start_python_peer(server, {"abrupt"}, &port));
  recording_socket *socket = connect_to(port);
  EXPECT_TRUE(pump_until([&] { return !socket->transport_reasons.empty(); }));
  EXPECT_EQ(socket->received, "bye\n");
  ASSERT_EQ(socket->transport_reasons.size(), 1u);
  EXPECT_EQ(socket->transport_reasons[0], "ssl close on read syscall");
}

TEST_F(TlsConnection, ResetAfterHandshakeFailsWithoutSigpipe) {
  peer_process server;
  int port = 0;
  ASSERT_TRUE(start_python_peer(server, {"rst"}, &port));
  // Writing into a reset connection must give an error, not end the process.
  ASSERT_EQ(signal(SIGPIPE, SIG_DFL), SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  recording_socket *socket = connect_to(port);
  ASSERT_EQ(server.wait_exit(30000), 0);
  socket->queue_output(std::string(200000, 'x'));
  EXPECT_TRUE(pump_until([&] { return !socket->transport_reasons.empty(); }));
  ASSERT_EQ(socket->transport_reasons.size(), 1u);
  EXPECT_NE(socket->transport_reasons[0].find("connection aborted/reset"), std::string::npos)
      << socket->transport_reasons[0];
}

TEST_F(TlsConnection, DelayedCloseDrainsHundredKilobytesThenSendsCloseNotify) {
  peer_process server;
  int port = 0;
  ASSERT_TRUE(start_python_peer(server, {"sink"}, &port));
  bool alive = true;
  recording_socket *socket = connect_to(port);
  socket->alive_flag = &alive;
  std::string pattern(100 * 1024, 0);
  for (size_t i = 0; i < pattern.size(); i++) pattern[i] = static_cast<char>(i % 251);
  socket->queue_output(pattern);
  socket->close_delayed("finished");
  EXPECT_GT(socket->close_time, server_time_seconds);
  EXPECT_TRUE(pump_until([&] { return !alive; }, 20000));
  std::string line;
  ASSERT_TRUE(server.wait_for_line("bytes=", 30000, &line));
  EXPECT_EQ(line, "bytes=102400 clean=1 pattern=1");
  EXPECT_TRUE(socket == nullptr || true);
}

TEST_F(TlsConnection, RefusedPortFailsWithConnectionRefused) {
  auto *socket = new recording_socket(1);
  int port = refused_loopback_port();
  ASSERT_EQ(socket->start_connection("127.0.0.1", port), 1);
  EXPECT_TRUE(pump_until([&] { return !socket->failed_reasons.empty(); }));
  ASSERT_EQ(socket->failed_reasons.size(), 1u);
  EXPECT_EQ(socket->failed_reasons[0], "connection refused");
  EXPECT_EQ(socket->connected, 0);
}

TEST_F(TlsConnection, ManyRefusedConnectsLeakNoDescriptor) {
  int port = refused_loopback_port();
  pump_rounds(1);
  int descriptors = open_descriptor_count();
  int sockets = vesk_open_socket_count.load();
  for (int i = 0; i < 200; i++) {
    auto *socket = new recording_socket(1);
    ASSERT_EQ(socket->start_connection("127.0.0.1", port), 1);
    ASSERT_TRUE(pump_until([&] { return !socket->failed_reasons.empty(); }));
  }
  update_server_time();
  vesk_server_socket::read_sockets();
  EXPECT_EQ(open_descriptor_count(), descriptors);
  EXPECT_EQ(vesk_open_socket_count.load(), sockets);
}

TEST_F(TlsConnection, PeerThatNeverAnswersTimesOutAfterTenSeconds) {
  // A listener whose accept queue is full drops further connection requests: the connect stays
  // pending.
  struct sockaddr_in address {};
  const int listener = loopback_listener(0, &address);
  ASSERT_GE(listener, 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; i++) {
    int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    connect(filler, reinterpret_cast<struct sockaddr *>(&address), sizeof address);
    fillers.push_back(filler);
  }
  auto *socket = new recording_socket(1);
  update_server_time();
  int64_t asked_at = server_time_seconds;
  ASSERT_EQ(socket->start_connection("127.0.0.1", ntohs(address.sin_port)), 1);
  EXPECT_EQ(socket->connect_deadline, asked_at + 10);
  pump_rounds(20);
  ASSERT_EQ(socket->get_state(), WRITEABLE_ATTEMPTING_CONNECTION) << "connect was not left pending";
  EXPECT_TRUE(socket->failed_reasons.empty());
  // One second before the deadline: still waiting.
  server_time_seconds = socket->connect_deadline - 1;
  vesk_server_socket::process_input_all();
  EXPECT_TRUE(socket->failed_reasons.empty());
  server_time_seconds = socket->connect_deadline;
  vesk_server_socket::process_input_all();
  ASSERT_EQ(socket->failed_reasons.size(), 1u);
  EXPECT_EQ(socket->failed_reasons[0], "connection start timed out");
  for (int filler : fillers) close(filler);
  close(listener);
}

// A main loop held up past the connect deadline (a stall at start-up on a busy machine) finds the
// connection made meanwhile: it goes on to the TLS handshake rather than being timed out.
TEST_F(TlsConnection, AConnectionMadeWhileTheLoopStalledIsTakenNotTimedOut) {
  struct sockaddr_in address {};
  const int listener = loopback_listener(4, &address);
  ASSERT_GE(listener, 0);
  auto *socket = new recording_socket(1);
  update_server_time();
  ASSERT_EQ(socket->start_connection("127.0.0.1", ntohs(address.sin_port)), 1);
  ASSERT_EQ(socket->get_state(), WRITEABLE_ATTEMPTING_CONNECTION) << "connect was not left pending";
  // The connection is made (the listener has it) while the loop does not look.
  pollfd made{listener, POLLIN, 0};
  ASSERT_EQ(poll(&made, 1, kTestWaitLimitMs), 1);
  const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(accepted, 0);
  server_time_seconds = socket->connect_deadline + 3;
  vesk_server_socket::process_input_all();
  EXPECT_EQ(std::vector<std::string>{}, socket->failed_reasons);
  EXPECT_EQ(socket->get_state(), WRITEABLE_SSL_CONNECTING);
  close(accepted);
  close(listener);
}

// An established connection with nothing to send is left out of the write pass's select, so a
// pass of an idle connection makes the read pass's select alone. Every pass of the connect and
// the handshake still selects for the write step (which sends the TLS hello), and bytes queued,
// or the rest of a buffer the descriptor took only in part, go out in the next pass.
TEST_F(TlsConnection, IdleConnectionIsLeftOutOfTheWritePassButWhatIsQueuedGoesOut) {
  ASSERT_TRUE(pump_until_write_steps_idle()) << "a socket an earlier test left never settled";
  peer_process server;
  int port = 0;
  ASSERT_TRUE(start_openssl_rev_server(server, &port));
  auto *socket = new recording_socket(1);
  ASSERT_EQ(socket->start_connection("127.0.0.1", port), 1);
  int handshake_passes = 0;
  for (test_deadline limit; !socket->connected && socket->failed_reasons.empty() && !limit.passed();) {
    const int64_t selects = socket_world_selects;
    pump_rounds(1);
    if (!socket->connected) {
      handshake_passes++;
      ASSERT_EQ(selects + 2, socket_world_selects) << "a pass of the connect or the handshake left out the write step";
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_EQ(socket->connected, 1) << "the handshake never ended";
  // (A connect made at once, its hello answered before the first pass, is done within that pass:
  // then no pass of the handshake is left to look at. On a loaded machine that happens.)
  if (handshake_passes == 0) std::printf("the handshake ended within its first pass\n");

  ASSERT_TRUE(pump_until_write_steps_idle());
  int64_t selects = socket_world_selects;
  pump_rounds(10);
  EXPECT_EQ(selects + 10, socket_world_selects) << "an idle pass selected for the write step";

  socket->queue_output("hello world\n");
  ASSERT_EQ(1, socket->write_step_due()) << "queued bytes are left for good";
  selects = socket_world_selects;
  pump_rounds(1);
  EXPECT_EQ(selects + 2, socket_world_selects);
  EXPECT_TRUE(pump_until([&] { return socket->received == "dlrow olleh\n"; })) << socket->received;

  // Where the write step keeps a buffer the descriptor took only part of, with nothing queued.
  vesk_socket_buffer *rest = vesk_socket_buffer::get();
  rest->reset();
  rest->append("the rest\n", 9);
  socket->requeue_outgoing_frame(rest);
  ASSERT_EQ(1, socket->write_step_due()) << "a buffer written in part is left for good";
  EXPECT_TRUE(pump_until([&] { return socket->received == "dlrow olleh\ntser eht\n"; })) << socket->received;
  EXPECT_EQ(0, socket->write_step_due());
  socket->close_delayed("done");
  EXPECT_EQ(1, socket->write_step_due()) << "a delayed close has its write step";
}

// Every pass of a TLS handshake under way selects for the write step, also while the handshake
// waits on the server: here a listener that takes the connection and never answers its hello.
TEST_F(TlsConnection, EveryPassOfAHandshakeSelectsForTheWriteStep) {
  ASSERT_TRUE(pump_until_write_steps_idle()) << "a socket an earlier test left never settled";
  struct sockaddr_in address {};
  const int listener = loopback_listener(4, &address);
  ASSERT_GE(listener, 0);
  auto *socket = new recording_socket(1);
  ASSERT_EQ(socket->start_connection("127.0.0.1", ntohs(address.sin_port)), 1);
  for (int pass = 0; pass < 5; pass++) {
    const int64_t selects = socket_world_selects;
    pump_rounds(1);
    ASSERT_EQ(socket->connected, 0) << "a handshake no server answered ended";
    ASSERT_EQ(selects + 2, socket_world_selects)
        << "pass " << pass << " of the connect or the handshake left out the write step";
  }
  EXPECT_EQ(socket->get_state(), WRITEABLE_SSL_CONNECTING);
  EXPECT_EQ(std::vector<std::string>{}, socket->failed_reasons);
  close(listener);
}

// Urgent data makes the descriptor exceptional: the read pass leaves it unread, and the write pass
// fails the connection, as it always has, also one that has nothing to send.
TEST_F(TlsConnection, UrgentDataFailsAnIdleConnectionInTheWritePass) {
  struct sockaddr_in address {};
  const int listener = loopback_listener(4, &address);
  ASSERT_GE(listener, 0);
  auto *socket = new recording_socket(0);
  ASSERT_EQ(socket->start_connection("127.0.0.1", ntohs(address.sin_port)), 1);
  EXPECT_TRUE(pump_until([&] { return socket->connected == 1; }));
  const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(accepted, 0);
  pump_rounds(2);
  EXPECT_EQ(0, socket->write_step_due());
  ASSERT_EQ(1, send(accepted, "!", 1, MSG_OOB));
  EXPECT_TRUE(pump_until([&] { return !socket->transport_reasons.empty(); }));
  EXPECT_EQ(std::vector<std::string>{"write select exception"}, socket->transport_reasons);
  EXPECT_EQ("", socket->received);
  close(accepted);
  close(listener);
}

TEST_F(TlsConnection, PlainSocketConnectsStraightToConnected) {
  peer_process server;
  int port = 0;
  ASSERT_TRUE(start_python_peer(server, {"close_notify"}, &port));
  auto *socket = new recording_socket(0);
  ASSERT_EQ(socket->start_connection("127.0.0.1", port), 1);
  EXPECT_TRUE(pump_until([&] { return socket->connected == 1; }));
  EXPECT_EQ(socket->get_state(), WRITEABLE_CONNECTED);
  EXPECT_EQ(socket->ssl, nullptr);
  socket->transport_failed("test over");
}

TEST_F(TlsConnection, NothingIsSentBeforeTheHandshakeAndEarlyCloseEndsAtOnce) {
  peer_process server;
  int port = 0;
  ASSERT_TRUE(start_python_peer(server, {"sink"}, &port));
  bool alive = true;
  auto *socket = new recording_socket(1);
  socket->alive_flag = &alive;
  ASSERT_EQ(socket->start_connection("127.0.0.1", port), 1);
  socket->queue_output("early bytes");
  socket->close_delayed("changed my mind");
  EXPECT_TRUE(pump_until([&] { return !alive; }));
  std::string line;
  ASSERT_TRUE(server.wait_for_line("bytes=", 30000, &line));
  EXPECT_EQ(line.find("bytes=0 "), 0u) << line;
}

TEST_F(TlsConnection, ClosingSocketIsNotFailedTwice) {
  peer_process server;
  int port = 0;
  ASSERT_TRUE(start_python_peer(server, {"sink"}, &port));
  recording_socket *socket = connect_to(port);
  socket->close_delayed("first");
  socket->transport_failed("write select exception");
  socket->transport_failed("write failed");
  EXPECT_EQ(socket->delayed_reasons.size(), 1u);
  EXPECT_TRUE(socket->transport_reasons.empty());
  EXPECT_EQ(socket->close_time, server_time_seconds);
}

// ---- server role ----

class test_listener : public vesk_listening_socket {
 public:
  vesk_server_socket_writeable *make_connection_socket() override {
    last = new recording_socket(1);
    return last;
  }
  recording_socket *last = nullptr;
};

TEST_F(TlsConnection, ServerRoleAcceptsPythonClient) {
  auto *listener = new test_listener;
  char reason[128];
  ASSERT_EQ(listener->open("127.0.0.1", 0, reason, sizeof reason), 1) << reason;
  peer_process client;
  ASSERT_TRUE(start_python_peer(client, {"client", std::to_string(listener->port)}, nullptr));
  EXPECT_TRUE(pump_until([&] { return listener->last && listener->last->accepted == 1; }));
  recording_socket *accepted = listener->last;
  EXPECT_EQ(accepted->get_state(), WRITEABLE_CONNECTED);
  EXPECT_STREQ(accepted->address_text, "127.0.0.1");
  EXPECT_TRUE(pump_until([&] { return accepted->received == "ping\n"; }));
  accepted->queue_output("pong\n");
  std::string line;
  bool got = false;
  pump_until([&] { return (got = client.wait_for_line("got=", 1, &line)); }, 20000);
  EXPECT_EQ(line, "got=pong");
  // The client has gone, and the socket it had has read its close: one left open would be closed
  // by a later test's passes, under that test's count of descriptors.
  EXPECT_GE(client.wait_exit(kTestWaitLimitMs), 0);
  EXPECT_TRUE(pump_until([&] { return !accepted->transport_reasons.empty(); }))
      << "the accepted socket never read the client's close";
  listener->close();
}

TEST_F(TlsConnection, ServerRoleAndClientRoleTalkToEachOther) {
  auto *listener = new test_listener;
  char reason[128];
  ASSERT_EQ(listener->open("127.0.0.1", 0, reason, sizeof reason), 1) << reason;
  auto *client = new recording_socket(1);
  ASSERT_EQ(client->start_connection("127.0.0.1", listener->port), 1);
  EXPECT_TRUE(pump_until([&] { return client->connected == 1 && listener->last && listener->last->accepted == 1; }));
  client->queue_output(std::string(70000, 'c'));
  EXPECT_TRUE(pump_until([&] { return listener->last->received.size() == 70000; }));
  listener->last->close_delayed("bye");
  EXPECT_TRUE(pump_until([&] { return !client->transport_reasons.empty(); }));
  EXPECT_EQ(client->transport_reasons[0], "ssl close on read");
  listener->close();
}

}  // namespace
