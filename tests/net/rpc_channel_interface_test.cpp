// Packets, dispatch, transactions and the keepalive of the channel interface, two interfaces
// wired back to back with an injected clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <string>
#include <vector>

#include "foundation/bulk_pool.h"
#include "foundation/library_notify.h"
#include "net/rpc/channel_interface.h"
#include "net/rpc/transactions.h"
#include "net/rpc/vesk_rpc/vesk_rpc_channel_auth.pb.h"
#include "tests/support/notify_capture.h"

namespace {
using auth_message = vesk_rpc::vesk_rpc_channel_auth;

// A packet handler for the handshake message type (any message type serves for the tests).
struct recording_handler : vesk_rpc_channel_packet_handler<auth_message> {
  explicit recording_handler(const char *service, std::vector<std::string> *seen_in)
      : vesk_rpc_channel_packet_handler<auth_message>(service), seen(seen_in) {}
  void do_packet_handler(vesk_rpc_channel_interface *, const vesk_proto_framer_frameinfo *h,
                         auth_message *m) override {
    // Records the service name as it stood in the header, not the registered one, so a test can
    // see that case and trailing words arrive unchanged.
    seen->push_back(h->rpc_service_name() + "=" + m->client_nonce());
  }
  std::vector<std::string> *seen;
};

int64_t test_clock_ms = 1000000;
// The context is ignored. Both interfaces read the same global, so moving test_clock_ms moves time
// for both ends at once.
int64_t test_clock(void *) { return test_clock_ms; }

// Keeps the values of the latest keepalive report and counts the calls. failed starts at -1 so
// that "never reported" differs from success (0) and failure (1).
struct keepalive_report {
  int calls = 0, failed = -1, own = 0, own_smoothed = 0, peer = 0, peer_smoothed = 0;
  static void callback(void *context, int failed, int own, int own_s, int peer, int peer_s) {
    auto *r = static_cast<keepalive_report *>(context);
    r->calls++;
    r->failed = failed;
    r->own = own;
    r->own_smoothed = own_s;
    r->peer = peer;
    r->peer_smoothed = peer_s;
  }
};

// Moves every queued pair of from into to. Gives the number moved.
int deliver(vesk_rpc_channel_interface &from, vesk_rpc_channel_interface &to) {
  int n = 0;
  vesk_proto_framer_frameinfo *h;
  unsigned char *p;
  uint32_t length;
  // get_next_outgoing hands over both parts: the header is released with delete, the payload with
  // free, which also accepts the null payload of an answer without a body. rx_store_block leaves
  // both to the caller.
  while (from.get_next_outgoing(&h, &p, &length)) {
    to.rx_store_block(h, p, length);
    delete h;
    free(p);
    n++;
  }
  return n;
}

// The default type name is the one recording_handler expects, so a test reaches the type check
// only by passing another name.
vesk_proto_framer_frameinfo packet(const char *service, const char *type = "vesk_rpc.vesk_rpc_channel_auth") {
  vesk_proto_framer_frameinfo h;
  h.set_proto_name(type);
  h.set_rpc_service_name(service);
  h.set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_PACKET);
  return h;
}

// The two interfaces have no transport between them. What one queues stays there until a test
// moves it by hand, which lets a test delay, drop or rewrite a frame.
class ChannelInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    notify_capture_clear();
    // The clock is a global that outlives the fixture, so each test puts it back to the same
    // start.
    test_clock_ms = 1000000;
    client.set_time_source(&test_clock, nullptr);
    server.set_time_source(&test_clock, nullptr);
    client.set_keepalive_result_callback(&keepalive_report::callback, &report);
  }
  std::string payload_of(const auth_message &m) { return m.SerializeAsString(); }
  int receive(vesk_rpc_channel_interface &ci, const vesk_proto_framer_frameinfo &h, const std::string &payload) {
    return ci.rx_store_block(&h, reinterpret_cast<const unsigned char *>(payload.data()), uint32_t(payload.size()));
  }
  // Ticks until the client has queued its first ping; gives the number of ticks.
  int tick_until_ping() {
    // The bound keeps a client that never pings from hanging the test; -1 then fails the caller's
    // check. The queue must be empty on entry, since anything already waiting would be taken for
    // the ping after one tick.
    for (int i = 1; i <= 40; i++) {
      client.per_second_update();
      if (client.has_outgoing()) return i;
    }
    return -1;
  }

  vesk_rpc_channel_interface client, server;
  keepalive_report report;
  std::vector<std::string> seen;
};

