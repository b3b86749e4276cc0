// The three-way handshake: two channels back to back, then each end against a scripted peer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/keys/authority_key.h"
#include "net/keys/key_maker.h"
#include "net/rpc/channel_authenticated.h"
#include "tests/net/rpc_test_keys.h"
#include "tests/support/notify_capture.h"

namespace {
using namespace rpc_test;
using auth_message = vesk_rpc::vesk_rpc_channel_auth;

struct status_log {
  std::vector<std::string> reports;  // "ok" or the failure text
  static void callback(vesk_rpc_channel_authenticated *, void *context, const char *text) {
    // A null text is how the channel reports success. It is stored as "ok" so that one vector can
    // show the order of successes and failures.
    static_cast<status_log *>(context)->reports.push_back(text ? text : "ok");
  }
};

// Moves every byte one side has to send into the other. Gives the number of bytes moved.
template <class A, class B>
int move_bytes(A &from, B &to) {
  unsigned char buf[31996];
  int total = 0, n;
  // A single call may give only part of what is waiting, as the request line that goes out alone
  // shows, so bytes are fetched until none are left.
  while ((n = from.tx_get_bytes(buf, sizeof(buf))) > 0) {
    to.rx_store_bytes(buf, n);
    total += n;
  }
  return total;
}

// Carries bytes both ways until a whole round moves none, which means both ends are waiting. The
// limit of 50 rounds keeps two ends that never fall silent from hanging the test. Reaching it is
// not reported, so callers check the states afterwards.
template <class A, class B>
void pump(A &a, B &b) {
  for (int i = 0; i < 50; i++)
    if (move_bytes(a, b) + move_bytes(b, a) == 0) return;
}

TEST(RpcHandshake, TwoEndsAuthenticate) {
  // The channels below are given raw pointers to these keys. The holder is declared first so that
  // it is destroyed last.
  key_world_holder held;
  key_world &keys = held.world;
  vesk_rpc_channel_authenticated client(keys.client.get(), RPC_CHANNEL_CLIENT);
  vesk_rpc_channel_authenticated server(keys.server.get(), RPC_CHANNEL_SERVER);
  status_log client_log, server_log;
  client.set_status_callback(&status_log::callback, &client_log);
  server.set_status_callback(&status_log::callback, &server_log);
  EXPECT_STREQ(kTestServerName, client.get_expected_server_name());
  // The first send holds only the request line; the nonce frame waits for the ACK.
  unsigned char first[31996];
  int n = client.tx_get_bytes(first, sizeof(first));
  EXPECT_EQ("REQUEST vesk_proto_rpc_1.0\n", std::string(reinterpret_cast<char *>(first), size_t(n)));
  // These bytes were taken out by hand and would be lost to the server if they were not passed on
  // before pump runs.
  server.rx_store_bytes(first, n);
  pump(client, server);
  EXPECT_EQ(vesk_rpc_channel_authenticated::AUTH_STATE_DATA, client.get_state());
  EXPECT_EQ(vesk_rpc_channel_authenticated::AUTH_STATE_DATA, server.get_state());
  // Exactly one report per end: reaching the data state must not be announced twice.
  EXPECT_EQ(std::vector<std::string>{"ok"}, client_log.reports);
  EXPECT_EQ(std::vector<std::string>{"ok"}, server_log.reports);
  // Each end takes the other's name from the key it received during the handshake, so the two
  // names are crossed here.
  EXPECT_STREQ(kTestServerName, client.get_peer_key_name());
  EXPECT_STREQ(kTestClientName, server.get_peer_key_name());

  // Data frames now pass unchanged, both ways.
  vesk_proto_framer_frameinfo h;
  h.set_proto_name("t.m");
  h.set_rpc_service_name("kvp");
  h.set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_PACKET);
  ASSERT_EQ(1, client.tx_send_block(&h, reinterpret_cast<const unsigned char *>("hi"), 2));
  pump(client, server);
  vesk_proto_framer_frameinfo *got = nullptr;
  unsigned char *payload = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(1, server.rx_get_block(&got, &payload, &length));
  // Comparing the serialized headers shows that the channel adds or changes no field on the way,
  // not just that the three fields set above survive.
  EXPECT_EQ(h.SerializeAsString(), got->SerializeAsString());
  EXPECT_EQ("hi", std::string(reinterpret_cast<char *>(payload), length));
  delete got;
  free(payload);
}

