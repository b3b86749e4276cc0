// Two ends of the whole RPC stack over loopback TLS: the negotiation against a bare TLS peer,
// the handshake, packets on several services, transactions and the keepalive, also while one
// end's main loop is held up and only its keeper runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/listening_socket.h"
#include "net/rpc/line_framer.h"
#include "net/rpc/rpc_socket.h"
#include "net/rpc/transactions.h"
#include "net/rpc/vesk_rpc/vesk_rpc_channel_auth.pb.h"
#include "net/server_time.h"
#include "tests/net/net_test_support.h"
#include "tests/net/rpc_test_keys.h"
#include "tests/support/notify_capture.h"
#include "tests/support/test_deadline.h"

namespace {
using namespace rpc_test;
using auth_message = vesk_rpc::vesk_rpc_channel_auth;

std::map<vesk_server_rpc_socket *, std::vector<std::string>> status_events;

void record_status(vesk_server_rpc_socket *socket, const char *peer, const char *fail) {
  status_events[socket].push_back(fail ? std::string("fail:") + fail
                                       : std::string("ok:") + (peer ? peer : "(null)"));
}

// An RPC socket that records its keepalive results and closes.
struct test_rpc_socket : vesk_server_rpc_socket {
  test_rpc_socket(tolm *key, int mode)
      : vesk_server_rpc_socket(0, key, mode, &record_status) {}
  ~test_rpc_socket() override {
    if (alive) *alive = false;
    status_events.erase(this);
  }
  void keepalive_result(int failed, int own, int own_s, int peer, int peer_s) override {
    keepalive.push_back(std::to_string(failed) + " " + std::to_string(own) + " " +
                        std::to_string(own_s) + " " + std::to_string(peer) + " " +
                        std::to_string(peer_s));
    vesk_server_rpc_socket::keepalive_result(failed, own, own_s, peer, peer_s);
  }
  void do_transport_failed_close(const char *reason) override {
    closes.push_back(std::string("failed:") + (reason ? reason : "(null)"));
    vesk_server_rpc_socket::do_transport_failed_close(reason);
  }
  void do_delayed_close(const char *reason) override {
    closes.push_back(std::string("delayed:") + (reason ? reason : "(null)"));
    vesk_server_rpc_socket::do_delayed_close(reason);
  }
  std::vector<std::string> keepalive, closes;
  bool *alive = nullptr;
};

struct rpc_listener : vesk_listening_socket {
  vesk_server_socket_writeable *make_connection_socket() override {
    last = new test_rpc_socket(key, RPC_CHANNEL_SERVER);
    return last;
  }
  tolm *key = nullptr;
  test_rpc_socket *last = nullptr;
};

struct raw_listener : vesk_listening_socket {
  vesk_server_socket_writeable *make_connection_socket() override {
    last = new recording_socket(1);
    return last;
  }
  recording_socket *last = nullptr;
};

struct packet_log : vesk_rpc_channel_packet_handler<auth_message> {
  packet_log(const char *service, std::vector<std::string> *seen_in)
      : vesk_rpc_channel_packet_handler<auth_message>(service), seen(seen_in) {}
  void do_packet_handler(vesk_rpc_channel_interface *, const vesk_proto_framer_frameinfo *h,
                         auth_message *m) override {
    seen->push_back(h->rpc_service_name() + ":" + m->client_nonce());
  }
  std::vector<std::string> *seen;
};

// Answers with the request's nonce reversed.
struct reverse_service : vesk_rpc_channel_transaction_handler<auth_message, auth_message> {
  reverse_service() : vesk_rpc_channel_transaction_handler<auth_message, auth_message>("reverse") {}
  void process_request(vesk_rpc_channel_interface *, const vesk_proto_framer_frameinfo *,
                       auth_message *request, auth_message *response, int *,
                       vesk_string_buffer *) override {
    response->set_client_nonce(std::string(request->client_nonce().rbegin(), request->client_nonce().rend()));
  }
};

struct reverse_request : vesk_rpc_channel_transaction_base<auth_message, auth_message> {
  reverse_request(const char *service, const char *text, std::string *out_in)
      : vesk_rpc_channel_transaction_base(service, new auth_message(), new auth_message()), out(out_in) {
    request->set_client_nonce(text);
  }
  void complete() override {
    *out = error.is_error() ? "error " + std::to_string(error.get_failure_code()) + " " +
                                  (error.get_message() ? error.get_message() : "(null)")
                            : "answer " + response->client_nonce();
  }
  std::string *out;
};

int64_t fake_ms = 5000000;
int64_t fake_clock(void *) { return fake_ms; }

class RpcSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test_tls_ready(), 1);
    keys = &held.world;
    update_server_time();
    notify_capture_clear();
  }
  // Every socket a case made leaves the world with the case. One left connected would keep its
  // descriptor and count against the accept limit in each case after it: the limit was met
  // after some 19 rounds of these cases in one process.
  void TearDown() override {
    for (vesk_server_socket *socket = vesk_server_socket::world_head(); socket; socket = socket->next) {
      if (auto *rpc = dynamic_cast<test_rpc_socket *>(socket)) rpc->alive = nullptr;
      if (!socket->close_time) socket->close_time = server_time_seconds;
    }
    server_time_seconds += 100;
    vesk_server_socket::read_sockets();
    vesk_server_socket::run_destruct_chain();
    status_events.clear();
  }
  // A client and a server socket with an authenticated channel between them.
  void connect_pair(tolm *client_key = nullptr) {
    listener = new rpc_listener;
    listener->key = keys->server.get();
    char reason[128];
    ASSERT_EQ(1, listener->open("127.0.0.1", 0, reason, sizeof reason)) << reason;
    client = new test_rpc_socket(client_key ? client_key : keys->client.get(), RPC_CHANNEL_CLIENT);
    ASSERT_EQ(1, client->start_connection("127.0.0.1", listener->port));
    // Both ends told how the handshake went, or the client told of its failure.
    ASSERT_TRUE(pump_until([&] {
      if (status_events[client].empty()) return false;
      if (status_events[client][0].rfind("fail:", 0) == 0) return true;
      return listener->last && !status_events[listener->last].empty();
    })) << "no handshake on both ends; first word of the sockets: " << first_notice();
    ASSERT_EQ(std::vector<std::string>{"ok:test-server"}, status_events[client])
        << "first word of the sockets: " << first_notice();
    server = listener->last;
    if (!client_key) {
      ASSERT_EQ(std::vector<std::string>{"ok:test-client"}, status_events[server]);
    }
  }
  static std::string first_notice() {
    std::vector<captured_notify> seen = notify_captured();
    return seen.empty() ? std::string("(none)") : seen.front().text;
  }
  // A client against a bare TLS peer that records what it gets.
  recording_socket *connect_raw() {
    raw = new raw_listener;
    char reason[128];
    EXPECT_EQ(1, raw->open("127.0.0.1", 0, reason, sizeof reason)) << reason;
    client = new test_rpc_socket(keys->client.get(), RPC_CHANNEL_CLIENT);
    EXPECT_EQ(1, client->start_connection("127.0.0.1", raw->port));
    bool heard = pump_until([&] { return raw->last && !raw->last->received.empty(); });
    EXPECT_TRUE(heard);
    return heard ? raw->last : nullptr;
  }

  key_world_holder held;
  key_world *keys = nullptr;
  std::unique_ptr<tolm> extra_key;  // outlives the sockets that use it
  rpc_listener *listener = nullptr;
  raw_listener *raw = nullptr;
  test_rpc_socket *client = nullptr, *server = nullptr;
};

