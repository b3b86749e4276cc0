// The negotiation lines in front of the blocks, both ends.
#include <gtest/gtest.h>

#include <string>

#include "net/rpc/channel_base.h"
#include "tests/net/rpc_test_bytes.h"
#include "tests/support/notify_capture.h"

namespace {
using namespace rpc_test;

// Drains the channel by asking until it has nothing more. This also drives the negotiation, since
// taking the request moves a client on to waiting for its reply and taking a NACK lets a server
// report its failure. max is the room offered per call and must hold a whole negotiation line.
std::string take_all(vesk_rpc_channel_base &c, int max = 31996) {
  std::string out;
  std::vector<unsigned char> buf(size_t(max) + 1);
  int n;
  while ((n = c.tx_get_bytes(buf.data(), max)) > 0) out.append(reinterpret_cast<char *>(buf.data()), size_t(n));
  return out;
}

// Returns how many bytes the channel took, which is 0 when it refuses them.
int give(vesk_rpc_channel_base &c, const std::string &text) {
  return c.rx_store_bytes(reinterpret_cast<const unsigned char *>(text.data()), int(text.size()));
}

// Builds the wire bytes of one header record with the one-byte payload "x", using a framer of its
// own. No negotiation line is in them, so they can be appended straight after an ACK.
std::string framed_pair(const char *service) {
  vesk_proto_framer f;
  vesk_proto_framer_frameinfo h;
  h.set_rpc_service_name(service);
  h.set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_PACKET);
  f.tx_send_block(&h, reinterpret_cast<const unsigned char *>("x"), 1);
  std::string out;
  unsigned char buf[1024];
  int n;
  while ((n = f.tx_get_bytes(buf, sizeof(buf))) > 0) out.append(reinterpret_cast<char *>(buf), size_t(n));
  return out;
}

TEST(RpcNegotiation, ClientSendsExactly27Bytes) {
  vesk_rpc_channel_base client(RPC_CHANNEL_CLIENT);
  // Before the negotiation the count is that of the request line: 8 for "REQUEST ", 18 for the
  // protocol name and 1 for the line feed.
  EXPECT_EQ(27, client.tx_has_data());
  EXPECT_EQ("REQUEST vesk_proto_rpc_1.0\n", take_all(client));
  EXPECT_EQ(vesk_rpc_channel_base::STATE_CLIENT_WAIT_REPLY, client.get_state());
}

// Preference 1 offers the handshake protocol, 2 offers both with the handshake first, and 3 only
// the one without. A value outside these, here 9, gives the same line as 1.
TEST(RpcNegotiation, RequestLinePerPreference) {
  struct {
    int preference;
    const char *line;
  } cases[] = {
      {1, "REQUEST vesk_proto_rpc_1.0\n"},
      {2, "REQUEST vesk_proto_rpc_1.0 vesk_proto_rpc_1.0_noauth\n"},
      {3, "REQUEST vesk_proto_rpc_1.0_noauth\n"},
      {9, "REQUEST vesk_proto_rpc_1.0\n"},
  };
  for (const auto &c : cases) {
    vesk_rpc_channel_base client(RPC_CHANNEL_CLIENT);
    client.set_protocol_preference(c.preference);
    // The preference is set before the reset, so the negotiation starts over with the new value in
    // force.
    client.reset();
    EXPECT_EQ(c.line, take_all(client)) << c.preference;
  }
}

TEST(RpcNegotiation, AckAndTwoBlocksInOneRead) {
  vesk_rpc_channel_base client(RPC_CHANNEL_CLIENT);
  take_all(client);
  // One read may carry the reply and the first blocks together. What follows the line feed must
  // reach the block framer, or both pairs would be lost.
  std::string data = "ACK vesk_proto_rpc_1.0\n" + framed_pair("a") + framed_pair("b");
  EXPECT_EQ(int(data.size()), give(client, data));
  EXPECT_EQ(vesk_rpc_channel_base::STATE_NEGOTIATED, client.get_state());
  EXPECT_EQ(1, client.is_authenticated_protocol());
  int delivered = 0;
  vesk_proto_framer_frameinfo *h;
  unsigned char *p;
  uint32_t n;
  // Each pair handed out belongs to the caller: the record is released with delete, the payload
  // with free.
  while (client.rx_get_block(&h, &p, &n)) {
    delivered++;
    delete h;
    free(p);
  }
  EXPECT_EQ(2, delivered);
}

