// Edge cases of the connection-level socket and the socket world with plain loopback peers made
// in the test: a peer that hangs up, out-of-band data, nested closes, the server role's limits,
// and the forked-process table.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/forked_process.h"
#include "net/listening_socket.h"
#include "net/server_time.h"
#include "tests/net/net_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/notify_capture.h"
#include "tests/support/process_settings_holder.h"
#include "tests/support/test_deadline.h"

namespace {

// Gives 1 or 0 for the option and -1 when it cannot be read, so that a closed or invalid
// descriptor is not taken for a socket with the option off.
int no_delay(int fd) {
  int on = 0;
  socklen_t length = sizeof on;
  if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &length) != 0) return -1;
  return on != 0;
}

// A plain listening socket on 127.0.0.1; accept() hands out the peer side.
struct plain_listener {
  int fd = -1;
  int port = 0;
  plain_listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still 0, so the kernel picks a free one and getsockname() below
    // reads it back. Tests running side by side therefore do not compete for a fixed port.
    bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<struct sockaddr *>(&address), &length);
    // From here the kernel completes connections by itself and queues them, so a client can
    // connect although the test accepts later or not at all.
    listen(fd, 8);
    port = ntohs(address.sin_port);
  }
  ~plain_listener() { close(fd); }
  // Blocks until a connection is queued, so the tests call it only once their own socket reports
  // that it is connected. The caller closes the descriptor returned.
  int accept_one() { return ::accept(fd, nullptr, nullptr); }
};

class EdgeCases : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test_tls_ready(), 1);
    update_server_time();
    notify_capture_clear();
  }
  void TearDown() override {
    // The tests make their sockets with new and do not delete them. Moving the clock on by 100
    // seconds brings any close time up to that far ahead into the past before the socket world
    // makes its pass.
    server_time_seconds += 100;
    vesk_server_socket::read_sockets();
  }
};

TEST_F(EdgeCases, PeerHangingUpDuringTheHandshake) {
  peer_process server;
  int port = 0;
  ASSERT_TRUE(start_python_peer(server, {"hangup"}, &port));
  // The argument 1 asks for TLS. The TCP connection succeeds and the peer goes away during the
  // handshake, so the end is expected among the failed connection attempts, not among the
  // transport failures.
  auto *socket = new recording_socket(1);
  ASSERT_EQ(socket->start_connection("127.0.0.1", port), 1);
  EXPECT_TRUE(pump_until([&] { return !socket->failed_reasons.empty(); }));
  ASSERT_EQ(socket->failed_reasons.size(), 1u);
  EXPECT_EQ(socket->failed_reasons[0], "unexpected ssl close");
  EXPECT_TRUE(notify_capture_contains(
      "Unexpected ssl close in vesk_server_socket_writeable::ssl_try_connect(), bailing."));
}

TEST_F(EdgeCases, PlainPeerClosingGivesReadFail) {
  plain_listener listener;
  auto *socket = new recording_socket(0);
  ASSERT_EQ(socket->start_connection("127.0.0.1", listener.port), 1);
  EXPECT_TRUE(pump_until([&] { return socket->connected == 1; }));
  int peer = listener.accept_one();
  ASSERT_GE(peer, 0);
  ASSERT_EQ(::write(peer, "abc", 3), 3);
  // The three bytes were queued before the close, so the socket must deliver them first and meet
  // the end of the stream only afterwards.
  close(peer);
  EXPECT_TRUE(pump_until([&] { return !socket->transport_reasons.empty(); }));
  EXPECT_EQ(socket->received, "abc");
  EXPECT_EQ(socket->transport_reasons[0], "read fail");
}

