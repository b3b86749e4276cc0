// The message layer of one RPC connection.
//
// Outgoing: tx_send_packet turns a protobuf-lite message and a service name into a header
// record and serialized payload and queues the pair; the owning socket takes queued pairs with
// get_next_outgoing and moves them into the authenticated channel. Incoming: the socket hands
// every received pair to rx_store_block, which routes it by rpc_message_type: packets to the
// packet handler registered for the service name (a case-insensitive word), requests to the
// transaction handler of the service, responses to the pending transaction with that id.
// Transactions, time-outs and the "rpc/ping" keepalive are in transactions.h.
//
// Ownership: a handler belongs to the interface once registered (deleted with it); a refused
// registration leaves it with the caller. Messages passed to tx_send_packet stay the caller's.
// Received header records and payloads belong to the caller of rx_store_block; handlers must
// not keep pointers to them. Main-loop thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include <google/protobuf/message_lite.h>

#include "net/rpc/proto_framer.h"

class vesk_rpc_channel_interface;
class vesk_rpc_channel_transaction_private_base;
class vesk_rpc_channel_transaction_handler_base;

constexpr uint32_t RPC_MAX_FRAME_SIZE = 4000000;
constexpr int RPC_KEEPALIVE_FIRST_COUNTDOWN = 30;
constexpr int RPC_TRANSACTION_TIMEOUT_MS = 15000;
constexpr const char *RPC_KEEPALIVE_SERVICE = "rpc/ping";

// Shared checks of the handler templates (not for direct use). Give 1 when header carries the
// expected type name, else log "Error in <who>::try_extract_proto(), expected proto type ..."
// and give 0; the parse-failure text likewise.
int vesk_rpc_check_proto_name(const char *who, const char *expected,
                              const vesk_proto_framer_frameinfo *header);
void vesk_rpc_report_parse_failure(const char *who, const char *expected);

// The names a handler is registered under: the service it serves (null when constructed with
// null, which registration refuses) and the payload type it expects (null until set).
class vesk_rpc_handler_names {
 public:
  explicit vesk_rpc_handler_names(const char *service_name);

  void set_expected_proto_name(const char *name);
  const char *get_service_name() const { return has_service ? service_name.c_str() : nullptr; }
  const char *get_expected_proto_name() const {
    return has_expected ? expected_proto_name.c_str() : nullptr;
  }

 private:
  std::string service_name;
  bool has_service = false;
  std::string expected_proto_name;
  bool has_expected = false;
};

// Base of every packet handler: the service it serves and the payload type it expects.
class vesk_rpc_channel_packet_handler_base : public vesk_rpc_handler_names {
 public:
  explicit vesk_rpc_channel_packet_handler_base(const char *service_name);
  virtual ~vesk_rpc_channel_packet_handler_base();
  // Handles one received packet; the result is informational only.
  virtual int handle_packet(vesk_rpc_channel_interface *ci,
                            const vesk_proto_framer_frameinfo *header,
                            const unsigned char *payload, uint32_t length) = 0;

 private:
  friend class vesk_rpc_channel_interface;
  vesk_rpc_channel_packet_handler_base *next = nullptr;
};

// A packet handler for one message type T: checks the payload's type name, parses it and hands
// the message to do_packet_handler, deleting it afterwards.
template <class T>
class vesk_rpc_channel_packet_handler : public vesk_rpc_channel_packet_handler_base {
 public:
  explicit vesk_rpc_channel_packet_handler(const char *service_name)
      : vesk_rpc_channel_packet_handler_base(service_name) {
    set_expected_proto_name(T().GetTypeName().c_str());
  }

  int handle_packet(vesk_rpc_channel_interface *ci, const vesk_proto_framer_frameinfo *header,
                    const unsigned char *payload, uint32_t length) override {
    T *message = try_extract_proto(header, payload, length);
    if (!message) return 0;
    do_packet_handler(ci, header, message);
    delete message;
    return 1;
  }

  // The application's handling; message is deleted after the call.
  virtual void do_packet_handler(vesk_rpc_channel_interface *ci,
                                 const vesk_proto_framer_frameinfo *header, T *message) = 0;

  // A new T parsed from the payload (defaults for a null payload), or null (logged).
  T *try_extract_proto(const vesk_proto_framer_frameinfo *header, const unsigned char *payload,
                       uint32_t length) {
    static const char *const who = "vesk_rpc_channel_packet_handler";
    if (!vesk_rpc_check_proto_name(who, get_expected_proto_name(), header)) return nullptr;
    T *message = new T();
    if (payload && !message->ParseFromArray(payload, int(length))) {
      vesk_rpc_report_parse_failure(who, get_expected_proto_name());
      delete message;
      return nullptr;
    }
    return message;
  }
};

// (context, failed, own rtt, own smoothed rtt, peer rtt, peer smoothed rtt), milliseconds.
// Called once per answered or timed-out ping. A ping still pending when abort() ends the
// interface (the connection is closing) is not reported: a close is no verdict on the network.
typedef void (*vesk_rpc_keepalive_result_callback)(void *context, int failed, int own_rtt,
                                                   int own_smoothed_rtt, int peer_rtt,
                                                   int peer_smoothed_rtt);