TEST_F(RpcSocket, RequestLineIsExactly27BytesAndANackEndsTheClient) {
  recording_socket *peer = connect_raw();
  ASSERT_NE(nullptr, peer);
  EXPECT_EQ("REQUEST vesk_proto_rpc_1.0\n", peer->received);
  peer->queue_output("NACK no valid protocols\n");
  ASSERT_TRUE(pump_until([&] { return !status_events[client].empty(); }));
  EXPECT_EQ(std::vector<std::string>{"fail:server had no matching protocols: no valid protocols"},
            status_events[client]);
  bool alive = true;
  client->alive = &alive;
  EXPECT_TRUE(pump_until([&] { return !alive; }));
}

TEST_F(RpcSocket, CarriageReturnBeforeTheLineFeedIsRefused) {
  recording_socket *peer = connect_raw();
  ASSERT_NE(nullptr, peer);
  peer->queue_output("ACK vesk_proto_rpc_1.0\r\n");
  ASSERT_TRUE(pump_until([&] { return !status_events[client].empty(); }));
  EXPECT_EQ(std::vector<std::string>{"fail:bad server protocol - all request types invalid or unknown"},
            status_events[client]);
}

TEST_F(RpcSocket, HandshakeThenPacketsOnSeveralServicesBothWays) {
  ASSERT_NO_FATAL_FAILURE(connect_pair());
  EXPECT_STREQ("test-server", client->get_description());
  EXPECT_STREQ("rpc", client->get_type_name());
  std::vector<std::string> at_server, at_client;
  ASSERT_EQ(1, server->register_packet_handler(new packet_log("kvp", &at_server)));
  ASSERT_EQ(1, server->register_packet_handler(new packet_log("text_block", &at_server)));
  ASSERT_EQ(1, client->register_packet_handler(new packet_log("hint", &at_client)));
  auth_message m;
  m.set_client_nonce("one");
  ASSERT_EQ(1, client->ci.tx_send_packet("text_block", &m));
  m.set_client_nonce("two");
  ASSERT_EQ(1, client->ci.tx_send_packet("kvp", &m));
  m.set_client_nonce(std::string(100000, 'z'));
  ASSERT_EQ(1, client->ci.tx_send_packet("text_block", &m));
  m.set_client_nonce("back");
  ASSERT_EQ(1, server->ci.tx_send_packet("hint", &m));
  ASSERT_TRUE(pump_until([&] { return at_server.size() == 3 && at_client.size() == 1; }));
  EXPECT_EQ("text_block:one", at_server[0]);
  EXPECT_EQ("kvp:two", at_server[1]);
  EXPECT_EQ(std::string("text_block:") + std::string(100000, 'z'), at_server[2]);
  EXPECT_EQ("hint:back", at_client[0]);
}