TEST_F(EdgeCases, OutOfBandDataIsAWriteSelectException) {
  plain_listener listener;
  auto *socket = new recording_socket(0);
  ASSERT_EQ(socket->start_connection("127.0.0.1", listener.port), 1);
  EXPECT_TRUE(pump_until([&] { return socket->connected == 1; }));
  int peer = listener.accept_one();
  // Urgent data makes select() report an exceptional condition on the descriptor. The byte travels
  // outside the normal stream, which is why nothing may show up in received.
  ASSERT_EQ(::send(peer, "!", 1, MSG_OOB), 1);
  EXPECT_TRUE(pump_until([&] { return !socket->transport_reasons.empty(); }));
  EXPECT_EQ(socket->transport_reasons[0], "write select exception");
  EXPECT_EQ(socket->received, "");
  // Closed only after the checks: an earlier close could end the connection as a read failure
  // instead.
  close(peer);
}

// Asks for both kinds of close from inside the close callback. The base class records the outer
// reason first, so any nested close that got through would add a second entry or a delayed one,
// and transport_failed() would come back into this method.
class nesting_socket : public recording_socket {
 public:
  nesting_socket() : recording_socket(0) {}
  void do_transport_failed_close(const char *reason) override {
    recording_socket::do_transport_failed_close(reason);
    transport_failed("nested");
    close_delayed("nested too");
  }
};

TEST_F(EdgeCases, CloseFromInsideACloseIsIgnored) {
  auto *socket = new nesting_socket;
  socket->transport_failed("outer");
  ASSERT_EQ(socket->transport_reasons.size(), 1u);
  EXPECT_EQ(socket->transport_reasons[0], "outer");
  EXPECT_TRUE(socket->delayed_reasons.empty());
  // An immediate close sets the current second, without DELAYED_CLOSE_SECONDS added.
  EXPECT_EQ(socket->close_time, server_time_seconds);
}

// A delayed close may set a close time but not push back one that comes sooner. The first socket
// tells keeping from replacing only as long as DELAYED_CLOSE_SECONDS is not 3; the second has no
// close time of its own and gets the full delay.
TEST_F(EdgeCases, DelayedCloseKeepsAnEarlierCloseTime) {
  auto *socket = new recording_socket(0);
  socket->close_time = server_time_seconds + 3;
  socket->close_delayed("later");
  EXPECT_EQ(socket->close_time, server_time_seconds + 3);
  auto *other = new recording_socket(0);
  other->close_delayed("fresh");
  EXPECT_EQ(other->close_time, server_time_seconds + DELAYED_CLOSE_SECONDS);
}

TEST_F(EdgeCases, ConnectDeadlineAfter2038) {
  plain_listener listener;
  auto *socket = new recording_socket(0);
  // 2100-01-01: beyond a 32-bit seconds count.
  server_time_seconds = 4102444800LL;
  ASSERT_EQ(socket->start_connection("127.0.0.1", listener.port), 1);
  // A connection over loopback may be complete when start_connection() returns; there is then no
  // pending attempt whose deadline could be checked.
  if (socket->get_state() == WRITEABLE_ATTEMPTING_CONNECTION) {
    // Ten seconds after the clock set above. A signed 32-bit count ends at 2147483647, so a
    // deadline cut to that width would be wrong, and the pass below could give up an attempt that
    // has just begun.
    EXPECT_EQ(socket->connect_deadline, 4102444810LL);
    vesk_server_socket::process_input_all();
    EXPECT_TRUE(socket->failed_reasons.empty());
    EXPECT_EQ(socket->connected, 1);
  }
  socket->transport_failed("done");
}

TEST_F(EdgeCases, InvalidPortOrAddressIsRefused) {
  auto *socket = new recording_socket(0);
  EXPECT_EQ(socket->start_connection("127.0.0.1", 0), 0);
  EXPECT_TRUE(notify_capture_contains("Invalid port number passed in to start_connection()"));
  // The address must be numeric: a host name is refused here, not looked up, and no descriptor is
  // opened for it.
  EXPECT_EQ(socket->start_connection("localhost", 80), 0);
  EXPECT_EQ(socket->net_socket.fd, -1);
  // No connection was started, so nothing else would give this socket a close time.
  socket->close_time = server_time_seconds;
}