// The interface's clock in milliseconds (replaceable for tests).
typedef int64_t (*vesk_rpc_time_source)(void *context);

class vesk_rpc_channel_interface {
 public:
  // Registers the built-in "rpc/ping" service.
  vesk_rpc_channel_interface();
  virtual ~vesk_rpc_channel_interface();
  vesk_rpc_channel_interface(const vesk_rpc_channel_interface &) = delete;
  vesk_rpc_channel_interface &operator=(const vesk_rpc_channel_interface &) = delete;

  // Queues message as a packet on service. 1 queued; 0 refused (disabled, too large, does not
  // serialize, null arguments), logged.
  int tx_send_packet(const char *service, const google::protobuf::MessageLite *message);
  int has_outgoing() const { return outgoing.empty() ? 0 : 1; }
  // Takes the oldest queued pair: the caller deletes *header and frees *payload (null for an
  // error response). 0 and *header null when empty.
  int get_next_outgoing(vesk_proto_framer_frameinfo **header, unsigned char **payload,
                        uint32_t *length);

  int register_packet_handler(vesk_rpc_channel_packet_handler_base *handler);
  int register_transaction_handler(vesk_rpc_channel_transaction_handler_base *handler);

  // Whether the pair header heads is a request of the built-in keepalive service.
  static int is_keepalive_request(const vesk_proto_framer_frameinfo *header);
  // Dispatch of one received pair (payload may be null).
  int rx_store_block(const vesk_proto_framer_frameinfo *header, const unsigned char *payload,
                     uint32_t length);
  // 1 handled, 0 no handler for the service (logged, dropped).
  int handle_received_packet(const vesk_proto_framer_frameinfo *header,
                             const unsigned char *payload, uint32_t length);

  // Drops pending transactions without completing them and empties the queue.
  void clear();
  void reset();
  static uint32_t max_frame_size() { return RPC_MAX_FRAME_SIZE; }

  // Transactions (transactions.h). The interface owns t from this call on, in every case:
  // 1 sent, 0 refused (t deleted without completion).
  int tx_own_and_send_transaction_ci(vesk_rpc_channel_transaction_private_base *t);
  int queue_transaction_request(vesk_rpc_channel_transaction_private_base *t,
                                unsigned char *request, uint32_t length);
  int handle_received_transaction(const vesk_proto_framer_frameinfo *header,
                                  const unsigned char *payload, uint32_t length);
  int handle_transaction_response(const vesk_proto_framer_frameinfo *header,
                                  const unsigned char *payload, uint32_t length);
  void send_transaction_response(const vesk_proto_framer_frameinfo *request_header,
                                 const google::protobuf::MessageLite *response);
  void send_transaction_failure_response(const vesk_proto_framer_frameinfo *request_header,
                                         int code, const char *text);

  // Once a second: time-outs, then the keepalive tick. Gives the tick's result.
  int per_second_update();
  // Disables the interface for good and ends every pending transaction as timed out. Keepalive
  // results that this produces are not reported: the connection is closing anyway.
  void abort();
  int is_disabled() const { return disabled; }
  int keepalive_tick();
  void set_keepalive_result_callback(vesk_rpc_keepalive_result_callback callback, void *context);
  // 1 when an own round-trip figure exists.
  int get_latency_stats(int *own_rtt, int *own_smoothed, int *peer_rtt, int *peer_smoothed) const;
  void update_my_latency();
  void update_peer_latency(int peer_rtt_sample);
  static uint32_t next_transaction_id();
  static void keepalive_completed(vesk_rpc_channel_transaction_private_base *t,
                                  vesk_rpc_channel_interface *ci);

  // Tests: replace the millisecond clock; see the keepalive countdown.
  void set_time_source(vesk_rpc_time_source source, void *context);
  int get_keepalive_countdown() const { return keepalive_countdown; }
  int pending_transaction_count() const;

 private:
  struct outgoing_node {
    vesk_proto_framer_frameinfo *header;
    unsigned char *payload;
    uint32_t length;
  };
  int64_t now_ms();
  void queue_pair(vesk_proto_framer_frameinfo *header, unsigned char *payload, uint32_t length);
  // Links handler at the head of list unless it has no service name or the name is taken;
  // caller names the registering method in the report.
  template <typename Handler>
  static int add_handler(Handler *&list, Handler *handler, const char *caller);

  // Entries come from the pool "struct vesk_rpc_channel_interface_node".
  std::deque<outgoing_node *> outgoing;
  vesk_rpc_channel_transaction_private_base *pending = nullptr;
  vesk_rpc_channel_packet_handler_base *packet_handlers = nullptr;
  vesk_rpc_channel_transaction_handler_base *transaction_handlers = nullptr;
  int disabled = 0;
  int64_t ping_send_time = 0;
  int keepalive_countdown = RPC_KEEPALIVE_FIRST_COUNTDOWN;
  int own_rtt = 0, own_smoothed_rtt = 0, peer_rtt = 0, peer_smoothed_rtt = 0;
  vesk_rpc_keepalive_result_callback keepalive_callback = nullptr;
  void *keepalive_context = nullptr;
  vesk_rpc_time_source time_source = nullptr;
  void *time_context = nullptr;
};