// A busy server sends each packet in a TLS record of its own (one write a pass of its loop).
// Returns the texts sent.
std::vector<std::string> send_one_a_record(test_rpc_socket *server, int count, size_t length) {
  std::vector<std::string> sent;
  auth_message m;
  for (int i = 0; i < count; i++) {
    std::string text = "line " + std::to_string(i) + " ";
    text.resize(length, '.');
    m.set_client_nonce(text);
    EXPECT_EQ(1, server->ci.tx_send_packet("text_block", &m));
    server->process_input();
    int written = server->write_count;
    server->write_fd();
    EXPECT_EQ(written + 1, server->write_count) << "packet " << i << " was not written whole";
    sent.push_back("text_block:" + text);
  }
  return sent;
}

TEST_F(RpcSocket, SmallPacketsOfARecordEachAllArriveInOnePass) {
  ASSERT_NO_FATAL_FAILURE(connect_pair());
  std::vector<std::string> at_client;
  ASSERT_EQ(1, client->register_packet_handler(new packet_log("text_block", &at_client)));
  std::vector<std::string> sent = send_one_a_record(server, 200, 40);
  ASSERT_TRUE(wait_until_sent_out(server->net_socket.fd));
  int reads = client->descriptor_reads;
  vesk_server_socket::read_sockets();
  vesk_server_socket::process_input_all();
  EXPECT_EQ(sent, at_client);
  EXPECT_EQ(reads + 1, client->descriptor_reads);
}

TEST_F(RpcSocket, AFloodComesAtMostABoundAPassAndInOrder) {
  ASSERT_NO_FATAL_FAILURE(connect_pair());
  std::vector<std::string> at_client;
  ASSERT_EQ(1, client->register_packet_handler(new packet_log("text_block", &at_client)));
  auth_message m;
  std::vector<std::string> sent;
  for (int i = 0; i < 2000; i++) {
    std::string text = "line " + std::to_string(i) + " ";
    text.resize(200, '.');
    m.set_client_nonce(text);
    ASSERT_EQ(1, server->ci.tx_send_packet("text_block", &m));
    sent.push_back("text_block:" + text);
  }
  int largest = 0;
  ASSERT_TRUE(pump_until([&] {
    int before = client->read_bytes;
    pump_rounds(1);
    largest = std::max(largest, client->read_bytes - before);
    return at_client.size() >= sent.size();
  }));
  EXPECT_EQ(sent, at_client);
  EXPECT_LE(largest, RPC_SOCKET_PASS_BYTES);
}

// Runs step until done() or the tests' wait limit passes; returns done(). No pass runs: each
// side is driven by hand.
bool step_until(const std::function<void()> &step, const std::function<bool()> &done) {
  for (test_deadline limit; !limit.passed();) {
    step();
    if (done()) return true;
    usleep(1000);
  }
  return false;
}

// The server's own steps: what has come is read and handed on, what is queued goes out.
void serve(test_rpc_socket *server) {
  server->read_fd();
  server->process_input();
  server->raise_held_failure();
  server->write_fd();
}

// While the client's main loop is held up (no pass runs for it; only the keeper's step, called
// by hand here), the server's keepalive is answered and a line queued before the hold goes out;
// the server's packets around the keepalive wait for the client's next input pass, which hands
// them on in the order they came.
TEST_F(RpcSocket, KeeperAnswersTheKeepaliveAndKeepsTheRestForThePass) {
  ASSERT_NO_FATAL_FAILURE(connect_pair());
  std::vector<std::string> at_client, at_server;
  ASSERT_EQ(1, client->register_packet_handler(new packet_log("hint", &at_client)));
  ASSERT_EQ(1, server->register_packet_handler(new packet_log("text_block", &at_server)));
  auth_message m;
  m.set_client_nonce("typed");
  ASSERT_EQ(1, client->ci.tx_send_packet("text_block", &m));
  m.set_client_nonce("before");
  ASSERT_EQ(1, server->ci.tx_send_packet("hint", &m));
  for (int i = 0; i < 30; i++) server->per_second_update();  // the 30th tick sends the ping
  m.set_client_nonce("after");
  ASSERT_EQ(1, server->ci.tx_send_packet("hint", &m));
  serve(server);
  ASSERT_TRUE(step_until(
      [&] {
        client->keep_alive_while_held();
        serve(server);
      },
      [&] { return !server->keepalive.empty() && !at_server.empty(); }))
      << server->keepalive.size() << " keepalive results, " << at_server.size() << " packets";
  EXPECT_EQ('0', server->keepalive[0][0]) << server->keepalive[0];
  EXPECT_EQ(std::vector<std::string>{"text_block:typed"}, at_server);
  EXPECT_TRUE(at_client.empty());
  ASSERT_TRUE(step_until([&] { client->keep_alive_while_held(); },
                         [&] { return client->kept_pair_count() == 2; }));
  EXPECT_TRUE(at_client.empty());
  client->process_input();
  EXPECT_EQ((std::vector<std::string>{"hint:before", "hint:after"}), at_client);
  EXPECT_EQ(0u, client->kept_pair_count());
}