TEST(RpcHandshake, NoauthProtocolSkipsTheHandshake) {
  key_world_holder held;
  key_world &keys = held.world;
  vesk_rpc_channel_authenticated client(keys.client.get(), RPC_CHANNEL_CLIENT);
  client.set_protocol_preference(RPC_PROTOCOL_NOAUTH);
  // The constructor ran before the preference was set, so reset() starts the channel again under
  // the new one. The server needs the same order.
  client.reset();
  vesk_rpc_channel_authenticated server(keys.server.get(), RPC_CHANNEL_SERVER);
  server.set_protocol_preference(RPC_PROTOCOL_BOTH);
  server.reset();
  status_log client_log;
  client.set_status_callback(&status_log::callback, &client_log);
  // The client may not send data yet: it still has to hear that the server agrees to go without
  // the handshake.
  EXPECT_EQ(vesk_rpc_channel_authenticated::AUTH_STATE_NOAUTH_WAIT, client.get_state());
  pump(client, server);
  EXPECT_EQ(vesk_rpc_channel_authenticated::AUTH_STATE_DATA, client.get_state());
  EXPECT_EQ(std::vector<std::string>{"ok"}, client_log.reports);
  // Without a handshake no key was exchanged, so there is no peer name and the result is null.
  EXPECT_EQ(nullptr, client.get_peer_key_name());
}

TEST(RpcHandshake, NoncesUseTheAlphabetAndLength) {
  key_world_holder held;
  key_world &keys = held.world;
  vesk_rpc_channel_authenticated client(keys.client.get(), RPC_CHANNEL_CLIENT);
  // A bare channel base handles the protocol line and the framing but does not act on handshake
  // messages, so the client's first frame stays available for inspection.
  vesk_rpc_channel_base raw(RPC_CHANNEL_SERVER);
  pump(client, raw);
  vesk_proto_framer_frameinfo *h;
  unsigned char *p;
  uint32_t n;
  ASSERT_EQ(1, raw.rx_get_block(&h, &p, &n));
  auth_message m;
  ASSERT_TRUE(m.ParseFromArray(p, int(n)));
  EXPECT_EQ(vesk_rpc::CLIENT_NONCE, m.auth_message_type());
  // The alphabet below has 32 characters, five bits each, so 16 of them hold up to 80 bits.
  EXPECT_EQ(16u, m.client_nonce().size());
  EXPECT_EQ(std::string::npos, m.client_nonce().find_first_not_of("0123456789abcdefghijklmnopqrstuv"));
  EXPECT_EQ(public_text(keys.client.get()), m.client_public_key());
  delete h;
  free(p);
}

// One end of the handshake against a scripted peer built from a bare channel base.
class HandshakeFaults : public ::testing::Test {
 public:
  void SetUp() override {
    notify_capture_clear();
    keys = &held.world;
  }

  // Brings a new client to the point where its nonce has been sent, and keeps that message because
  // server_nonce_hash() signs the nonce in it. With a null key no nonce comes, so nothing is
  // awaited. A failed ASSERT here leaves only this helper, not the calling test.
  void start_client(tolm *own_key) {
    // Each call replaces both channels, so a table test can run many cases in one fixture.
    channel.reset(new vesk_rpc_channel_authenticated(own_key, RPC_CHANNEL_CLIENT));
    channel->set_status_callback(&status_log::callback, &log);
    raw.reset(new vesk_rpc_channel_base(RPC_CHANNEL_SERVER));
    pump(*channel, *raw);
    if (own_key) {
      peer_message = receive();
      ASSERT_EQ(vesk_rpc::CLIENT_NONCE, peer_message.auth_message_type());
    }
  }