// state is the number of the channel state expected after the reply: 6 in the rows that negotiate,
// 5 in those that fail. A null failure means no reason may be reported.
struct client_reply_case {
  const char *reply;
  int preference;
  int state;
  const char *failure;
};

TEST(RpcNegotiation, ClientReplyTable) {
  // The rows show that the keyword and protocol name match in either letter case, that a carriage
  // return counts as part of the name and so spoils the match, and that text after NACK is added
  // to the reason with a control byte written out, ESC becoming the four characters \x1b.
  const client_reply_case cases[] = {
      {"ack VESK_PROTO_RPC_1.0\n", 1, 6, nullptr},
      {"ACK vesk_proto_rpc_1.0\r\n", 1, 5,
       "bad server protocol - all request types invalid or unknown"},
      {"NACK no valid protocols\n", 1, 5, "server had no matching protocols: no valid protocols"},
      {"NACK\n", 1, 5, "server had no matching protocols"},
      {"REQUEST vesk_proto_rpc_1.0\n", 1, 5,
       "server sent us REQUEST instead of ack, perhaps not in server mode?"},
      {"HELLO\n", 1, 5, "server sent us trash instead of ack"},
      {"ACK\n", 1, 5, "bad server ack - no args found"},
      // The client asked for the handshake: an ACK without one is refused.
      {"ACK vesk_proto_rpc_1.0_noauth\n", 1, 5,
       "bad server protocol - all request types invalid or unknown"},
      {"ACK vesk_proto_rpc_1.0_noauth\n", 2, 6, nullptr},
      {"ACK vesk_proto_rpc_1.0_noauth\n", 3, 6, nullptr},
      {"NACK bad\x1b[31m\n", 1, 5, "server had no matching protocols: bad\\x1b[31m"},
  };
  for (const auto &c : cases) {
    vesk_rpc_channel_base client(RPC_CHANNEL_CLIENT);
    client.set_protocol_preference(c.preference);
    client.reset();
    // The request must leave before the reply is given: a client that receives bytes earlier fails
    // with "got early bytes" whatever they say.
    take_all(client);
    give(client, c.reply);
    EXPECT_EQ(c.state, client.get_state()) << c.reply;
    if (c.failure)
      EXPECT_STREQ(c.failure, client.get_fail_reason()) << c.reply;
    else
      EXPECT_EQ(nullptr, client.get_fail_reason()) << c.reply;
  }
}

// A null failure also selects the expected end state: negotiated without one, failed with one.
struct server_request_case {
  const char *request;
  int preference;
  const char *reply;
  const char *failure;
};

TEST(RpcNegotiation, ServerRequestTable) {
  // The server's preference limits what it accepts: 1 only the handshake protocol, 2 either, 3
  // only the one without. In the first row the client names the other protocol first and still
  // gets the handshake one, because an offer the server does not accept is passed over.
  const server_request_case cases[] = {
      {"REQUEST vesk_proto_rpc_1.0_noauth vesk_proto_rpc_1.0\n", 1, "ACK vesk_proto_rpc_1.0\n",
       nullptr},
      {"REQUEST foo bar\n", 1, "NACK no valid protocols\n",
       "bad client protocol - all request types invalid or unknown"},
      {"HELLO vesk_proto_rpc_1.0\n", 1, "NACK bad request\n",
       "bad client protocol - no request found"},
      {"REQUEST\n", 1, "NACK bad request args\n", "bad client protocol - no request args found"},
      {"REQUEST vesk_proto_rpc_1.0 vesk_proto_rpc_1.0_noauth\n", 2, "ACK vesk_proto_rpc_1.0\n",
       nullptr},
      {"REQUEST vesk_proto_rpc_1.0_noauth\n", 1, "NACK no valid protocols\n",
       "bad client protocol - all request types invalid or unknown"},
      {"REQUEST vesk_proto_rpc_1.0_noauth\n", 2, "ACK vesk_proto_rpc_1.0_noauth\n", nullptr},
      {"REQUEST vesk_proto_rpc_1.0 vesk_proto_rpc_1.0_noauth\n", 3,
       "ACK vesk_proto_rpc_1.0_noauth\n", nullptr},
      {"REQUEST vesk_proto_rpc_1.0\n", 3, "NACK no valid protocols\n",
       "bad client protocol - all request types invalid or unknown"},
  };
  for (const auto &c : cases) {
    vesk_rpc_channel_base server(RPC_CHANNEL_SERVER);
    server.set_protocol_preference(c.preference);
    server.reset();
    give(server, c.request);
    // A NACK waiting to be sent keeps the failure quiet, so the socket writes it first.
    if (c.failure) {
      EXPECT_EQ(nullptr, server.get_fail_reason()) << c.request;
    }
    // Draining yields the reply and also completes the failure: the reason, null just above, can
    // be read only once the NACK has been taken.
    EXPECT_EQ(c.reply, take_all(server)) << c.request;
    if (c.failure) {
      EXPECT_EQ(vesk_rpc_channel_base::STATE_FAILED, server.get_state()) << c.request;
      EXPECT_STREQ(c.failure, server.get_fail_reason()) << c.request;
    } else {
      EXPECT_EQ(vesk_rpc_channel_base::STATE_NEGOTIATED, server.get_state()) << c.request;
    }
  }
}