// The peer's request to close the channel (an abort in its data state), sent as the peer's
// channel sends handshake messages.
void send_abort(test_rpc_socket *peer) {
  vesk_proto_framer_frameinfo header;
  header.set_proto_name(RPC_AUTH_PROTO_NAME);
  header.set_owner(vesk_rpc::OWNER_AUTH);
  auth_message abort;
  abort.set_auth_message_type(vesk_rpc::MESSAGE_TYPE_ABORT);
  const std::string payload = abort.SerializeAsString();
  ASSERT_EQ(1, peer->channel.get_base().tx_send_block(
                   &header, reinterpret_cast<const unsigned char *>(payload.data()),
                   int(payload.size())));
}

// A failure of the channel that the keeper meets behind packets it kept (here the server's abort)
// waits for the next input pass, which hands those packets on first, in the order they came;
// then the failure closes the connection. Before, the pass told the failure and dropped them.
TEST_F(RpcSocket, KeptPacketsAreHandedOnBeforeAChannelFailureBehindThem) {
  ASSERT_NO_FATAL_FAILURE(connect_pair());
  std::vector<std::string> at_client;
  ASSERT_EQ(1, client->register_packet_handler(new packet_log("hint", &at_client)));
  auth_message m;
  for (const char *text : {"first", "second"}) {
    m.set_client_nonce(text);
    ASSERT_EQ(1, server->ci.tx_send_packet("hint", &m));
  }
  server->process_input();
  send_abort(server);
  server->write_fd();
  ASSERT_TRUE(step_until([&] { client->keep_alive_while_held(); },
                         [&] {
                           return client->channel.get_state() ==
                                  vesk_rpc_channel_authenticated::AUTH_STATE_FAILED;
                         }));
  EXPECT_EQ(2u, client->kept_pair_count());
  EXPECT_TRUE(at_client.empty());
  client->process_input();
  EXPECT_EQ((std::vector<std::string>{"hint:first", "hint:second"}), at_client);
  EXPECT_EQ(0u, client->kept_pair_count());
  bool alive = true;
  client->alive = &alive;
  ASSERT_TRUE(pump_until([&] { return !client->closes.empty(); }));
  EXPECT_EQ("failed:Peer Requested Close", client->closes[0]);
  EXPECT_EQ((std::vector<std::string>{"hint:first", "hint:second"}), at_client);
}

// What the keeper keeps for the next pass is bounded: once it holds RPC_SOCKET_KEPT_BYTES it
// reads no more (the rest waits in the connection), and the pass hands on what was kept, after
// which the rest comes, all in the order it was sent.
TEST_F(RpcSocket, TheKeeperKeepsNoMoreThanItsBoundAndTheRestComesAfterThePass) {
  ASSERT_NO_FATAL_FAILURE(connect_pair());
  std::vector<std::string> at_client;
  ASSERT_EQ(1, client->register_packet_handler(new packet_log("hint", &at_client)));
  constexpr size_t kLength = 100000;
  const size_t count = RPC_SOCKET_KEPT_BYTES / kLength + 40;
  std::vector<std::string> sent;
  auth_message m;
  for (size_t i = 0; i < count; i++) {
    std::string text = "line " + std::to_string(i) + " ";
    text.resize(kLength, '.');
    m.set_client_nonce(text);
    ASSERT_EQ(1, server->ci.tx_send_packet("hint", &m));
    sent.push_back("hint:" + text);
  }
  server->process_input();
  // The server writes as the connection takes it; the client's loop is held up throughout.
  ASSERT_TRUE(step_until(
      [&] {
        server->write_fd();
        client->keep_alive_while_held();
      },
      [&] { return client->kept_byte_count() >= RPC_SOCKET_KEPT_BYTES; }))
      << client->kept_byte_count() << " bytes kept";
  const size_t kept = client->kept_pair_count();
  for (int i = 0; i < 50; i++) {
    server->write_fd();
    client->keep_alive_while_held();
  }
  EXPECT_EQ(kept, client->kept_pair_count());
  EXPECT_LT(client->kept_byte_count(), RPC_SOCKET_KEPT_BYTES + kLength + 1000);
  EXPECT_LT(kept, count);
  EXPECT_TRUE(at_client.empty());
  ASSERT_TRUE(pump_until([&] { return at_client.size() >= sent.size(); }));
  EXPECT_TRUE(at_client == sent) << at_client.size() << " of " << sent.size() << " arrived";
}