  // The server speaks second in the handshake: after the protocol lines it waits for a client
  // nonce, so there is no message to collect here.
  void start_server(tolm *own_key) {
    channel.reset(new vesk_rpc_channel_authenticated(own_key, RPC_CHANNEL_SERVER));
    channel->set_status_callback(&status_log::callback, &log);
    raw.reset(new vesk_rpc_channel_base(RPC_CHANNEL_CLIENT));
    pump(*channel, *raw);
  }

  // Sends a frame from the scripted peer.
  void send(const auth_message &m, int owner = vesk_rpc::OWNER_AUTH,
            const char *proto_name = RPC_AUTH_PROTO_NAME) {
    // The default owner and type name are those of a real handshake frame. Tests override one of
    // them to send a frame whose header does not fit its content.
    vesk_proto_framer_frameinfo h;
    h.set_proto_name(proto_name);
    h.set_owner(static_cast<vesk_rpc::OWNER>(owner));
    std::string payload = m.SerializeAsString();
    raw->tx_send_block(&h, reinterpret_cast<const unsigned char *>(payload.data()), int(payload.size()));
    // Moves bytes only towards the channel. Whatever it answers stays there until receive() is
    // called.
    move_bytes(*raw, *channel);
  }

  // The next handshake message the channel sent; MESSAGE_TYPE_ENUM_INVALID when none.
  auth_message receive() {
    move_bytes(*channel, *raw);
    auth_message m;
    vesk_proto_framer_frameinfo *h = nullptr;
    unsigned char *p = nullptr;
    uint32_t n = 0;
    // Takes at most one frame, so a test calls this once for each message it expects. When there
    // is none, the message is returned untouched.
    if (raw->rx_get_block(&h, &p, &n)) {
      EXPECT_EQ(vesk_rpc::OWNER_AUTH, h->owner());
      m.ParseFromArray(p, int(n));
      delete h;
      free(p);
    }
    return m;
  }

  std::string sign(tolm *key, const std::string &text) {
    vesk_fixed_string out;
    key->ss(out, text.c_str());
    return out.data();
  }

  // Builds a reply that the client would accept: the hash signs the nonce from the client's first
  // message, so start_client() must have run before. Fault tests start from this and spoil one
  // thing.
  auth_message server_nonce_hash(tolm *server_key, const std::string &nonce) {
    auth_message m;
    m.set_auth_message_type(vesk_rpc::SERVER_NONCE_HASH);
    m.set_server_nonce(nonce);
    m.set_server_hash(sign(server_key, peer_message.client_nonce()));
    m.set_server_public_key(public_text(server_key));
    return m;
  }

  // This message carries no signature. The client proves that it holds the key only later, by
  // signing the server's nonce in CLIENT_HASH.
  auth_message client_nonce(tolm *client_key, const std::string &nonce) {
    auth_message m;
    m.set_auth_message_type(vesk_rpc::CLIENT_NONCE);
    m.set_client_nonce(nonce);
    m.set_client_public_key(public_text(client_key));
    return m;
  }

  void expect_failure(const char *text) {
    EXPECT_EQ(vesk_rpc_channel_authenticated::AUTH_STATE_FAILED, channel->get_state());
    EXPECT_STREQ(text, channel->get_fail_reason());
    // Stops before front() is called on an empty vector. Only the first report is compared, since
    // a channel may report again after it has failed.
    ASSERT_FALSE(log.reports.empty());
    EXPECT_EQ(text, log.reports.front());
  }

  // Members are destroyed in reverse order, so the channels go before the keys and the log they
  // point to.
  key_world_holder held;
  key_world *keys = nullptr;
  status_log log;
  std::unique_ptr<vesk_rpc_channel_authenticated> channel;
  std::unique_ptr<vesk_rpc_channel_base> raw;
  auth_message peer_message;
  // Just long enough to be accepted: the tables send shorter nonces, one of them the first 15
  // characters of this, and expect a refusal.
  const std::string nonce16 = "0123456789abcdef";
};