TEST_F(ChannelInterface, PacketsFindTheirHandlerAsACaseInsensitiveWord) {
  ASSERT_EQ(1, client.register_packet_handler(new recording_handler("text_block", &seen)));
  auth_message m;
  m.set_client_nonce("n1");
  EXPECT_EQ(1, receive(client, packet("TEXT_BLOCK"), payload_of(m)));
  // Only the first word of the name picks the handler; the rest is passed on to it untouched.
  EXPECT_EQ(1, receive(client, packet("text_block more"), payload_of(m)));
  EXPECT_EQ((std::vector<std::string>{"TEXT_BLOCK=n1", "text_block more=n1"}), seen);
}

TEST_F(ChannelInterface, UnknownServiceIsDroppedWithAWarning) {
  // The control byte must reach the log as the four printable characters \x07, so a peer's name
  // cannot put raw control codes there.
  EXPECT_EQ(0, receive(client, packet("nosuch\x07"), ""));
  EXPECT_TRUE(notify_capture_contains(
      "Warning in vesk_rpc_channel_interface::handle_received_packet(), unknown packet service "
      "name 'nosuch\\x07'."));
  // A packet expects no answer, so an unknown name is dropped without a reply. An unknown
  // transaction service, by contrast, is answered with an error.
  EXPECT_FALSE(client.has_outgoing());
}

TEST_F(ChannelInterface, WrongPayloadTypeIsLoggedAndNotHandled) {
  client.register_packet_handler(new recording_handler("kvp", &seen));
  // The result is 1 although the payload is refused: it says that a handler was found for the
  // name, not that the message could be used.
  EXPECT_EQ(1, receive(client, packet("kvp", "other.type"), ""));
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_rpc_channel_packet_handler::try_extract_proto(), expected proto type "
      "'vesk_rpc.vesk_rpc_channel_auth', got type 'other.type'."));
  // The two bytes announce a five-byte field and then stop, so the type name is right but the
  // parse fails.
  EXPECT_EQ(1, receive(client, packet("kvp"), "\x0a\x05"));
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_rpc_channel_packet_handler::try_extract_proto(), parse failed for type "
      "'vesk_rpc.vesk_rpc_channel_auth'."));
  EXPECT_TRUE(seen.empty());
}

TEST_F(ChannelInterface, EmptyPayloadGivesDefaults) {
  client.register_packet_handler(new recording_handler("kvp", &seen));
  vesk_proto_framer_frameinfo h = packet("kvp");
  // A null pointer with length 0 is a valid message whose fields all have their defaults. The
  // handler still runs and sees an empty nonce.
  EXPECT_EQ(1, client.rx_store_block(&h, nullptr, 0));
  EXPECT_EQ(std::vector<std::string>{"kvp="}, seen);
}

TEST_F(ChannelInterface, DuplicateServiceNamesAreRefused) {
  ASSERT_EQ(1, client.register_packet_handler(new recording_handler("kvp", &seen)));
  // These live on the stack while the client outlives the test body, so a refused handler must be
  // neither kept nor deleted. The second differs only in case, which does not make it a new name.
  recording_handler same("kvp", &seen), capitals("KVP", &seen);
  EXPECT_EQ(0, client.register_packet_handler(&same));
  EXPECT_EQ(0, client.register_packet_handler(&capitals));
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_rpc_channel_interface::register_packet_handler(), duplicate service name "
      "'kvp'."));
  // Constructing a handler with a null name is allowed; it is the registration that turns it down.
  recording_handler unnamed(nullptr, &seen);
  EXPECT_EQ(0, client.register_packet_handler(&unnamed));
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_rpc_channel_interface::register_packet_handler(), null service name?"));
}

TEST_F(ChannelInterface, FrameSizeLimit) {
  auth_message m;
  // 3999995 characters plus one tag byte and a four-byte length make exactly 4000000, the largest
  // size accepted. One more character gives 4000001, which is refused.
  m.set_client_nonce(std::string(3999995, 'a'));
  ASSERT_EQ(4000000u, m.ByteSizeLong());
  EXPECT_EQ(1, client.tx_send_packet("big", &m));
  m.set_client_nonce(std::string(3999996, 'a'));
  EXPECT_EQ(0, client.tx_send_packet("big", &m));
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_rpc_channel_interface::tx_send_packet(), service 'big', proto frame size "
      "4000001 is too large."));
}