// A session with nothing to send is left out of the write pass's select, so a pass of an idle
// session makes the read pass's select alone (the listener's and both ends' descriptors in it); a
// packet sent after the quiet goes out and is handed on, both ways.
TEST_F(RpcSocket, IdleSessionIsLeftOutOfTheWritePassButPacketsStillGoBothWays) {
  ASSERT_NO_FATAL_FAILURE(connect_pair());
  std::vector<std::string> at_client, at_server;
  ASSERT_EQ(1, client->register_packet_handler(new packet_log("hint", &at_client)));
  ASSERT_EQ(1, server->register_packet_handler(new packet_log("text_block", &at_server)));
  ASSERT_TRUE(pump_until_write_steps_idle());
  EXPECT_EQ(0, client->write_step_due());
  EXPECT_EQ(0, server->write_step_due());
  int64_t selects = socket_world_selects;
  pump_rounds(10);
  EXPECT_EQ(selects + 10, socket_world_selects) << "an idle pass selected for the write step";
  auth_message m;
  m.set_client_nonce("after the quiet");
  ASSERT_EQ(1, client->ci.tx_send_packet("text_block", &m));
  // The input pass hands the packet to the channel, the write step of the same pass sends it.
  selects = socket_world_selects;
  pump_rounds(1);
  EXPECT_EQ(selects + 2, socket_world_selects);
  ASSERT_TRUE(pump_until([&] { return at_server.size() == 1; }));
  EXPECT_EQ("text_block:after the quiet", at_server[0]);
  m.set_client_nonce("and back");
  ASSERT_EQ(1, server->ci.tx_send_packet("hint", &m));
  ASSERT_TRUE(pump_until([&] { return at_client.size() == 1; }));
  EXPECT_EQ("hint:and back", at_client[0]);
}

// Damaged data fails the framer below a channel that stays in its data state, and nothing is
// queued: the write step still finds the failure and closes the idle session.
TEST_F(RpcSocket, DamagedDataClosesAnIdleSession) {
  ASSERT_NO_FATAL_FAILURE(connect_pair());
  pump_rounds(3);
  ASSERT_EQ(0, client->write_step_due());
  // A block header whose check does not match.
  const unsigned char damaged[LINE_FRAMER_HEADER_SIZE] = {5, 0, 0, 0, 1, 2, 3, 4, 0, 0};
  ASSERT_EQ(int(sizeof damaged), SSL_write(server->ssl, damaged, int(sizeof damaged)));
  // The pass that reads the block fails the framer, and its write step tells the failure.
  ASSERT_TRUE(pump_until([&] { return client->channel.has_failure() || !client->closes.empty(); }));
  EXPECT_EQ(std::vector<std::string>{"failed:receive data corruption"}, client->closes);
}

// An idle session's input pass does not ask the channel for frames once it found none: only bytes
// stored into the channel bring one, by the read step or by the keeper, and each store marks the
// channel to be asked again.
TEST_F(RpcSocket, InputPassAsksTheChannelOnlyAfterBytesWereStored) {
  ASSERT_NO_FATAL_FAILURE(connect_pair());
  std::vector<std::string> at_client;
  ASSERT_EQ(1, client->register_packet_handler(new packet_log("hint", &at_client)));
  pump_rounds(3);
  EXPECT_FALSE(client->rx_may_hold_frame) << "asked, the channel held no frame";
  auth_message m;
  m.set_client_nonce("read in a pass");
  ASSERT_EQ(1, server->ci.tx_send_packet("hint", &m));
  ASSERT_TRUE(pump_until([&] { return at_client.size() == 1; }));
  pump_rounds(1);
  EXPECT_FALSE(client->rx_may_hold_frame);
  m.set_client_nonce("read by the keeper");
  ASSERT_EQ(1, server->ci.tx_send_packet("hint", &m));
  server->process_input();
  server->write_fd();
  ASSERT_TRUE(step_until([&] { client->keep_alive_while_held(); },
                         [&] { return client->kept_pair_count() == 1; }));
  EXPECT_TRUE(client->rx_may_hold_frame) << "the keeper stored bytes and left the channel unmarked";
  pump_rounds(1);
  EXPECT_EQ((std::vector<std::string>{"hint:read in a pass", "hint:read by the keeper"}),
            at_client);
  EXPECT_FALSE(client->rx_may_hold_frame);
  // Whether the pass asks at all: a frame put into the channel past both stores, which mark
  // nothing, stays there while passes come; marked, the next pass hands it on. A pass that asked
  // the channel every time would hand it on at once.
  m.set_client_nonce("stored unmarked");
  ASSERT_EQ(1, server->ci.tx_send_packet("hint", &m));
  server->process_input();
  unsigned char frame[4096];
  const int n = server->channel.tx_get_bytes(frame, sizeof frame);
  ASSERT_GT(n, 0);
  ASSERT_FALSE(server->channel.tx_has_data()) << "the frame did not fit the test's buffer";
  ASSERT_EQ(n, client->channel.rx_store_bytes(frame, n));
  pump_rounds(3);
  EXPECT_EQ(2u, at_client.size()) << "a pass asked the channel with no bytes stored by it";
  client->rx_may_hold_frame = true;
  pump_rounds(1);
  EXPECT_EQ("hint:stored unmarked", at_client.back());
}