TEST_F(HandshakeFaults, ClientAcceptsAGoodServerAndAnswersWithItsHash) {
  start_client(keys->client.get());
  send(server_nonce_hash(keys->server.get(), nonce16 + std::string(24, 'x')));
  auth_message answer = receive();
  EXPECT_EQ(vesk_rpc::CLIENT_HASH, answer.auth_message_type());
  // A 40-character nonce is signed as it came.
  EXPECT_TRUE(keys->client->vss((nonce16 + std::string(24, 'x')).c_str(), answer.client_hash().c_str()));
  // Sending its hash does not open the channel for the client; it must still wait for the server's
  // verdict.
  EXPECT_EQ(vesk_rpc_channel_authenticated::AUTH_STATE_VERDICT_WAIT, channel->get_state());
  auth_message verdict;
  verdict.set_auth_message_type(vesk_rpc::SERVER_RESPONSE);
  // The client has done everything right up to here, so this shows that the server's verdict alone
  // can still end the connection.
  verdict.set_connect_status(vesk_rpc::CONNECT_FAIL);
  send(verdict);
  expect_failure("Client Credentials Rejected");
  EXPECT_TRUE(notify_capture_contains(
      "vesk_rpc_channel_authenticated::client_handle_auth_failure(), server rejected us."));
}

struct client_fault {
  const char *name;
  const char *failure;
};