// A plain client socket connected to port on 127.0.0.1 (blocking); -1 when it is not.
int connect_to_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  // Returns once the kernel has queued the connection at the listener, so it does not need the
  // test to pump the socket world in the meantime.
  if (connect(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Makes a recording socket for each connection the listener takes and remembers the newest in
// last, which lets a test wait for an accept by watching that pointer. Set ssl before the first
// accept, since it is read when the connection's socket is made.
class plain_listener_socket : public vesk_listening_socket {
 public:
  vesk_server_socket_writeable *make_connection_socket() override {
    last = new recording_socket(ssl);
    return last;
  }
  int ssl = 1;
  recording_socket *last = nullptr;
};

TEST_F(EdgeCases, PlainHttpRequestToTheTlsServerFailsSilently) {
  auto *listener = new plain_listener_socket;
  char reason[128];
  ASSERT_EQ(listener->open("127.0.0.1", 0, reason, sizeof reason), 1);
  // open() was given port 0, so the port to connect to is known only from the listener.
  const int client = connect_to_loopback(listener->port);
  ASSERT_GE(client, 0);
  const char request[] = "GET / HTTP/1.0\r\n\r\n";
  ASSERT_EQ(::write(client, request, sizeof request - 1), static_cast<ssize_t>(sizeof request - 1));
  // last stays null until the pump has accepted the client, so it is tested before it is used.
  EXPECT_TRUE(pump_until([&] { return listener->last && !listener->last->transport_reasons.empty(); }));
  EXPECT_EQ(listener->last->transport_reasons[0], "");
  EXPECT_FALSE(notify_capture_contains("Unknown ssl error"));
  close(client);
  listener->close();
}

// A small write (a typed line, its answer) goes out at once on either side of a connection: with
// Nagle's algorithm it would wait for the peer's delayed acknowledgement of the write before it.
TEST_F(EdgeCases, ConnectionsWriteWithoutNaglesDelay) {
  plain_listener plain;
  auto *connecting = new recording_socket(0);
  ASSERT_EQ(connecting->start_connection("127.0.0.1", plain.port), 1);
  // Checked before any pumping, so start_connection() itself must have set the option.
  EXPECT_EQ(no_delay(connecting->net_socket.fd), 1) << "the connecting side";

  auto *listener = new plain_listener_socket;
  listener->ssl = 0;
  char reason[128];
  ASSERT_EQ(listener->open("127.0.0.1", 0, reason, sizeof reason), 1);
  const int client = connect_to_loopback(listener->port);
  ASSERT_GE(client, 0);
  ASSERT_TRUE(pump_until([&] { return listener->last != nullptr; }));
  EXPECT_EQ(no_delay(listener->last->net_socket.fd), 1) << "the accepted side";
  close(client);
  listener->close();
  connecting->transport_failed("done");
  listener->last->transport_failed("done");
  vesk_server_socket::read_sockets();
}

TEST_F(EdgeCases, AcceptBeyondTheSocketLimitIsRefused) {
  auto *listener = new plain_listener_socket;
  listener->ssl = 0;
  char reason[128];
  ASSERT_EQ(listener->open("127.0.0.1", 0, reason, sizeof reason), 1);
  struct limit_case {
    int open_before;
    const char *report;
    bool kept;
  };
  // With a limit of 400 the accepted socket would be number 401, 400 and 301 in turn: refused,
  // kept as the last one allowed, and kept as the first above three quarters.
  const limit_case cases[] = {
      {SOCKET_LIMIT, "Socket limit of 400 exceeded! Address: [127.0.0.1]", false},
      {SOCKET_LIMIT - 1, "Warning - opened socket 400, max limit 400.", true},
      {SOCKET_LIMIT * 3 / 4, "Warning - opened socket 301, max limit 400.", true},
  };
  for (const limit_case &c : cases) {
    SCOPED_TRACE(c.report);
    notify_capture_clear();
    const int client = connect_to_loopback(listener->port);
    ASSERT_GE(client, 0);
    // Read anew for each case, because sockets kept by earlier cases are in the count too.
    int real = vesk_open_socket_count.load();
    // Pretend the process holds this many sockets (the listener's own is one of them).
    int pretend = c.open_before - real;
    // Added and later subtracted, not stored and put back: the accept in between changes the count
    // itself, and restoring the old value would lose that change. With one real socket and 400
    // wanted, 399 is added.
    vesk_open_socket_count += pretend;
    listener->last = nullptr;
    pump_until([&] { return listener->last != nullptr; });
    vesk_open_socket_count -= pretend;
    // Comes after the count is corrected, so that a failure here does not leave later tests with
    // an inflated count.
    ASSERT_NE(listener->last, nullptr);
    EXPECT_TRUE(notify_capture_contains(c.report));
    // A socket object is made even for a refused connection; the refusal shows in accepted staying
    // 0 and in the missing descriptor.
    EXPECT_EQ(listener->last->accepted, c.kept ? 1 : 0);
    EXPECT_EQ(listener->last->net_socket.fd >= 0, c.kept);
    close(client);
  }
  listener->close();
}

TEST(ForkedProcess, ChildrenAreReportedByTheReapingStep) {
  // The table's SIGCHLD handler reaps every child of the process: it must not outlive the test,
  // or it would take the exit status of children that later tests wait for.
  process_settings_holder settings;
  notify_capture_clear();
  int started = start_forked_process("exits three");
  // The child gets 0 and must leave by _exit(): returning would run the remaining tests a second
  // time, and exit() would flush output buffers copied from the parent.
  if (started == 0) _exit(3);
  ASSERT_EQ(started, 1);
  // A name stays taken until the reaping step has reported its process, so this is refused even if
  // the child has ended by now.
  EXPECT_EQ(start_forked_process("exits three"), -1);
  EXPECT_TRUE(notify_capture_contains("Error in start_forked_process(), fork already in progress.  Process name was:"));
  int killed = start_forked_process("killed");
  if (killed == 0) {
    for (;;) pause();
  }
  ASSERT_EQ(killed, 1);
  // The first child holds slot 0, so the second is in slot 1.
  kill(forked_process_slot(1)->process_id, SIGKILL);
  // Still two, whatever the children have done by now: the handler does not free slots,
  // server_reap_children() does.
  EXPECT_EQ(forked_process_count(), 2);
  for (test_deadline limit; forked_process_count() > 0 && !limit.passed();) {
    server_reap_children();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(forked_process_count(), 0);
  EXPECT_TRUE(notify_capture_contains("'exits three' failed with return code 3."));
  EXPECT_TRUE(notify_capture_contains("'killed' failed with return code 0, killed by signal 9."));
}

// Children that end together may be reaped by one pass of the handler, and the signal of the
// second then finds nothing to reap: with no child left, or only children still running.
TEST(ForkedProcess, ASignalWhoseChildWasReapedAlreadyIsNoError) {
  process_settings_holder settings;
  for (const bool child_still_running : {false, true}) {
    SCOPED_TRACE(child_still_running ? "a child still running" : "no child left");
    int running = 0;
    if (child_still_running) {
      running = start_forked_process("still running");
      if (running == 0) {
        for (;;) pause();
      }
      ASSERT_EQ(running, 1);
    }
    {
      log_capture log;
      // Called directly to stand for the late signal. A waitpid() that does not block gives -1
      // with ECHILD when no child is left and 0 when the children are still running; neither may
      // be logged as an error.
      child_handler(SIGCHLD);
      EXPECT_EQ(log.text(), "");
    }
    if (!running) continue;
    // Every slot is searched, so the test does not depend on where the child was entered. It waits
    // in pause() for ever and has to be killed for the count to reach 0.
    for (int index = 0; index < FORKED_PROCESS_SLOTS; index++)
      if (forked_process *slot = forked_process_slot(index)) kill(slot->process_id, SIGKILL);
    for (test_deadline limit; forked_process_count() > 0 && !limit.passed();) {
      server_reap_children();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(forked_process_count(), 0);
  }
}

}  // namespace