TEST_F(RpcSocket, TransactionWithAnswerAndWithTimeout) {
  ASSERT_NO_FATAL_FAILURE(connect_pair());
  ASSERT_EQ(1, server->register_transaction_handler(new reverse_service()));
  std::string answer, unknown, silent;
  ASSERT_EQ(1, client->ci.tx_own_and_send_transaction_ci(new reverse_request("reverse", "abc", &answer)));
  ASSERT_EQ(1, client->ci.tx_own_and_send_transaction_ci(new reverse_request("nosuch", "x", &unknown)));
  ASSERT_TRUE(pump_until([&] { return !answer.empty() && !unknown.empty(); }));
  EXPECT_EQ("answer cba", answer);
  EXPECT_EQ("error 50 Unknown transaction service name", unknown);
  // A request of the wrong type is never answered: the requester times out on its 15th tick.
  auto *wrong = new vesk_rpc_channel_transaction_cb_1arg<keepalive_info, keepalive_info, std::string>(
      "reverse", new keepalive_info(), new keepalive_info(),
      [](vesk_rpc_channel_transaction_private_base *t, std::string *out) {
        *out = std::to_string(t->error.get_failure_code()) + " " + t->error.get_message();
      },
      &silent);
  ASSERT_EQ(1, client->ci.tx_own_and_send_transaction_ci(wrong));
  pump_rounds(20);
  for (int i = 0; i < 14; i++) client->ci.per_second_update();
  EXPECT_TRUE(silent.empty());
  client->ci.per_second_update();
  EXPECT_EQ("30 transaction timeout", silent);
}

TEST_F(RpcSocket, KeepaliveFirstPingAtTick30AndSmoothing) {
  ASSERT_NO_FATAL_FAILURE(connect_pair());
  client->ci.set_time_source(&fake_clock, nullptr);
  for (int i = 0; i < 29; i++) client->per_second_update();
  pump_rounds(5);
  EXPECT_TRUE(client->keepalive.empty());
  client->per_second_update();  // the 30th tick sends the ping
  fake_ms += 40;
  ASSERT_TRUE(pump_until([&] { return !client->keepalive.empty(); }));
  EXPECT_EQ("0 40 40 0 0", client->keepalive[0]);
  int own = 0;
  EXPECT_EQ(1, client->get_latency_stats(&own, nullptr, nullptr, nullptr));
  EXPECT_EQ(40, own);
}

TEST_F(RpcSocket, UnansweredKeepaliveClosesAfterFifteenTicks) {
  ASSERT_NO_FATAL_FAILURE(connect_pair());
  // The ping is queued but never moved: no input pass runs between the ticks.
  for (int i = 0; i < 30; i++) client->per_second_update();
  for (int i = 0; i < 14; i++) client->per_second_update();
  EXPECT_TRUE(client->keepalive.empty());
  client->per_second_update();
  ASSERT_EQ(1u, client->keepalive.size());
  EXPECT_EQ('1', client->keepalive[0][0]);
  ASSERT_FALSE(client->closes.empty());
  EXPECT_EQ("failed:rpc keepalive timeout", client->closes[0]);
  // Once closing, no more ticks reach the interface and no result is reported again.
  for (int i = 0; i < 60; i++) client->per_second_update();
  EXPECT_EQ(1u, client->keepalive.size());
  EXPECT_EQ(1u, client->closes.size());
}

TEST_F(RpcSocket, DelayedCloseDrainsQueuedPacketsAndReportsChannelClosedOnlyWhenEmpty) {
  ASSERT_NO_FATAL_FAILURE(connect_pair());
  std::vector<std::string> at_server;
  server->register_packet_handler(new packet_log("kvp", &at_server));
  auth_message m;
  m.set_client_nonce(std::string(200000, 'q'));
  for (int i = 0; i < 5; i++) ASSERT_EQ(1, client->ci.tx_send_packet("kvp", &m));
  client->process_input();  // into the channel
  client->close_delayed("bye");
  EXPECT_EQ(nullptr, client->get_fail_reason());
  EXPECT_EQ(0, client->ci.tx_send_packet("kvp", &m));
  ASSERT_TRUE(pump_until([&] { return at_server.size() == 5; }));
  ASSERT_TRUE(pump_until([&] { return !server->closes.empty(); }));
}

TEST_F(RpcSocket, ServerNamesTheClientByItsKeyNameEscaped) {
  extra_key = make_test_key("odd\x1b[2Jclient", keys->authority.get());
  ASSERT_NO_FATAL_FAILURE(connect_pair(extra_key.get()));
  EXPECT_STREQ("odd\\x1b[2Jclient", server->get_description());
}