TEST_F(HandshakeFaults, ClientFaultTable) {
  // With a null authority the key carries no signature at all.
  std::unique_ptr<tolm> unsigned_server = make_test_key(kTestServerName, nullptr);
  std::unique_ptr<tolm> wrong_name = make_test_key("other-server", keys->authority.get());
  std::unique_ptr<tolm> other_authority = make_test_key("other-authority", nullptr);
  // This key has the expected name and a signature, but one made by an authority the client does
  // not know. Checking only the name, or only that a signature exists, would let it through.
  std::unique_ptr<tolm> foreign = make_test_key(kTestServerName, other_authority.get());

  struct fault_case {
    const char *name;
    // A function rather than a finished message, because the reply must sign the nonce of the
    // client that start_client() creates for that very case.
    std::function<auth_message(HandshakeFaults &)> make;
    const char *failure;
  };
  const fault_case cases[] = {
      {"unsigned server key",
       [&](HandshakeFaults &f) { return f.server_nonce_hash(unsigned_server.get(), f.nonce16); },
       "Bad Server Public Key"},
      {"server key signed by another authority",
       [&](HandshakeFaults &f) { return f.server_nonce_hash(foreign.get(), f.nonce16); },
       "Bad Server Public Key"},
      {"the client's own key as server key",
       [&](HandshakeFaults &f) {
         // Same name as expected, so only the key itself can give it away.
         f.channel->set_expected_server_name(kTestClientName);
         return f.server_nonce_hash(f.keys->client.get(), f.nonce16);
       },
       "Bad Server Public Key"},
      {"wrong server name",
       [&](HandshakeFaults &f) { return f.server_nonce_hash(wrong_name.get(), f.nonce16); },
       "Bad Server Public Key"},
      {"15-character nonce",
       [&](HandshakeFaults &f) {
         return f.server_nonce_hash(f.keys->server.get(), f.nonce16.substr(0, 15));
       },
       "Bad Server Nonce"},
      {"empty server key",
       [&](HandshakeFaults &f) {
         auth_message m = f.server_nonce_hash(f.keys->server.get(), f.nonce16);
         // The key is removed after the message was built, so the hash is still good and the
         // missing key is the only fault.
         m.clear_server_public_key();
         return m;
       },
       "Bad Server Public Key"},
      {"verdict while waiting for the server nonce",
       [&](HandshakeFaults &) {
         auth_message m;
         m.set_auth_message_type(vesk_rpc::SERVER_RESPONSE);
         // A success verdict that arrives too early must not open the channel: the client has not
         // yet checked the server's key or signature.
         m.set_connect_status(vesk_rpc::CONNECT_SUCCESS);
         return m;
       },
       "Protocol Error"},
      {"client nonce sent to a client",
       [&](HandshakeFaults &f) { return f.client_nonce(f.keys->server.get(), f.nonce16); },
       "Protocol Error"},
      {"abort", [&](HandshakeFaults &) {
         auth_message m;
         m.set_auth_message_type(vesk_rpc::MESSAGE_TYPE_ABORT);
         return m;
       },
       "Peer Requested Close"},
      {"unknown message type", [&](HandshakeFaults &) {
         auth_message m;
         m.set_auth_message_type(static_cast<vesk_rpc::AUTH_MESSAGE_TYPE>(17));
         return m;
       },
       "Protocol Error"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // expect_failure() looks at the first report, which would otherwise be the one left by the
    // previous case.
    log.reports.clear();
    start_client(keys->client.get());
    send(c.make(*this));
    expect_failure(c.failure);
    // A client that refused the server sends nothing more.
    EXPECT_EQ(vesk_rpc::MESSAGE_TYPE_ENUM_INVALID, receive().auth_message_type());
  }
}

TEST_F(HandshakeFaults, WrongServerSignatureAbortsAndTheServerSeesTheAbort) {
  start_client(keys->client.get());
  auth_message m = server_nonce_hash(keys->server.get(), nonce16);
  // Key and nonce stay valid and the signature comes from the right key, but over another text.
  // Only the comparison with the client's own nonce can catch it.
  m.set_server_hash(sign(keys->server.get(), "some other text"));
  send(m);
  // Unlike the faults in the table, a wrong signature makes the client send an abort before it
  // gives up, so the server learns of it too.
  EXPECT_EQ(vesk_rpc::MESSAGE_TYPE_ABORT, receive().auth_message_type());
  expect_failure("Invalid Login");
}

TEST_F(HandshakeFaults, WrongServerNameIsLoggedEscaped) {
  // The authority did sign this key, so it fails on its name alone. The name contains an escape
  // byte, which must appear in the log as the four characters \x1b and not act on a terminal.
  std::unique_ptr<tolm> odd = make_test_key("evil\x1b[2Jname", keys->authority.get());
  start_client(keys->client.get());
  send(server_nonce_hash(odd.get(), nonce16));
  expect_failure("Bad Server Public Key");
  EXPECT_TRUE(notify_capture_contains("server key name 'evil\\x1b[2Jname' is not the expected 'test-server'."));
}

TEST_F(HandshakeFaults, AuthoritySignatureNamingTheFingerprintInOtherCaseIsAccepted) {
  std::unique_ptr<tolm> server = make_test_key(kTestServerName, nullptr);
  // Sign, then write the signer's fingerprint in capitals.
  vesk_key_sign(keys->authority.get(), server.get(), 0);
  // A reference, so the edit below changes the key that is sent. The fingerprint is the part of
  // the entry before the first space.
  std::string &entry = server->public_signatures.front();
  for (size_t i = 0; i < entry.find(' '); i++) entry[i] = char(toupper(entry[i]));
  // A fingerprint made only of digits would not change with case and the test would prove nothing,
  // so this makes sure that it did change.
  ASSERT_NE(std::string(keys->authority->get_fprint()), entry.substr(0, entry.find(' ')));
  start_client(keys->client.get());
  send(server_nonce_hash(server.get(), nonce16));
  EXPECT_EQ(vesk_rpc::CLIENT_HASH, receive().auth_message_type());
}

TEST_F(HandshakeFaults, DataFrameBeforeTheHandshakeEnds) {
  start_client(keys->client.get());
  auth_message m;
  // OWNER_NONE marks a frame of the upper layer. Before the handshake is done such a frame ends
  // the connection rather than being held back for later.
  send(m, vesk_rpc::OWNER_NONE, "t.m");
  expect_failure("Protocol Error");
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_rpc_channel_authenticated::rx_get_block_available(), got data frame in "
      "non-data mode?"));
}

