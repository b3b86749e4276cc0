// The connection socket that carries one RPC channel: TCP and TLS below (the connection-level
// socket), the authenticated channel (negotiation, handshake, framing) and the channel
// interface (packets, transactions, keepalive) above. The socket moves bytes between the network
// and the channel in the read and write passes, pairs between the channel and the interface in
// the input pass, ticks the interface once a second, and turns the channel's one status report,
// a failed keepalive or a channel failure into the owner's callback or a close.
//
// Works in client mode (RPC_CHANNEL_CLIENT) and server mode (RPC_CHANNEL_SERVER). The own key
// is held by the channel, not owned, and must outlive the socket. Main-loop thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "net/rpc/channel_authenticated.h"
#include "net/rpc/channel_interface.h"
#include "net/server_socket_writeable.h"

class tolm;
class vesk_server_rpc_socket;

// socket, the peer's key name or null, the failure text or null for an authenticated channel.
// Called at most once per connection attempt. The key name is the peer's text: a client only
// accepts the expected server name, but a server sees whatever a client calls its key.
typedef void (*vesk_rpc_socket_status_callback)(vesk_server_rpc_socket *socket,
                                                const char *peer_key_name,
                                                const char *fail_text);

// Most bytes one main-loop pass takes in: all that a busy server sends (10,000 small packets a
// second are about 25 KB a pass), while a flood still leaves the window time to answer between
// passes.
constexpr int RPC_SOCKET_PASS_BYTES = 65536;
// Most payload bytes the keeper takes out of the channel for the next input pass while the main
// loop is held up (minutes of a busy game's text); beyond them it stops reading until the pass.
constexpr size_t RPC_SOCKET_KEPT_BYTES = size_t(16) << 20;

class vesk_server_rpc_socket : public vesk_server_socket_writeable {
 public:
  vesk_server_rpc_socket(int port, tolm *own_key, int mode,
                         vesk_rpc_socket_status_callback status_callback);
  ~vesk_server_rpc_socket() override;

  // The peer's key name with control characters escaped, null until the peer's key is known.
  const char *get_description() override;
  const char *get_type_name() override { return "rpc"; }

  // Hands the interface first what the keeper kept, in the order it came, then tells what the
  // keeper met after it (a failure of the channel).
  void process_input() override;
  void per_second_update() override;
  // While the main loop is held up: reads what has come, answers the peer's keepalive at once,
  // keeps every other pair for the next input pass in the order it came, and sends what is
  // queued (the answer, and whatever was queued before the loop was held up). Only in the data
  // state of a connection that is not closing; a failure (of the transport or the channel) ends
  // it and waits for the pass.
  void keep_alive_while_held() override;
  // Pairs kept for the next input pass, and what they count against RPC_SOCKET_KEPT_BYTES (for
  // checks).
  size_t kept_pair_count() const { return kept.size(); }
  size_t kept_byte_count() const { return kept_bytes; }
  // The RPC socket carries no plain text: logs and sends nothing.
  int write(const char *text) override;
  void do_delayed_close(const char *reason) override;
  // While a handshake refusal is still queued this closes through the delayed close, which
  // drains it, instead of dropping it.
  void do_transport_failed_close(const char *reason) override;
  void start_connection_success() override;
  void start_connection_failed(const char *reason) override;
  int get_latency_stats(int *own_rtt, int *own_smoothed, int *peer_rtt,
                        int *peer_smoothed) override;
  // The first failure seen (stored), or the channel's, or "channel closed" once the socket is
  // closing and has nothing left to send; null otherwise. Null too while a handshake refusal
  // (the server's CONNECT_FAIL, the client's abort) is still queued, so that the peer reads the
  // reason before the close.
  const char *get_fail_reason() override;
  vesk_socket_buffer *get_next_outgoing_frame() override;
  // 0 only in the data state with nothing queued in the channel and no failure for
  // get_fail_reason to find: the write step of an idle session.
  int output_pending() override;
  void read_fd_connected() override;

  // The keepalive's outcome; this class closes the transport with "rpc keepalive timeout" on a
  // failure. Results that arrive once the socket is closing are not delivered.
  virtual void keepalive_result(int failed, int own_rtt, int own_smoothed, int peer_rtt,
                                int peer_smoothed);

  // Clears the status-reported flag and starts the connect. A failure the channel met while
  // this socket was being built (a client without a usable own key) is reported from here
  // instead, through the status callback, once the whole object (a derived class too) exists;
  // no connect is made then, and the result is 1: the attempt has ended and been reported like
  // any failed connect.
  int start_connection(const char *address, int port);
  int register_packet_handler(vesk_rpc_channel_packet_handler_base *handler) {
    return ci.register_packet_handler(handler);
  }
  int register_transaction_handler(vesk_rpc_channel_transaction_handler_base *handler) {
    return ci.register_transaction_handler(handler);
  }

  static void channel_status_callback(vesk_rpc_channel_authenticated *channel, void *context,
                                      const char *fail_text);
  static void keepalive_result_callback(void *context, int failed, int own_rtt, int own_smoothed,
                                        int peer_rtt, int peer_smoothed);

  // The owner reaches the interface directly to send packets.
  vesk_rpc_channel_interface ci;
  vesk_rpc_channel_authenticated channel;
  // The channel may hold a whole data frame: set by every store of received bytes into it (the
  // read step's and the keeper's, the only ways frames get there), cleared by the input pass once
  // it found none. While clear, the pass does not ask (every pass of an idle session).
  bool rx_may_hold_frame = true;
  // Stores the n bytes just read (the pass's read buffer) in the channel, and marks it.
  void store_received(int n);

 protected:
  // 1 while the failed handshake still has its refusal frame to send (only on a connection that
  // was made: an unconnected socket has no peer to tell).
  int refusal_pending();

  int status_reported = 0;
  // While the constructor runs, a report would reach only this class's operations (the derived
  // part does not exist yet): the channel's failure is held until start_connection.
  bool building = true;
  bool failure_held = false;
  bool has_fail_text = false;
  std::string fail_text;
  vesk_rpc_socket_status_callback status_callback;
  bool close_started = false;
  std::string description;

 private:
  struct kept_pair {
    vesk_proto_framer_frameinfo *header;
    unsigned char *payload;
    uint32_t length;
  };
  // Drops the kept pairs.
  void drop_kept();
  std::deque<kept_pair> kept;
  size_t kept_bytes = 0;
  // Set once the socket has asked the keeper to keep it alive (keep_alive_when_held).
  bool kept_alive_asked = false;
  // Set while the keeper works on the socket: a status the channel reports meanwhile waits for
  // the next input pass (status_deferred, with its text or none).
  bool keeping = false;
  bool status_deferred = false;
  bool deferred_has_text = false;
  std::string deferred_text;
};