TEST_F(ChannelInterface, PacketsLeaveInOrderWithTheirHeader) {
  auth_message m;
  for (const char *s : {"a", "b", "c"}) ASSERT_EQ(1, client.tx_send_packet(s, &m));
  std::string order;
  vesk_proto_framer_frameinfo *h;
  unsigned char *p;
  uint32_t n;
  while (client.get_next_outgoing(&h, &p, &n)) {
    order += h->rpc_service_name();
    EXPECT_EQ("vesk_rpc.vesk_rpc_channel_auth", h->proto_name());
    EXPECT_EQ(vesk_rpc::RPC_MESSAGE_TYPE_PACKET, h->rpc_message_type());
    EXPECT_EQ(0u, h->transaction_id());
    EXPECT_EQ(vesk_rpc::OWNER_NONE, h->owner());
    delete h;
    free(p);
  }
  EXPECT_EQ("abc", order);
  // The comma expression makes the call first and then compares h. An empty queue must set the
  // header pointer to null, because until then it still holds the address of the last header
  // deleted.
  EXPECT_EQ(nullptr, (client.get_next_outgoing(&h, &p, &n), h));
}

TEST_F(ChannelInterface, BogusMessageTypesAreLogged) {
  for (int type : {0, 7}) {
    // Cleared for each type, or the second round would be satisfied by the first round's message.
    notify_capture_clear();
    vesk_proto_framer_frameinfo h;
    h.set_rpc_message_type(static_cast<vesk_rpc::RPC_MESSAGE_TYPE>(type));
    // The call still returns 1: a type it does not know is logged but does not count as a failed
    // receive.
    EXPECT_EQ(1, client.rx_store_block(&h, nullptr, 0));
    EXPECT_TRUE(notify_capture_contains(
        "Error in vesk_rpc_channel_interface::rx_store_block(), got bogus message type?"));
  }
}

TEST_F(ChannelInterface, FirstPingAtTick30WithTheNextIdAndTimeout) {
  // The id counter is static and so shared by all interfaces. The ping must get the id right after
  // the value returned here, so no other transaction may start in between.
  uint32_t expected_id = vesk_rpc_channel_interface::next_transaction_id() + 1;
  EXPECT_EQ(30, tick_until_ping());
  vesk_proto_framer_frameinfo *h;
  unsigned char *p;
  uint32_t n;
  ASSERT_EQ(1, client.get_next_outgoing(&h, &p, &n));
  EXPECT_EQ("rpc/ping", h->rpc_service_name());
  EXPECT_EQ("vesk_server_rpc.keepalive_info", h->proto_name());
  EXPECT_EQ(vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_REQUEST, h->rpc_message_type());
  EXPECT_EQ(expected_id, h->transaction_id());
  EXPECT_EQ(15000, h->transaction_timeout_ms());
  EXPECT_EQ(0u, n);  // latency 0: the first request's payload is empty
  // The next ping is due after 30 ticks, give or take 3. That is why a later wait loops on
  // has_outgoing() instead of counting to 30.
  EXPECT_GE(client.get_keepalive_countdown(), 27);
  EXPECT_LE(client.get_keepalive_countdown(), 33);
  delete h;
  free(p);
}

// The documented bytes of a ping request and of its answer (ids below 128 take one byte).
TEST_F(ChannelInterface, PingRequestAndAnswerBytes) {
  ASSERT_EQ(30, tick_until_ping());
  vesk_proto_framer_frameinfo *h;
  unsigned char *p;
  uint32_t n;
  ASSERT_EQ(1, client.get_next_outgoing(&h, &p, &n));
  // Kept in a local because the header is deleted before the answer's bytes are compared.
  uint32_t id = h->transaction_id();
  std::string wire = h->SerializeAsString();
  // The counter is shared by the process, so when many transactions ran earlier the id may need
  // two bytes. The byte comparison is then skipped, and the rest of the exchange is still checked.
  if (id < 128) {
    // The length byte 0x1E is the 30 characters of the type name. The last two bytes are the
    // timeout of 15000 as a varint: 24 + 117 * 128. With a one-byte id the whole header comes to
    // 52 bytes.
    std::string expected = std::string("\x0A\x1E") + "vesk_server_rpc.keepalive_info" +
                           "\x52\x08" + "rpc/ping" + std::string("\xA0\x01\x02\xF0\x01", 5) +
                           char(id) + std::string("\xF8\x01\x98\x75", 4);
    EXPECT_EQ(52u, expected.size());
    EXPECT_EQ(expected, wire);
  }
  server.rx_store_block(h, p, n);
  delete h;
  free(p);
  ASSERT_EQ(1, server.get_next_outgoing(&h, &p, &n));
  EXPECT_EQ(0u, n);  // the server's own figure is 0: an empty payload
  if (id < 128) {
    // The answer carries neither service name nor timeout; the transaction id alone ties it to the
    // waiting request.
    std::string expected = std::string("\x0A\x1E") + "vesk_server_rpc.keepalive_info" +
                           std::string("\xA0\x01\x03\xF0\x01", 5) + char(id);
    EXPECT_EQ(expected, h->SerializeAsString());
  }
  delete h;
  free(p);
}

