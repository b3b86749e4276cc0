// Protocol negotiation of an RPC connection, in front of the proto framer.
//
// Before any block flows, the client sends one line and the server answers with one:
//   client: "REQUEST" then one or more protocol names, each after a blank, then "\n"
//   server: "ACK <protocol>\n"  or  "NACK <reason>\n"
// Everything after the line feed belongs to the proto framer. Words compare case-insensitively
// for A to Z; a carriage return is an ordinary character, so "\r\n" endings match nothing.
// Main-loop thread only.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/string_buffer.h"
#include "net/rpc/proto_framer.h"

constexpr int RPC_CHANNEL_CLIENT = 1;
constexpr int RPC_CHANNEL_SERVER = 2;

// Protocol values: for the preference and the negotiated protocol.
constexpr int RPC_PROTOCOL_AUTH = 1;
constexpr int RPC_PROTOCOL_BOTH = 2;  // a preference only
constexpr int RPC_PROTOCOL_NOAUTH = 3;

constexpr const char *RPC_PROTOCOL_NAME_AUTH = "vesk_proto_rpc_1.0";
constexpr const char *RPC_PROTOCOL_NAME_NOAUTH = "vesk_proto_rpc_1.0_noauth";

class vesk_rpc_channel_base {
 public:
  enum {
    STATE_CLIENT_REQUEST_PENDING = 0,
    STATE_SERVER_WAIT_REQUEST = 1,
    STATE_SERVER_ACK_PENDING = 2,
    STATE_SERVER_NACK_PENDING = 3,
    STATE_CLIENT_WAIT_REPLY = 4,
    STATE_FAILED = 5,
    STATE_NEGOTIATED = 6,
    STATE_DESTROYED = 7,
  };

  explicit vesk_rpc_channel_base(int mode);
  ~vesk_rpc_channel_base();
  vesk_rpc_channel_base(const vesk_rpc_channel_base &) = delete;
  vesk_rpc_channel_base &operator=(const vesk_rpc_channel_base &) = delete;

  void reset();
  void make_request_line();
  // Takes effect at the next reset (the request line is made there).
  void set_protocol_preference(int preference) { protocol_preference = preference; }
  int get_protocol_preference() const { return protocol_preference; }
  int is_noauth_allowed() const { return protocol_preference != RPC_PROTOCOL_AUTH; }
  int is_authenticated_protocol() const { return negotiated_protocol == RPC_PROTOCOL_AUTH; }
  int get_negotiated_protocol() const { return negotiated_protocol; }
  int get_state() const { return state; }
  int get_mode() const { return mode; }

  // Null while a NACK waits to be sent; else the failure text, the framer's reason, or null.
  const char *get_fail_reason();
  // 1 when get_fail_reason would give a reason; logs nothing.
  int has_failure() const {
    return state != STATE_SERVER_NACK_PENDING && (!failure.empty() || framer.has_failure()) ? 1 : 0;
  }
  void set_failure(const char *text);
  void send_nack(const char *reason);

  int tx_has_data();
  int tx_get_bytes(unsigned char *dest, int max);
  int rx_store_bytes(const unsigned char *bytes, int n);
  int get_rx_free_space();
  int tx_send_block(const vesk_proto_framer_frameinfo *header, const unsigned char *payload,
                    int size);
  int rx_get_block_available();
  int rx_get_block(vesk_proto_framer_frameinfo **header, unsigned char **payload,
                   uint32_t *size);

 private:
  int server_handle_request(const char *line);
  int client_handle_ack(const char *line);
  int copy_line_out(const std::string &line, unsigned char *dest, int max, const char *what);

  int mode;
  int protocol_preference = RPC_PROTOCOL_AUTH;
  int negotiated_protocol = RPC_PROTOCOL_AUTH;
  int state = STATE_FAILED;
  // Empty means absent.
  std::string request_line;  // client: the line to send; server: the line received
  std::string reply_line;    // server: the ACK or NACK to send; client: the ACK received
  std::string failure;
  vesk_fixed_string line_buffer;
  vesk_proto_framer framer;
};