TEST_F(RpcSocket, WriteIsRefusedAndStatusIsReportedOnce) {
  ASSERT_NO_FATAL_FAILURE(connect_pair());
  EXPECT_EQ(0, client->write("hello"));
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_server_rpc_socket, write() should never be called.  String 'hello'."));
  vesk_server_rpc_socket::channel_status_callback(&client->channel, client, "again");
  EXPECT_EQ(1u, status_events[client].size());
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_server_rpc_socket, reentry of status callback, fail string 'again', last "
      "fail string '(null)', peer 'test-server'."));
}

// What a socket of a derived class lives through, kept outside it so that it can be read after
// the socket world has destroyed the socket.
struct outcome_log {
  std::vector<std::string> failures, closes;
  bool alive = true;
};

// A socket whose status callback passes a failure on to its own start_connection_failed, as the
// game's socket does: the override, not the base, must take it.
struct failure_forwarding_socket : vesk_server_rpc_socket {
  failure_forwarding_socket(tolm *key, outcome_log *log_in)
      : vesk_server_rpc_socket(0, key, RPC_CHANNEL_CLIENT, &forward), log(log_in) {}
  ~failure_forwarding_socket() override { log->alive = false; }
  static void forward(vesk_server_rpc_socket *socket, const char *, const char *fail) {
    if (fail) socket->start_connection_failed(fail);
  }
  void start_connection_failed(const char *reason) override {
    log->failures.push_back(reason ? reason : "(null)");
    transport_failed(nullptr);
  }
  void do_transport_failed_close(const char *reason) override {
    log->closes.push_back(std::string("failed:") + reason);
    vesk_server_rpc_socket::do_transport_failed_close(reason);
  }
  void do_delayed_close(const char *reason) override {
    log->closes.push_back(std::string("delayed:") + reason);
    vesk_server_rpc_socket::do_delayed_close(reason);
  }
  outcome_log *log;
};

// A client without its key fails while the socket is still being built. That failure waits for
// start_connection, reaches the derived class's override once, ends the socket at the next pass
// and never contacts the server.
TEST_F(RpcSocket, FailureWhileBuildingIsReportedOnceFromStartConnection) {
  listener = new rpc_listener;
  listener->key = keys->server.get();
  char reason[128];
  ASSERT_EQ(1, listener->open("127.0.0.1", 0, reason, sizeof reason)) << reason;
  outcome_log log;
  auto *socket = new failure_forwarding_socket(nullptr, &log);
  EXPECT_TRUE(log.failures.empty());
  EXPECT_EQ(1, socket->start_connection("127.0.0.1", listener->port));
  EXPECT_EQ(std::vector<std::string>{"Internal Error"}, log.failures);
  EXPECT_EQ(std::vector<std::string>{"failed:"}, log.closes);
  EXPECT_EQ(WRITEABLE_NOT_CONNECTED, socket->get_state());
  pump_rounds(1);
  EXPECT_FALSE(log.alive);
  pump_rounds(20);
  EXPECT_EQ(nullptr, listener->last);
  EXPECT_EQ(1u, log.failures.size());
  EXPECT_FALSE(notify_capture_contains("reentry of status callback"));
}

// The same failure without a status callback closes the socket with the channel's text, once.
TEST_F(RpcSocket, FailureWhileBuildingWithoutCallbackClosesOnce) {
  auto *bare = new vesk_server_rpc_socket(0, nullptr, RPC_CHANNEL_CLIENT, nullptr);
  EXPECT_FALSE(notify_capture_contains("connect failed"));
  EXPECT_EQ(1, bare->start_connection("127.0.0.1", refused_loopback_port()));
  EXPECT_TRUE(notify_capture_contains(
      "Warning in vesk_server_rpc_socket, connect failed, reason 'Internal Error', no handler "
      "specified so closing socket."));
  pump_rounds(20);
  EXPECT_FALSE(notify_capture_contains("reentry of status callback"));
}

TEST_F(RpcSocket, SocketWithoutCallbackClosesAfterSuccess) {
  listener = new rpc_listener;
  listener->key = keys->server.get();
  char reason[128];
  ASSERT_EQ(1, listener->open("127.0.0.1", 0, reason, sizeof reason)) << reason;
  auto *bare = new vesk_server_rpc_socket(0, keys->client.get(), RPC_CHANNEL_CLIENT, nullptr);
  ASSERT_EQ(1, bare->start_connection("127.0.0.1", listener->port));
  ASSERT_TRUE(pump_until([&] {
    return notify_capture_contains("Warning in vesk_server_rpc_socket, connect success, peer 'test-server', "
                                   "but no handler specified so closing socket.");
  }));
}
}  // namespace