TEST_F(HandshakeFaults, HandshakeFrameWithAnotherTypeName) {
  start_client(keys->client.get());
  // The message and its owner are valid and only the type name is wrong. Its line break must be
  // logged as \x0a so that the entry stays on one line.
  send(server_nonce_hash(keys->server.get(), nonce16), vesk_rpc::OWNER_AUTH, "x.\ny");
  expect_failure("Protocol Error");
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_rpc_channel_authenticated::handle_auth_packet(), expected proto type "
      "vesk_rpc.vesk_rpc_channel_auth, got type x.\\x0ay."));
}

TEST_F(HandshakeFaults, NullOwnKeyFailsWithInternalError) {
  // The client fails while starting, since its first message already needs the key. The server
  // fails only when a client nonce arrives, which is why one is sent to it below.
  start_client(nullptr);
  expect_failure("Internal Error");
  start_server(nullptr);
  send(client_nonce(keys->client.get(), nonce16));
  expect_failure("Internal Error");
}

TEST_F(HandshakeFaults, ServerFaultTable) {
  std::unique_ptr<tolm> unsigned_client = make_test_key(kTestClientName, nullptr);
  struct fault_case {
    const char *name;
    auth_message message;
    const char *failure;
    const char *log;
  };
  // Unlike the client's table, these messages can be built ahead, since none has to sign anything
  // from the server. The hash text is never verified, because the state is checked first.
  auth_message hash;
  hash.set_auth_message_type(vesk_rpc::CLIENT_HASH);
  hash.set_client_hash("AAAA");
  auth_message empty_key = client_nonce(keys->client.get(), nonce16);
  empty_key.clear_client_public_key();
  auth_message abort_message;
  abort_message.set_auth_message_type(vesk_rpc::MESSAGE_TYPE_ABORT);
  const fault_case cases[] = {
      {"abort", abort_message, "Peer Requested Close", nullptr},
      {"hash while waiting for the nonce", hash, "Protocol Error",
       "Error in vesk_rpc_channel_authenticated::handle_auth_packet(), not in hash wait state."},
      {"unsigned client key", client_nonce(unsigned_client.get(), nonce16), "Bad Client Public Key",
       nullptr},
      {"empty client key", empty_key, "Bad Client Public Key", nullptr},
      {"short client nonce", client_nonce(keys->client.get(), "abc"), "Bad Client Nonce", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    log.reports.clear();
    // Cleared for each case so that a text found below was logged by this case.
    notify_capture_clear();
    start_server(keys->server.get());
    send(c.message);
    expect_failure(c.failure);
    // A null log means that the case is judged by its failure text alone.
    if (c.log) {
      EXPECT_TRUE(notify_capture_contains(c.log));
    }
  }
}

// Every handshake message in a state that does not wait for it.
TEST_F(HandshakeFaults, EachMessageInTheWrongState) {
  struct wrong_state_case {
    bool client_side;
    bool after_client_hash;  // client: after it sent CLIENT_HASH (waiting for the verdict)
    int type;
    const char *log;
  };
  const wrong_state_case cases[] = {
      {true, false, vesk_rpc::CLIENT_HASH, "not in hash wait state."},
      {true, false, vesk_rpc::SERVER_RESPONSE, "not in verdict wait state."},
      {true, true, vesk_rpc::SERVER_NONCE_HASH, "not in snonce wait state."},
      {true, true, vesk_rpc::CLIENT_NONCE, "not in cnonce wait state."},
      {false, false, vesk_rpc::SERVER_NONCE_HASH, "not in snonce wait state."},
      {false, false, vesk_rpc::SERVER_RESPONSE, "not in verdict wait state."},
      {false, false, vesk_rpc::CLIENT_HASH, "not in hash wait state."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.client_side ? " to the client" : " to the server"));
    log.reports.clear();
    notify_capture_clear();
    if (c.client_side) {
      start_client(keys->client.get());
      // Walks the client one step further, from waiting for the server's nonce to waiting for the
      // verdict, so that a server nonce is now the wrong message. The flag has no effect on the
      // server side.
      if (c.after_client_hash) {
        send(server_nonce_hash(keys->server.get(), nonce16));
        ASSERT_EQ(vesk_rpc::CLIENT_HASH, receive().auth_message_type());
      }
    } else {
      start_server(keys->server.get());
    }
    // Only the type is filled in. The state check must come before the fields are looked at, or
    // these empty messages would fail with a different text.
    auth_message m;
    m.set_auth_message_type(static_cast<vesk_rpc::AUTH_MESSAGE_TYPE>(c.type));
    send(m);
    expect_failure("Protocol Error");
    EXPECT_TRUE(notify_capture_contains(
        (std::string("Error in vesk_rpc_channel_authenticated::handle_auth_packet(), ") + c.log).c_str()));
  }
}

