// The top of an RPC connection's byte-level stack: negotiation (vesk_rpc_channel_base), then,
// for "vesk_proto_rpc_1.0", a three-way handshake in which each end signs the other's random
// challenge with a key the authority signed:
//
//   client -> server  CLIENT_NONCE       client_nonce, client_public_key
//   server -> client  SERVER_NONCE_HASH  server_nonce, server_hash (signs client_nonce),
//                                        server_public_key
//   client -> server  CLIENT_HASH        client_hash (signs server_nonce)
//   server -> client  SERVER_RESPONSE    connect_status
//
// Handshake frames carry owner OWNER_AUTH and never reach the upper layer; afterwards data
// frames pass unchanged. The outcome is reported once through the status callback: success
// (null text) on reaching AUTH_STATE_DATA, or the failure text. A failure is final.
//
// A client accepts the server's key only when the authority signed it, its name is the
// expected server name and it is not the client's own key (every client carries an
// authority-signed key, so the signature alone does not tell a server from a client).
//
// Main-loop thread only, the callback included.
#pragma once

#include <cstdint>
#include <string>

#include "net/rpc/channel_base.h"
#include "net/rpc/vesk_rpc/vesk_rpc_channel_auth.pb.h"

class tolm;
class vesk_rpc_channel_authenticated;

constexpr const char *RPC_AUTH_PROTO_NAME = "vesk_rpc.vesk_rpc_channel_auth";
constexpr int RPC_AUTH_MAX_MESSAGE = 8192;
constexpr int RPC_NONCE_LENGTH = 16;

// channel, the context given with the callback, the failure text or null for success.
typedef void (*vesk_rpc_auth_status_callback)(vesk_rpc_channel_authenticated *channel,
                                              void *context, const char *fail_text);

class vesk_rpc_channel_authenticated {
 public:
  enum {
    AUTH_STATE_INIT = 0,
    AUTH_STATE_NOAUTH_WAIT = 1,
    AUTH_STATE_CNONCE_WAIT = 2,
    AUTH_STATE_SNONCE_WAIT = 3,
    AUTH_STATE_HASH_WAIT = 4,
    AUTH_STATE_VERDICT_WAIT = 5,
    AUTH_STATE_DATA = 6,
    AUTH_STATE_FAILED = 7,
  };

  // own_key is this end's key with its private half; not owned, must outlive the channel. A
  // client queues its CLIENT_NONCE here already; it leaves after the server's ACK line.
  vesk_rpc_channel_authenticated(tolm *own_key, int mode);
  ~vesk_rpc_channel_authenticated();
  vesk_rpc_channel_authenticated(const vesk_rpc_channel_authenticated &) = delete;
  vesk_rpc_channel_authenticated &operator=(const vesk_rpc_channel_authenticated &) = delete;

  void reset();
  // Stores the callback; a failure recorded before (at construction) is reported at once.
  void set_status_callback(vesk_rpc_auth_status_callback callback, void *context);
  // Client mode: the key name the server must present. Defaults to the key directory's
  // setting (key_dir.h).
  void set_expected_server_name(const char *name);
  const char *get_expected_server_name() const { return expected_server_name.c_str(); }

  // The failure text; adopts (and reports) a failure of the lower layers first. Null while
  // sound.
  const char *get_fail_reason();
  // 1 when get_fail_reason would give a reason, without adopting or reporting one.
  int has_failure() const { return failed || base.has_failure() ? 1 : 0; }
  const char *get_peer_key_name() const;
  const char *get_own_key_name() const;
  int get_state() const { return state; }
  int get_mode() const { return mode; }
  vesk_rpc_channel_base &get_base() { return base; }

  int tx_has_data() { return base.tx_has_data(); }
  int tx_get_bytes(unsigned char *dest, int max) { return base.tx_get_bytes(dest, max); }
  int get_rx_free_space() { return base.get_rx_free_space(); }
  // Stores received bytes and answers complete handshake frames at once.
  int rx_store_bytes(const unsigned char *bytes, int n);
  // 1 when a data frame is held for the upper layer.
  int rx_get_block_available();
  // Hands the held data frame over; the caller deletes *header and frees *payload.
  int rx_get_block(vesk_proto_framer_frameinfo **header, unsigned char **payload,
                   uint32_t *length);
  // Sends an upper-layer data frame: only in AUTH_STATE_DATA; a frame claiming OWNER_AUTH is
  // refused and fails the channel.
  int tx_send_block(const vesk_proto_framer_frameinfo *header, const unsigned char *payload,
                    int size);

  void set_protocol_preference(int preference);
  int is_noauth_allowed() const { return base.is_noauth_allowed(); }
  int is_authenticated_protocol() const { return base.is_authenticated_protocol(); }

  // Sends one handshake message as an OWNER_AUTH frame. A message that is too large or does
  // not serialize fails the channel with "Internal Error". 1 queued.
  int send_oob_auth_proto(const vesk_rpc::vesk_rpc_channel_auth &message);
  // Records a failure (the first text stays), moves to AUTH_STATE_FAILED and reports.
  void general_auth_failure(const char *text);

 private:
  void client_start_handshake();
  int make_nonce();
  void handle_auth_packet();
  void server_handle_client_nonce(const vesk_rpc::vesk_rpc_channel_auth &message);
  void client_handle_server_nonce_hash(const vesk_rpc::vesk_rpc_channel_auth &message);
  void try_finish_3way_handshake(const vesk_rpc::vesk_rpc_channel_auth &message);
  void client_handle_auth_failure(const vesk_rpc::vesk_rpc_channel_auth &message);
  int import_peer_key(const std::string &key_text);
  void report_status();
  void clear_current_frame();
  void enter_data_state();

  int mode;
  int state = AUTH_STATE_INIT;
  bool failed = false;
  std::string failure;
  vesk_rpc_channel_base base;
  vesk_proto_framer_frameinfo *current_header = nullptr;
  unsigned char *current_payload = nullptr;
  uint32_t current_length = 0;
  vesk_rpc_auth_status_callback status_callback = nullptr;
  void *status_context = nullptr;
  char own_nonce[RPC_NONCE_LENGTH + 1] = {};
  tolm *peer_key = nullptr;
  tolm *own_key;
  std::string expected_server_name;
};