TEST_F(ChannelInterface, UnansweredPingFailsAtTheFifteenthTick) {
  ASSERT_EQ(30, tick_until_ping());
  vesk_proto_framer_frameinfo *h;
  unsigned char *p;
  uint32_t n;
  ASSERT_EQ(1, client.get_next_outgoing(&h, &p, &n));
  // The 15000 ms timeout runs down by one second per call of per_second_update. The test clock
  // stands still here, so it is the ticks and not the clock that end the transaction.
  for (int i = 1; i < 15; i++) client.per_second_update();
  EXPECT_EQ(0, report.calls);
  client.per_second_update();
  EXPECT_EQ(1, report.calls);
  EXPECT_EQ(1, report.failed);
  EXPECT_TRUE(notify_capture_contains("rpc interface keepalive failed, code 30 'transaction timeout'."));
  // The answer that comes too late is dropped.
  vesk_proto_framer_frameinfo late;
  late.set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_RESPONSE);
  late.set_transaction_id(h->transaction_id());
  notify_capture_clear();
  EXPECT_EQ(0, client.rx_store_block(&late, nullptr, 0));
  auto captured = notify_captured();
  ASSERT_FALSE(captured.empty());
  // The last entry is compared whole, and its level too: the text begins with "Error in", but the
  // level is only NOTIFY_PWARN.
  EXPECT_EQ("Error in vesk_rpc_channel_interface::handle_transaction_response(), pending "
            "transaction id " + std::to_string(h->transaction_id()) + " not found, possibly timed out.",
            captured.back().text);
  EXPECT_EQ(NOTIFY_PWARN, captured.back().level);
  delete h;
  free(p);
}

TEST_F(ChannelInterface, RoundTripSmoothing) {
  // Before the first answer there are no figures and the result is 0. Null is accepted for each
  // output, so the call also serves as a plain "is there anything yet" question.
  EXPECT_EQ(0, client.get_latency_stats(nullptr, nullptr, nullptr, nullptr));
  ASSERT_EQ(30, tick_until_ping());
  deliver(client, server);
  // The server queued its answer during the first deliver, so the whole 250 ms counts as the round
  // trip.
  test_clock_ms += 250;
  deliver(server, client);
  EXPECT_EQ(1, report.calls);
  EXPECT_EQ(0, report.failed);
  EXPECT_EQ(250, report.own);
  // The first measurement becomes the smoothed value as it is, rather than being averaged with a
  // starting zero.
  EXPECT_EQ(250, report.own_smoothed);
  EXPECT_EQ(1, client.get_latency_stats(nullptr, nullptr, nullptr, nullptr));
  // The second ping: 450 ms.
  while (!client.has_outgoing()) client.per_second_update();
  deliver(client, server);
  test_clock_ms += 450;
  deliver(server, client);
  EXPECT_EQ(450, report.own);
  // The smoothed value moves a quarter of the way towards the new one: 250 + (450 - 250) / 4 =
  // 300.
  EXPECT_EQ(300, report.own_smoothed);
}