TEST_F(HandshakeFaults, ServerRefusesASecondClientNonce) {
  start_server(keys->server.get());
  send(client_nonce(keys->client.get(), nonce16));
  EXPECT_EQ(vesk_rpc::SERVER_NONCE_HASH, receive().auth_message_type());
  // The very same message was accepted a moment ago, but it moved the server on to waiting for the
  // hash. A repeated nonce must fail and not start the handshake afresh.
  send(client_nonce(keys->client.get(), nonce16));
  expect_failure("Protocol Error");
  EXPECT_TRUE(notify_capture_contains("not in cnonce wait state."));
}

TEST_F(HandshakeFaults, ServerRefusesABadClientHashAndSaysSo) {
  start_server(keys->server.get());
  send(client_nonce(keys->client.get(), nonce16));
  auth_message reply = receive();
  ASSERT_EQ(vesk_rpc::SERVER_NONCE_HASH, reply.auth_message_type());
  // The server signs the nonce it was given, which is how the client knows that it holds the key
  // and is not replaying an old reply.
  EXPECT_TRUE(keys->server->vss(nonce16.c_str(), reply.server_hash().c_str()));
  auth_message hash;
  hash.set_auth_message_type(vesk_rpc::CLIENT_HASH);
  // The signature is genuine and made with the right key, so only its text, which is not the
  // server's nonce, gives it away.
  hash.set_client_hash(sign(keys->client.get(), "not the nonce"));
  send(hash);
  expect_failure("Invalid Client Credentials");
  // The channel has already failed, yet its last message must still go out, or the client would
  // not learn why it was turned away.
  auth_message verdict = receive();
  EXPECT_EQ(vesk_rpc::SERVER_RESPONSE, verdict.auth_message_type());
  EXPECT_EQ(vesk_rpc::CONNECT_FAIL, verdict.connect_status());
}

TEST_F(HandshakeFaults, AbortInTheDataStateEndsTheConnection) {
  start_server(keys->server.get());
  send(client_nonce(keys->client.get(), nonce16));
  auth_message reply = receive();
  auth_message hash;
  hash.set_auth_message_type(vesk_rpc::CLIENT_HASH);
  // Signs the server's nonce exactly as a real client does, which makes this the one scripted
  // exchange that takes the server into the data state.
  hash.set_client_hash(sign(keys->client.get(), reply.server_nonce()));
  send(hash);
  EXPECT_EQ(vesk_rpc::CONNECT_SUCCESS, receive().connect_status());
  EXPECT_EQ(vesk_rpc_channel_authenticated::AUTH_STATE_DATA, channel->get_state());
  auth_message abort_message;
  abort_message.set_auth_message_type(vesk_rpc::MESSAGE_TYPE_ABORT);
  send(abort_message);
  // In the data state handshake frames are taken when the upper layer asks for frames.
  EXPECT_EQ(0, channel->rx_get_block_available());
  EXPECT_EQ(vesk_rpc_channel_authenticated::AUTH_STATE_FAILED, channel->get_state());
  EXPECT_STREQ("Peer Requested Close", channel->get_fail_reason());
  // Success is not the last report: the callback fires again when an open connection fails, so
  // whoever receives it must expect a failure after "ok".
  EXPECT_EQ((std::vector<std::string>{"ok", "Peer Requested Close"}), log.reports);
}