namespace {

// One end of a connection scripted by the test: a bare TLS socket whose bytes run through a
// channel base, so the test writes the handshake messages itself.
struct scripted_peer {
  explicit scripted_peer(int mode) : channel(mode) {}
  // Moves bytes between the socket and the channel; 1 when any moved.
  int shuttle(recording_socket *socket) {
    int moved = 0;
    if (!socket->received.empty()) {
      channel.rx_store_bytes(reinterpret_cast<const unsigned char *>(socket->received.data()),
                             int(socket->received.size()));
      socket->received.clear();
      moved = 1;
    }
    unsigned char buffer[16384];
    int n;
    while ((n = channel.tx_get_bytes(buffer, sizeof buffer)) > 0) {
      socket->queue_output(std::string(reinterpret_cast<char *>(buffer), size_t(n)));
      moved = 1;
    }
    return moved;
  }
  void send(const auth_message &m) {
    vesk_proto_framer_frameinfo h;
    h.set_proto_name(RPC_AUTH_PROTO_NAME);
    h.set_owner(vesk_rpc::OWNER_AUTH);
    std::string payload = m.SerializeAsString();
    channel.tx_send_block(&h, reinterpret_cast<const unsigned char *>(payload.data()),
                          int(payload.size()));
  }
  // The next handshake message received, or false.
  bool next(auth_message *m) {
    if (!channel.rx_get_block_available()) return false;
    vesk_proto_framer_frameinfo *h = nullptr;
    unsigned char *p = nullptr;
    uint32_t n = 0;
    if (!channel.rx_get_block(&h, &p, &n)) return false;
    bool ok = m->ParseFromArray(p, int(n));
    delete h;
    free(p);
    return ok;
  }
  vesk_rpc_channel_base channel;
};

std::string signed_by(tolm *key, const std::string &text) {
  vesk_fixed_string out;
  key->ss(out, text.c_str());
  return out.data();
}

}  // namespace

// The server refuses a client whose hash does not verify: the client reads the CONNECT_FAIL
// verdict, then the connection closes.
TEST_F(RpcSocket, ServerRefusalReachesTheClientBeforeTheClose) {
  listener = new rpc_listener;
  listener->key = keys->server.get();
  char reason[128];
  ASSERT_EQ(1, listener->open("127.0.0.1", 0, reason, sizeof reason)) << reason;
  auto *raw_client = new recording_socket(1);
  raw_client->close_on_connect_failure = false;
  ASSERT_EQ(1, raw_client->start_connection("127.0.0.1", listener->port));
  scripted_peer peer(RPC_CHANNEL_CLIENT);
  auth_message m;
  m.set_auth_message_type(vesk_rpc::CLIENT_NONCE);
  m.set_client_nonce("0123456789abcdef");
  m.set_client_public_key(public_text(keys->client.get()));
  peer.send(m);
  auth_message got;
  ASSERT_TRUE(pump_until([&] { peer.shuttle(raw_client); return peer.next(&got); }));
  ASSERT_EQ(vesk_rpc::SERVER_NONCE_HASH, got.auth_message_type());
  auth_message hash;
  hash.set_auth_message_type(vesk_rpc::CLIENT_HASH);
  hash.set_client_hash(signed_by(keys->client.get(), "not the server's nonce"));
  peer.send(hash);
  auth_message verdict;
  ASSERT_TRUE(pump_until([&] { peer.shuttle(raw_client); return peer.next(&verdict); }));
  EXPECT_EQ(vesk_rpc::SERVER_RESPONSE, verdict.auth_message_type());
  EXPECT_EQ(vesk_rpc::CONNECT_FAIL, verdict.connect_status());
  EXPECT_EQ(std::vector<std::string>{"fail:Invalid Client Credentials"},
            status_events[listener->last]);
  // Then the server's end closes.
  EXPECT_TRUE(pump_until([&] {
    peer.shuttle(raw_client);
    return !raw_client->transport_reasons.empty() || !raw_client->delayed_reasons.empty();
  }));
  raw_client->close_delayed("test over");
}

// The client refuses a server whose signature does not verify: the server reads the abort, then
// the connection closes.
TEST_F(RpcSocket, ClientRefusalReachesTheServerBeforeTheClose) {
  recording_socket *raw_server = connect_raw();
  ASSERT_NE(nullptr, raw_server);
  ASSERT_NE(raw_server, nullptr);
  scripted_peer peer(RPC_CHANNEL_SERVER);
  auth_message nonce;
  ASSERT_TRUE(pump_until([&] { peer.shuttle(raw_server); return peer.next(&nonce); }));
  ASSERT_EQ(vesk_rpc::CLIENT_NONCE, nonce.auth_message_type());
  auth_message m;
  m.set_auth_message_type(vesk_rpc::SERVER_NONCE_HASH);
  m.set_server_nonce("fedcba9876543210");
  m.set_server_hash(signed_by(keys->server.get(), "some other text"));
  m.set_server_public_key(public_text(keys->server.get()));
  peer.send(m);
  auth_message answer;
  ASSERT_TRUE(pump_until([&] { peer.shuttle(raw_server); return peer.next(&answer); }));
  EXPECT_EQ(vesk_rpc::MESSAGE_TYPE_ABORT, answer.auth_message_type());
  EXPECT_EQ(std::vector<std::string>{"fail:Invalid Login"}, status_events[client]);
  EXPECT_TRUE(pump_until([&] {
    peer.shuttle(raw_server);
    return !raw_server->transport_reasons.empty() || !raw_server->delayed_reasons.empty();
  }));
}