TEST_F(ChannelInterface, PeerLatencyAndTheAnswerToThePeersPing) {
  // The server measured 80 ms on its side: its answer carries it.
  server.set_keepalive_result_callback(nullptr, nullptr);
  // tick_until_ping drives only the client, so the server is ticked by hand up to its first ping.
  for (int i = 0; i < 30; i++) server.per_second_update();
  ASSERT_TRUE(server.has_outgoing());
  ASSERT_EQ(30, tick_until_ping());
  deliver(client, server);
  vesk_proto_framer_frameinfo *h;
  unsigned char *p;
  uint32_t n;
  // Queued on the server: its own ping, then the answer to the client's ping.
  std::vector<std::tuple<vesk_proto_framer_frameinfo *, unsigned char *, uint32_t>> queued;
  while (server.get_next_outgoing(&h, &p, &n)) queued.emplace_back(h, p, n);
  ASSERT_EQ(2u, queued.size());
  // After the swap, queued[0] is the server's answer and queued[1] the server's own ping, which is
  // delivered first.
  std::swap(queued[0], queued[1]);
  // The server's ping reaches the client, which answers with its own figure (0 so far).
  client.rx_store_block(std::get<0>(queued[1]), std::get<1>(queued[1]), std::get<2>(queued[1]));
  ASSERT_EQ(1, client.get_next_outgoing(&h, &p, &n));
  EXPECT_EQ(vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_RESPONSE, h->rpc_message_type());
  EXPECT_EQ(std::get<0>(queued[1])->transaction_id(), h->transaction_id());
  // The client has not yet seen the answer to its own ping, so its figure is 0 and the payload is
  // empty.
  EXPECT_EQ(0u, n);
  test_clock_ms += 80;
  server.rx_store_block(h, p, n);
  delete h;
  free(p);
  int own = 0;
  server.get_latency_stats(&own, nullptr, nullptr, nullptr);
  EXPECT_EQ(80, own);
  // A fresh answer from the server now carries 80: the client takes it as the peer's figure.
  vesk_server_rpc::keepalive_info answer;
  answer.set_latency_ms(80);
  std::string bytes = answer.SerializeAsString();
  // The header of the server's real answer is reused because its transaction id matches the
  // client's pending ping. Only the payload is replaced, by one that carries the 80.
  vesk_proto_framer_frameinfo response = *std::get<0>(queued[0]);
  client.rx_store_block(&response, reinterpret_cast<const unsigned char *>(bytes.data()), uint32_t(bytes.size()));
  EXPECT_EQ(80, report.peer);
  EXPECT_EQ(80, report.peer_smoothed);
  for (auto &q : queued) {
    delete std::get<0>(q);
    free(std::get<1>(q));
  }
}

// Writes its outcome to a log as code and text when it completes. The log lies outside the object
// because the tests hand the transaction over and do not delete it themselves.
struct test_transaction
    : vesk_rpc_channel_transaction_base<vesk_server_rpc::keepalive_info, vesk_server_rpc::keepalive_info> {
  explicit test_transaction(const char *service, std::vector<std::string> *log_in)
      : vesk_rpc_channel_transaction_base(service, new vesk_server_rpc::keepalive_info(),
                                          new vesk_server_rpc::keepalive_info()),
        log(log_in) {}
  void complete() override {
    log->push_back(std::to_string(error.get_failure_code()) + " " +
                   (error.get_message() ? error.get_message() : "(null)"));
  }
  std::vector<std::string> *log;
};

TEST_F(ChannelInterface, ErrorResponsesCompleteWithThePeersCodeAndText) {
  std::vector<std::string> log;
  // A plain response that carries a failure type must end the same way as an error response, so
  // both types run through the same steps.
  for (int type : {vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_ERROR_RESPONSE,
                   vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_RESPONSE}) {
    ASSERT_EQ(1, client.tx_own_and_send_transaction_ci(new test_transaction("svc", &log)));
    vesk_proto_framer_frameinfo *h;
    unsigned char *p;
    uint32_t n;
    ASSERT_EQ(1, client.get_next_outgoing(&h, &p, &n));
    vesk_proto_framer_frameinfo answer;
    answer.set_rpc_message_type(static_cast<vesk_rpc::RPC_MESSAGE_TYPE>(type));
    answer.set_transaction_id(h->transaction_id());
    answer.set_failure_type(vesk_rpc::RPC_FAILURE_TYPE_NOT_AUTHORIZED);
    answer.set_failure_message("go away");
    EXPECT_EQ(1, client.rx_store_block(&answer, nullptr, 0));
    delete h;
    free(p);
  }
  EXPECT_EQ((std::vector<std::string>{"51 go away", "51 go away"}), log);
}