TEST_F(HandshakeFaults, EveryFailurePathRecordsAText) {
  start_server(keys->server.get());
  // An oversized handshake message.
  auth_message big;
  // 9000 characters need a two-byte length and a two-byte tag, which gives the 9004 in the log
  // text.
  big.set_server_fail_string(std::string(9000, 'x'));
  // A message too large to send does not just return 0; it fails the channel, since the handshake
  // cannot go on without it.
  EXPECT_EQ(0, channel->send_oob_auth_proto(big));
  expect_failure("Internal Error");
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_rpc_channel_authenticated::send_oob_auth_proto(), proto frame size 9004 is "
      "too large."));
}

TEST_F(HandshakeFaults, UpperLayerFrameClaimingTheHandshakeFailsTheChannel) {
  // Two complete channels replace the scripted peer here, because the check under test applies
  // once the client has reached the data state.
  vesk_rpc_channel_authenticated client(keys->client.get(), RPC_CHANNEL_CLIENT);
  vesk_rpc_channel_authenticated server(keys->server.get(), RPC_CHANNEL_SERVER);
  pump(client, server);
  ASSERT_EQ(vesk_rpc_channel_authenticated::AUTH_STATE_DATA, client.get_state());
  vesk_proto_framer_frameinfo h;
  // The peer would take a frame with this owner for a handshake message, so the upper layer may
  // not send one.
  h.set_owner(vesk_rpc::OWNER_AUTH);
  EXPECT_EQ(0, client.tx_send_block(&h, nullptr, 0));
  EXPECT_EQ(vesk_rpc_channel_authenticated::AUTH_STATE_FAILED, client.get_state());
  EXPECT_STREQ("Internal Error", client.get_fail_reason());
  EXPECT_TRUE(notify_capture_contains(
      "vesk_rpc_channel_authenticated upper layer attempted to send frame owned by us"));
}

TEST_F(HandshakeFaults, SendBeforeTheDataStateIsRefused) {
  start_client(keys->client.get());
  vesk_proto_framer_frameinfo h;
  // Sending too early is refused but does no harm: the state is unchanged and the handshake can go
  // on. A frame with a forbidden owner, by contrast, fails the channel.
  EXPECT_EQ(0, channel->tx_send_block(&h, nullptr, 0));
  EXPECT_EQ(vesk_rpc_channel_authenticated::AUTH_STATE_SNONCE_WAIT, channel->get_state());
}

TEST_F(HandshakeFaults, SecondFailureKeepsTheFirstText) {
  start_client(keys->client.get());
  channel->general_auth_failure("Protocol Error");
  channel->general_auth_failure("Internal Error");
  EXPECT_STREQ("Protocol Error", channel->get_fail_reason());
  // The second call reports again, but with the text recorded first, so the original cause is not
  // hidden by what follows from it. The new text appears only in the log.
  EXPECT_EQ((std::vector<std::string>{"Protocol Error", "Protocol Error"}), log.reports);
  EXPECT_TRUE(notify_capture_contains(
      "vesk_rpc_channel_authenticated::general_auth_failure(), already got failure reason "
      "'Protocol Error', new fail string 'Internal Error'."));
}

TEST_F(HandshakeFaults, LowerLayerFailureIsAdoptedAsTheText) {
  start_client(keys->client.get());
  const unsigned char junk[] = "NACK go away\n";
  // The client from start_client() has already had its protocol accepted. A new one is needed so
  // that the refusal arrives in place of the ACK.
  channel.reset(new vesk_rpc_channel_authenticated(keys->client.get(), RPC_CHANNEL_CLIENT));
  unsigned char buf[64];
  // Takes the request line out first, so the refusal comes as the answer to a request that was
  // really sent.
  channel->tx_get_bytes(buf, sizeof(buf));
  // One less than the array size, which leaves out the terminating zero so that only the line
  // itself reaches the channel.
  channel->rx_store_bytes(junk, int(sizeof(junk) - 1));
  EXPECT_STREQ("server had no matching protocols: go away", channel->get_fail_reason());
}
}  // namespace