// The 6000 bytes hold no line feed, so neither end ever sees a whole line and each must give up by
// amount. Both still report all the bytes as taken. The client is drained first because it speaks
// first; the server has nothing to send until it has been asked.
TEST(RpcNegotiation, LotsOfTrashFailsBothEnds) {
  std::string trash(6000, 'x');
  vesk_rpc_channel_base client(RPC_CHANNEL_CLIENT);
  take_all(client);
  EXPECT_EQ(6000, give(client, trash));
  EXPECT_EQ(vesk_rpc_channel_base::STATE_FAILED, client.get_state());
  EXPECT_STREQ("bad server protocol - got lots of trash", client.get_fail_reason());

  vesk_rpc_channel_base server(RPC_CHANNEL_SERVER);
  EXPECT_EQ(6000, give(server, trash));
  EXPECT_EQ("NACK bad request\n", take_all(server));
  EXPECT_STREQ("bad client protocol - got lots of trash", server.get_fail_reason());
}

TEST(RpcNegotiation, EarlyBytesFailTheClient) {
  vesk_rpc_channel_base client(RPC_CHANNEL_CLIENT);
  // The reply is a valid one and only its timing is wrong, as the request has not been taken yet.
  // None of its bytes are accepted.
  EXPECT_EQ(0, give(client, "ACK vesk_proto_rpc_1.0\n"));
  EXPECT_STREQ("bad server protocol - got early bytes", client.get_fail_reason());
}

TEST(RpcNegotiation, TooSmallSendBufferFails) {
  notify_capture_clear();
  vesk_rpc_channel_base client(RPC_CHANNEL_CLIENT);
  unsigned char buf[10];
  // The request line is never split over calls. With room for 10 of its 27 bytes the call returns
  // 0 and the channel fails, instead of waiting for a larger buffer.
  EXPECT_EQ(0, client.tx_get_bytes(buf, 10));
  EXPECT_EQ(vesk_rpc_channel_base::STATE_FAILED, client.get_state());
  EXPECT_TRUE(notify_capture_contains(
      "vesk_rpc_channel_base tx buffer needs at least 27 bytes for initial negotiation string, "
      "only got 10."));
}

TEST(RpcNegotiation, ServerAckIsFollowedByQueuedFrames) {
  vesk_rpc_channel_base server(RPC_CHANNEL_SERVER);
  vesk_proto_framer_frameinfo h;
  h.set_rpc_service_name("s");
  // The block is accepted before the negotiation is done and has to wait: the peer reads a text
  // line first, so the ACK must start at offset 0 with the frame behind it.
  ASSERT_EQ(1, server.tx_send_block(&h, reinterpret_cast<const unsigned char *>("z"), 1));
  give(server, "REQUEST vesk_proto_rpc_1.0\n");
  std::string out = take_all(server);
  EXPECT_EQ(0u, out.find("ACK vesk_proto_rpc_1.0\n"));
  EXPECT_GT(out.size(), strlen("ACK vesk_proto_rpc_1.0\n"));
  EXPECT_EQ(0, server.get_rx_free_space() + 1);  // -1: unbounded
}

TEST(RpcNegotiation, FailedChannelOffersNoReceiveSpace) {
  vesk_rpc_channel_base client(RPC_CHANNEL_CLIENT);
  take_all(client);
  give(client, "HELLO\n");
  // A failed channel offers 0 bytes of room, unlike the -1 of a negotiated one, so a caller that
  // goes by this number stops reading.
  EXPECT_EQ(0, client.get_rx_free_space());
}
}  // namespace