TEST_F(ChannelInterface, UnknownTransactionServiceIsAnsweredWithCode50) {
  vesk_proto_framer_frameinfo request;
  request.set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_REQUEST);
  request.set_rpc_service_name("nosuch");
  request.set_transaction_id(4242);
  // The result is 0 because no handler took the request, yet an answer is queued so that the peer
  // need not wait for its timeout.
  EXPECT_EQ(0, server.rx_store_block(&request, nullptr, 0));
  vesk_proto_framer_frameinfo *h;
  unsigned char *p;
  uint32_t n;
  ASSERT_EQ(1, server.get_next_outgoing(&h, &p, &n));
  // An error answer has no body, so there is only the header to release below.
  EXPECT_EQ(nullptr, p);
  vesk_proto_framer_frameinfo expected;
  expected.set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_ERROR_RESPONSE);
  expected.set_transaction_id(4242);
  expected.set_failure_type(vesk_rpc::RPC_FAILURE_TYPE_UNKNOWN_SERVICE_NAME);
  expected.set_failure_message("Unknown transaction service name");
  EXPECT_EQ(expected.SerializeAsString(), h->SerializeAsString());
  // The documented bytes of that answer.
  std::string wire = h->SerializeAsString();
  // The id 4242 takes two bytes: 18 + 33 * 128. The byte 0x32 is failure code 50, and the final
  // 0x20 is the length of the 32-character text. The explicit count of 13 covers the bytes before
  // that text.
  EXPECT_EQ(std::string("\xA0\x01\x04\xF0\x01\x92\x21\xD0\x05\x32\xDA\x05\x20", 13) +
                "Unknown transaction service name",
            wire);
  delete h;
}

TEST_F(ChannelInterface, AbortEndsThePingQuietlyAndDisables) {
  ASSERT_EQ(30, tick_until_ping());
  // Aborting completes the pending ping with the same code 30 as a timeout. It is therefore logged
  // in the same way, but must not reach the result callback.
  client.abort();
  EXPECT_EQ(0, client.pending_transaction_count());
  EXPECT_TRUE(notify_capture_contains("rpc interface keepalive failed, code 30 'transaction timeout'."));
  // The close ended the ping; that is no lag worth reporting.
  EXPECT_EQ(0, report.calls);
  auth_message m;
  EXPECT_EQ(0, client.tx_send_packet("text_block", &m));
  EXPECT_TRUE(notify_capture_contains(
      "Warning in vesk_rpc_channel_interface::tx_send_packet(), service 'text_block', interface "
      "is disabled."));
  std::vector<std::string> log;
  EXPECT_EQ(0, client.tx_own_and_send_transaction_ci(new test_transaction("svc", &log)));
  // A refused transaction is not completed, so its log stays empty; the caller learns of the
  // refusal only from the result 0.
  EXPECT_TRUE(log.empty());
}

TEST_F(ChannelInterface, ErrorCodeNames) {
  EXPECT_STREQ("none - no error", vesk_rpc_error::get_failure_code_name(0));
  EXPECT_STREQ("timeout", vesk_rpc_error::get_failure_code_name(30));
  EXPECT_STREQ("server overloaded", vesk_rpc_error::get_failure_code_name(71));
  // An unknown code gives a fixed text rather than null, so the name can be printed without a
  // check.
  EXPECT_STREQ("(undefined, please update vesk_rpc_error::get_failure_code_name())",
               vesk_rpc_error::get_failure_code_name(5));
}
}  // namespace

// Queued pairs come from their own pool, which reports each chunk it adds (32 entries of 32
// bytes); a cleared queue gives them back.
TEST_F(ChannelInterface, QueuedPairsComeFromTheirPool) {
  auth_message m;
  m.set_client_nonce("n");
  // The pool is the process's and keeps what earlier tests gave back (a test program also runs
  // whole, its tests repeated): it grows once its free entries are taken, and it cannot hold more
  // of them than all pools together have been given.
  int64_t pooled_bytes = 0;
  vesk_bulk_allocate_totals(&pooled_bytes, nullptr);
  const int64_t most_free = pooled_bytes / 32;
  bool grew = false;
  // Nothing is taken from the queue, so each send holds on to one entry. After at most most_free
  // sends the free entries are used up and the next send must add a chunk, which puts this bound
  // safely past that point.
  for (int64_t i = 0; i <= most_free + 32 && !grew; i++) {
    ASSERT_EQ(1, client.tx_send_packet("text_block", &m));
    grew = notify_capture_contains(
        "Allocating     32 objects of size     32 (     1024 bytes), type 'struct "
        "vesk_rpc_channel_interface_node'");
  }
  EXPECT_TRUE(grew);
  client.clear();
  EXPECT_FALSE(client.has_outgoing());
}
