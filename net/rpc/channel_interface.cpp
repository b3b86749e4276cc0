/*
 * Carries one-way packets and request/response transactions over a stream of frames. Outgoing
 * messages are serialized at once into header and payload pairs, which wait in a queue until
 * get_next_outgoing takes them; incoming frames enter through rx_store_block, which finds a
 * handler by service name or a waiting transaction by id. A sent transaction stays in the pending
 * list until a response, a timeout or abort() completes it, or clear() discards it.
 * per_second_update ages that list and also drives a keepalive ping, itself a transaction, whose
 * answer updates the latency figures kept here.
 */
#include "net/rpc/channel_interface.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/bulk_pool.h"
#include "foundation/clock.h"
#include "foundation/library_notify.h"
#include "foundation/random_generator.h"
#include "foundation/words.h"
#include "net/rpc/rpc_log.h"
#include "net/rpc/transactions.h"
#include "net/server_main.h"

namespace {

// Queued header and payload pairs come from one process-wide pool, 32 entries a chunk.
constexpr int OUTGOING_NODE_RECORD_SIZE = 32;
constexpr int OUTGOING_NODE_CHUNK_BYTES = 1024;

// Built on first use, so it does not depend on the order in which static objects of other files
// are set up.
vesk_bulk_pool &outgoing_node_pool() {
  static vesk_bulk_pool pool("struct vesk_rpc_channel_interface_node", OUTGOING_NODE_RECORD_SIZE,
                             OUTGOING_NODE_CHUNK_BYTES);
  return pool;
}
constexpr int kModule = NOTIFY_MODULE_VESK_RPC_CHANNEL_INTERFACE;
constexpr int kSocketModule = NOTIFY_MODULE_VESK_SERVER_RPC_SOCKET;
// In milliseconds, so a round trip above 1000 seconds is thrown away as a bad measurement.
constexpr int kMaxLatencySample = 1000000;

// Shared by all interfaces of the process, so two connections do not use the same id at the same
// time. The first id handed out is 1, as the counter is raised before use.
uint32_t transaction_id_counter = 0;

// Names the peer supplies, made safe for a log line.
struct shown_name {
  // The text lives inside the object, so a pointer to it is good only while the shown_name is in
  // scope.
  char text[1024];
  explicit shown_name(const char *name) { rpc_escape_peer_text(text, sizeof(text), name); }
};

// The result points into the header and must not outlive it. It is null just for a null header; an
// unset field gives the protobuf default instead.
const char *service_of(const vesk_proto_framer_frameinfo *header) {
  return header ? header->rpc_service_name().c_str() : nullptr;
}
}  // namespace

// Gives 1 when the frame carries the expected message type, to be asked before its payload is
// parsed as that type. A missing header or a null expected name counts as a mismatch. The received
// name comes from the peer and is escaped before it is logged.
int vesk_rpc_check_proto_name(const char *who, const char *expected,
                              const vesk_proto_framer_frameinfo *header) {
  const char *received = header ? header->proto_name().c_str() : nullptr;
  if (expected && received && same_word(received, expected)) return 1;
  shown_name got(received);
  rpc_notify(NOTIFY_PERR, kModule,
             "Error in %s::try_extract_proto(), expected proto type '%s', got type '%s'.", who,
             expected ? expected : "(null)", got.text);
  return 0;
}

void vesk_rpc_report_parse_failure(const char *who, const char *expected) {
  rpc_notify(NOTIFY_PERR, kModule, "Error in %s::try_extract_proto(), parse failed for type '%s'.",
             who, expected ? expected : "(null)");
}

void vesk_rpc_set_timeout_error(vesk_rpc_error &error) {
  error.set(vesk_rpc::RPC_FAILURE_TYPE_TIMEOUT, "transaction timeout");
}

// ---- handler bases

vesk_rpc_handler_names::vesk_rpc_handler_names(const char *name)
    : service_name(name ? name : ""), has_service(name != nullptr) {}

// The flag keeps "no expectation" apart from an empty name, since a std::string cannot hold null.
void vesk_rpc_handler_names::set_expected_proto_name(const char *name) {
  has_expected = name != nullptr;
  expected_proto_name = name ? name : "";
}

vesk_rpc_channel_packet_handler_base::vesk_rpc_channel_packet_handler_base(const char *name)
    : vesk_rpc_handler_names(name) {}

vesk_rpc_channel_packet_handler_base::~vesk_rpc_channel_packet_handler_base() {}

vesk_rpc_channel_transaction_handler_base::vesk_rpc_channel_transaction_handler_base(
    const char *name)
    : vesk_rpc_handler_names(name) {}

vesk_rpc_channel_transaction_handler_base::~vesk_rpc_channel_transaction_handler_base() {}

vesk_rpc_channel_transaction_private_base::vesk_rpc_channel_transaction_private_base(
    const char *name)
    : service_name(name ? name : ""), has_service(name != nullptr) {
  // A null name is reported but the object is still built; tx_own_and_send_transaction_ci is what
  // refuses a transaction whose service name is null.
  if (!name)
    app_hook_library_notify(
        "Error in vesk_rpc_channel_transaction_private_base constructor, null service name?",
        NOTIFY_SANITY, NOTIFY_MODULE_VESK_RPC_AUTH_CHANNEL);
}

vesk_rpc_channel_transaction_private_base::~vesk_rpc_channel_transaction_private_base() {}

// Answers a ping with this end's last unsmoothed round trip, which the other end stores as its
// peer latency in keepalive_completed. It is 0 until this end has completed a ping of its own.
void rpc_channel_keepalive_service::process_request(vesk_rpc_channel_interface *,
                                                    const vesk_proto_framer_frameinfo *,
                                                    keepalive_info *, keepalive_info *response,
                                                    int *, vesk_string_buffer *) {
  int own = 0;
  ci->get_latency_stats(&own, nullptr, nullptr, nullptr);
  response->set_latency_ms(own);
}

// ---- the interface

vesk_rpc_channel_interface::vesk_rpc_channel_interface() {
  clear();
  auto *keepalive = new rpc_channel_keepalive_service(this);
  // Registration takes ownership only when it succeeds, so a refused handler has to be deleted
  // here.
  if (!register_transaction_handler(keepalive)) delete keepalive;
}

// Pending transactions are dropped without being completed; call abort() first if their owners
// must hear of the end. Registered handlers belong to the interface and are deleted with it.
vesk_rpc_channel_interface::~vesk_rpc_channel_interface() {
  clear();
  while (packet_handlers) {
    vesk_rpc_channel_packet_handler_base *h = packet_handlers;
    packet_handlers = h->next;
    delete h;
  }
  while (transaction_handlers) {
    vesk_rpc_channel_transaction_handler_base *h = transaction_handlers;
    transaction_handlers = h->next;
    delete h;
  }
}

// A round trip is the difference of two now_ms() readings, so changing the source while a ping is
// under way makes that sample meaningless.
void vesk_rpc_channel_interface::set_time_source(vesk_rpc_time_source source, void *context) {
  time_source = source;
  time_context = context;
}

int64_t vesk_rpc_channel_interface::now_ms() {
  return time_source ? time_source(time_context) : vesk_gettimeofday_mseconds();
}

// Takes ownership of both pointers. The payload must come from malloc, or be null for a frame
// without one, because it is released with free.
void vesk_rpc_channel_interface::queue_pair(vesk_proto_framer_frameinfo *header,
                                            unsigned char *payload, uint32_t length) {
  // With 8-byte pointers the node takes 8 + 8 + 4 bytes, padded to 24, and fits the 32-byte
  // record. A new member has to stay within that limit, or the record size must grow.
  static_assert(sizeof(outgoing_node) <= OUTGOING_NODE_RECORD_SIZE, "pool record too small");
  outgoing.push_back(new (outgoing_node_pool().allocate()) outgoing_node{header, payload, length});
  server_main_output_queued();
}

// Gives 1 once the packet is queued, 0 when it was refused. The message is only read and stays
// with the caller; the queue keeps a serialized copy, so later changes to the message do not
// affect what is sent.
int vesk_rpc_channel_interface::tx_send_packet(const char *service,
                                               const google::protobuf::MessageLite *message) {
  if (disabled) {
    shown_name name(service);
    rpc_notify(NOTIFY_SOFTFAIL, kModule,
               "Warning in vesk_rpc_channel_interface::tx_send_packet(), service '%s', interface "
               "is disabled.",
               name.text);
    return 0;
  }
  if (!service || !message) {
    rpc_notify(NOTIFY_SANITY, kModule,
               "Error in vesk_rpc_channel_interface::tx_send_packet(), service '%s', null %s?",
               service ? service : "(null)", service ? "message" : "service name");
    return 0;
  }
  size_t size = message->ByteSizeLong();
  if (size > RPC_MAX_FRAME_SIZE) {
    rpc_notify(NOTIFY_SANITY, kModule,
               "Error in vesk_rpc_channel_interface::tx_send_packet(), service '%s', proto frame "
               "size %zu is too large.",
               service, size);
    return 0;
  }
  // malloc(0) may return null, which would look like a lack of memory, so an empty message still
  // gets one byte. The length queued below remains 0.
  unsigned char *buffer = static_cast<unsigned char *>(malloc(size ? size : 1));
  if (!buffer || !message->SerializeToArray(buffer, int(size))) {
    free(buffer);
    rpc_notify(NOTIFY_SANITY, kModule,
               "Error in vesk_rpc_channel_interface::tx_send_packet(), service '%s', proto "
               "serialize failed?",
               service);
    return 0;
  }
  // No transaction id is set: a packet expects no answer and is not entered in the pending list.
  auto *header = new vesk_proto_framer_frameinfo();
  header->set_proto_name(message->GetTypeName());
  header->set_rpc_service_name(service);
  header->set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_PACKET);
  queue_pair(header, buffer, uint32_t(size));
  return 1;
}

// Hands out the oldest pair, and with it the ownership: the caller deletes the header and frees
// the payload, which is null for a failure response. Passing null for either one discards that
// part. With an empty queue the result is 0 and only *header is written, so payload and length
// must not be read then.
int vesk_rpc_channel_interface::get_next_outgoing(vesk_proto_framer_frameinfo **header,
                                                  unsigned char **payload, uint32_t *length) {
  if (outgoing.empty()) {
    if (header) *header = nullptr;
    return 0;
  }
  // Copied first, because the record goes back to the pool on the next line and may be reused from
  // then on.
  outgoing_node node = *outgoing.front();
  outgoing_node_pool().release(outgoing.front());
  outgoing.pop_front();
  if (header)
    *header = node.header;
  else
    delete node.header;
  if (payload)
    *payload = node.payload;
  else
    free(node.payload);
  if (length) *length = node.length;
  return 1;
}

// Puts the handler at the front of the list and takes ownership when it gives 1; after 0 the
// caller still owns it. A name may occur once per list, but as packets and transactions have
// separate lists, the same name can serve one handler of each kind.
template <typename Handler>
int vesk_rpc_channel_interface::add_handler(Handler *&list, Handler *handler, const char *caller) {
  if (!handler || !handler->get_service_name()) {
    rpc_notify(NOTIFY_SANITY, kModule,
               "Error in vesk_rpc_channel_interface::%s(), null service name?", caller);
    return 0;
  }
  for (Handler *h = list; h; h = h->next) {
    if (same_word(h->get_service_name(), handler->get_service_name())) {
      rpc_notify(NOTIFY_SANITY, kModule,
                 "Error in vesk_rpc_channel_interface::%s(), duplicate service name '%s'.", caller,
                 h->get_service_name());
      return 0;
    }
  }
  handler->next = list;
  list = handler;
  return 1;
}

int vesk_rpc_channel_interface::register_packet_handler(
    vesk_rpc_channel_packet_handler_base *handler) {
  return add_handler(packet_handlers, handler, "register_packet_handler");
}

int vesk_rpc_channel_interface::register_transaction_handler(
    vesk_rpc_channel_transaction_handler_base *handler) {
  return add_handler(transaction_handlers, handler, "register_transaction_handler");
}

int vesk_rpc_channel_interface::is_keepalive_request(const vesk_proto_framer_frameinfo *header) {
  return header && header->rpc_message_type() == vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_REQUEST &&
         same_word(service_of(header), RPC_KEEPALIVE_SERVICE);
}

// Sorts a frame by its message type. The result is 0 for a null header, an unknown service or a
// response nobody waits for. A bogus type is logged and gives 1. Header and payload are not freed
// here and remain the caller's.
int vesk_rpc_channel_interface::rx_store_block(const vesk_proto_framer_frameinfo *header,
                                               const unsigned char *payload, uint32_t length) {
  if (!header) return 0;
  switch (header->rpc_message_type()) {
    case vesk_rpc::RPC_MESSAGE_TYPE_PACKET:
      return handle_received_packet(header, payload, length);
    case vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_REQUEST:
      return handle_received_transaction(header, payload, length);
    case vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_RESPONSE:
    case vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_ERROR_RESPONSE:
      return handle_transaction_response(header, payload, length);
    default:
      app_hook_library_notify(
          "Error in vesk_rpc_channel_interface::rx_store_block(), got bogus message type?",
          NOTIFY_PERR, kModule);
      return 1;
  }
}

int vesk_rpc_channel_interface::handle_received_packet(const vesk_proto_framer_frameinfo *header,
                                                       const unsigned char *payload,
                                                       uint32_t length) {
  const char *service = service_of(header);
  for (auto *h = packet_handlers; h; h = h->next) {
    if (service && same_word(h->get_service_name(), service)) {
      h->handle_packet(this, header, payload, length);
      return 1;
    }
  }
  // Nothing goes back to the sender of an unknown packet, unlike an unknown transaction, as no one
  // is waiting for an answer.
  shown_name name(service);
  rpc_notify(NOTIFY_PWARN, kModule,
             "Warning in vesk_rpc_channel_interface::handle_received_packet(), unknown packet "
             "service name '%s'.",
             name.text);
  return 0;
}

// Drops pending transactions without calling handle_response or handle_timeout, in contrast to
// abort(), and frees frames that were queued but not yet taken. Handlers stay registered.
void vesk_rpc_channel_interface::clear() {
  while (pending) {
    vesk_rpc_channel_transaction_private_base *t = pending;
    pending = t->next;
    delete t;
  }
  for (outgoing_node *node : outgoing) {
    delete node->header;
    free(node->payload);
    // The record is returned last, since the node's pointers are read from it just before.
    outgoing_node_pool().release(node);
  }
  outgoing.clear();
}

// Makes the interface usable for a new connection, also after abort(), by taking back the disabled
// flag. Latency figures start again from zero; handlers, the time source and the keepalive
// callback are kept.
void vesk_rpc_channel_interface::reset() {
  ping_send_time = 0;
  keepalive_countdown = RPC_KEEPALIVE_FIRST_COUNTDOWN;
  own_rtt = own_smoothed_rtt = peer_rtt = peer_smoothed_rtt = 0;
  disabled = 0;
  clear();
}

int vesk_rpc_channel_interface::pending_transaction_count() const {
  int n = 0;
  for (auto *t = pending; t; t = t->next) n++;
  return n;
}

// ---- transactions

uint32_t vesk_rpc_channel_interface::next_transaction_id() { return ++transaction_id_counter; }

// Owns t from the call on, whatever the outcome: each refusal deletes it, so the caller must not
// touch it after a 0. A refused transaction gets neither handle_response nor handle_timeout. On 1
// it is pending, and the interface deletes it after completion.
int vesk_rpc_channel_interface::tx_own_and_send_transaction_ci(
    vesk_rpc_channel_transaction_private_base *t) {
  if (!t) return 0;
  const char *service = t->get_service_name();
  const char *shown = service ? service : "(null)";
  const google::protobuf::MessageLite *request = t->get_request();
  size_t size = request ? request->ByteSizeLong() : 0;
  if (size > RPC_MAX_FRAME_SIZE) {
    rpc_notify(NOTIFY_SANITY, kModule,
               "Error in vesk_rpc_channel_interface::tx_own_and_send_transaction_ci(), service "
               "'%s', proto frame size %zu is too large.",
               shown, size);
    // Deleted only after the log call, because the name shown there was obtained from t.
    delete t;
    return 0;
  }
  unsigned char *buffer = static_cast<unsigned char *>(malloc(size ? size : 1));
  // A null request or service name is caught here together with a failed serialization; for a null
  // request the size above was taken as 0.
  if (!buffer || !request || !service || !request->SerializeToArray(buffer, int(size))) {
    free(buffer);
    rpc_notify(NOTIFY_SANITY, kModule,
               "Error in vesk_rpc_channel_interface::tx_own_and_send_transaction_ci(), service "
               "'%s', proto serialize failed?",
               shown);
    delete t;
    return 0;
  }
  // The id must be set before queue_transaction_request, which copies it into the header; the
  // response is matched against it.
  t->transaction_id = next_transaction_id();
  if (disabled) {
    free(buffer);
    rpc_notify(NOTIFY_SOFTFAIL, kModule,
               "Warning in vesk_rpc_channel_interface::tx_own_and_send_transaction_ci(), service "
               "'%s', interface is disabled.",
               shown);
    delete t;
    return 0;
  }
  return queue_transaction_request(t, buffer, uint32_t(size));
}

int vesk_rpc_channel_interface::queue_transaction_request(
    vesk_rpc_channel_transaction_private_base *t, unsigned char *request, uint32_t length) {
  auto *header = new vesk_proto_framer_frameinfo();
  header->set_proto_name(t->get_request()->GetTypeName());
  header->set_rpc_service_name(t->get_service_name());
  header->set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_REQUEST);
  header->set_transaction_id(t->transaction_id);
  // The timeout also travels to the peer, while this end enforces its own in per_second_update.
  header->set_transaction_timeout_ms(t->timeout_ms);
  queue_pair(header, request, length);
  // Adding at the front keeps the list newest first, the order on which per_second_update builds
  // its oldest-first completion.
  t->next = pending;
  pending = t;
  return 1;
}

int vesk_rpc_channel_interface::handle_received_transaction(
    const vesk_proto_framer_frameinfo *header, const unsigned char *payload, uint32_t length) {
  const char *service = service_of(header);
  for (auto *h = transaction_handlers; h; h = h->next) {
    if (service && same_word(h->get_service_name(), service)) {
      h->handle_request(this, header, payload, length);
      return 1;
    }
  }
  shown_name name(service);
  rpc_notify(NOTIFY_PWARN, kModule,
             "Warning in vesk_rpc_channel_interface::handle_received_transaction(), unknown "
             "transaction service name '%s'.",
             name.text);
  // The error response lets the requester finish at once instead of waiting for its timeout. The
  // result is still 0, even though a frame has been queued.
  send_transaction_failure_response(header, vesk_rpc::RPC_FAILURE_TYPE_UNKNOWN_SERVICE_NAME,
                                    "Unknown transaction service name");
  return 0;
}

int vesk_rpc_channel_interface::handle_transaction_response(
    const vesk_proto_framer_frameinfo *header, const unsigned char *payload, uint32_t length) {
  // link points at the pointer that leads to the current entry, so the head needs no special case.
  // With ids 7, 6, 5 pending and a response for 6, it stops at the next field of 7, which is then
  // set to 5.
  vesk_rpc_channel_transaction_private_base **link = &pending;
  while (*link && (*link)->transaction_id != header->transaction_id()) link = &(*link)->next;
  vesk_rpc_channel_transaction_private_base *t = *link;
  // An ordinary case for a late answer: a transaction that timed out has already left the list and
  // been deleted.
  if (!t) {
    rpc_notify(NOTIFY_PWARN, kModule,
               "Error in vesk_rpc_channel_interface::handle_transaction_response(), pending "
               "transaction id %d not found, possibly timed out.",
               int(header->transaction_id()));
    return 0;
  }
  *link = t->next;
  // t is out of the list before its handler runs. If the handler leads to clear() or abort(),
  // those do not find t and it is not deleted twice.
  t->next = nullptr;
  t->handle_response(header, payload, length);
  delete t;
  return 1;
}

// Queues the response, or a failure response in its place when the message is too large or does
// not serialize, so the requester is not left waiting. The response object stays with the caller.
void vesk_rpc_channel_interface::send_transaction_response(
    const vesk_proto_framer_frameinfo *request_header,
    const google::protobuf::MessageLite *response) {
  if (!request_header || !response) return;
  size_t size = response->ByteSizeLong();
  if (size > RPC_MAX_FRAME_SIZE) {
    // The same text serves the local log and the failure message sent to the peer.
    vesk_fixed_string text;
    char number[32];
    snprintf(number, sizeof(number), "%d", int(size));
    text.append("Error in vesk_rpc_channel_interface::send_transaction_response(), proto frame size ");
    text.append(number);
    text.append(" is too large.");
    app_hook_library_notify(text.data(), NOTIFY_SANITY, kModule);
    send_transaction_failure_response(request_header,
                                      vesk_rpc::RPC_FAILURE_TYPE_RESPONSE_TOO_LARGE, text.data());
    return;
  }
  unsigned char *buffer = static_cast<unsigned char *>(malloc(size ? size : 1));
  if (!buffer || !response->SerializeToArray(buffer, int(size))) {
    free(buffer);
    const char *text =
        "Error in vesk_rpc_channel_interface::send_transaction_response(), proto serialize "
        "failed?";
    app_hook_library_notify(text, NOTIFY_SANITY, kModule);
    send_transaction_failure_response(request_header, vesk_rpc::RPC_FAILURE_TYPE_UNKNOWN, text);
    return;
  }
  auto *header = new vesk_proto_framer_frameinfo();
  header->set_proto_name(response->GetTypeName());
  header->set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_RESPONSE);
  // The id alone leads the requester to its transaction, which is why no service name is set.
  header->set_transaction_id(request_header->transaction_id());
  queue_pair(header, buffer, uint32_t(size));
}

// Queues a frame that has a header but no payload. A null text leaves the message field unset,
// except when the code is 0 as well.
void vesk_rpc_channel_interface::send_transaction_failure_response(
    const vesk_proto_framer_frameinfo *request_header, int code, const char *text) {
  if (!request_header) return;
  auto *header = new vesk_proto_framer_frameinfo();
  header->set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_ERROR_RESPONSE);
  header->set_transaction_id(request_header->transaction_id());
  // A code of 0 would not tell the requester what went wrong, so it becomes
  // RPC_FAILURE_TYPE_UNKNOWN. A text given by the caller is kept.
  if (code == 0) {
    app_hook_library_notify(
        "Error in vesk_rpc_channel_interface::send_transaction_failure_response(), no failure "
        "code set.",
        NOTIFY_SANITY, kModule);
    code = vesk_rpc::RPC_FAILURE_TYPE_UNKNOWN;
    if (!text) text = "(caller did not specify an error code)";
  }
  header->set_failure_type(static_cast<vesk_rpc::RPC_FAILURE_TYPE>(code));
  if (text) header->set_failure_message(text);
  queue_pair(header, nullptr, 0);
}

// Has to be called once a second, as each call takes 1000 ms off every running timeout. Expired
// transactions are first moved to a local list and completed afterwards, so a handler that starts
// a new transaction does not disturb the walk, and the new one is not aged until the next call.
// Gives 1 when a keepalive ping was queued.
int vesk_rpc_channel_interface::per_second_update() {
  // Expired transactions complete oldest first: the pending list is newest first, and each
  // expired one is pushed on the front of the local list.
  vesk_rpc_channel_transaction_private_base *expired = nullptr;
  vesk_rpc_channel_transaction_private_base **link = &pending;
  while (*link) {
    vesk_rpc_channel_transaction_private_base *t = *link;
    // A negative timeout never expires.
    if (t->timeout_ms >= 0) {
      // Timeouts are rounded up to whole calls: 2500 ms remaining becomes 1500, then 500, then
      // -500, and the transaction expires on the third call.
      t->remaining_ms -= 1000;
      if (t->remaining_ms <= 0) {
        *link = t->next;
        t->next = expired;
        expired = t;
        continue;
      }
    }
    link = &t->next;
  }
  while (expired) {
    vesk_rpc_channel_transaction_private_base *t = expired;
    expired = t->next;
    t->next = nullptr;
    t->handle_timeout(this);
    delete t;
  }
  return keepalive_tick();
}

// Ends all pending transactions as if they had timed out, newest first. Frames already queued are
// left for get_next_outgoing. The interface refuses new sends until reset().
void vesk_rpc_channel_interface::abort() {
  // Set before the loop, so a transaction started from a timeout handler is refused and deleted.
  // Otherwise a handler that retries would keep refilling the list and the loop might not end.
  disabled = 1;
  while (pending) {
    vesk_rpc_channel_transaction_private_base *t = pending;
    pending = t->next;
    t->next = nullptr;
    t->handle_timeout(this);
    delete t;
  }
}

// Counts down one per call and sends a ping when it reaches zero. Gives 1 when the ping was queued
// and 0 otherwise.
int vesk_rpc_channel_interface::keepalive_tick() {
  if (--keepalive_countdown > 0) return 0;
  // The interval in calls varies around 30 so that connections do not ping in step. A draw of 11
  // gives (11 + 89) * 30 = 3000 and so 30 calls; a draw of 4 gives 2790, which the integer
  // division cuts to 27.
  int product = (random_number(21) + 89) * 30;
  keepalive_countdown = product <= 99 ? 1 : product / 100;
  // There is one send time per interface, read by update_my_latency when the answer arrives, so it
  // has to be stamped before the ping is sent.
  ping_send_time = now_ms();
  auto *request = new keepalive_info();
  request->set_latency_ms(own_rtt);
  auto *t = new vesk_rpc_keepalive_transaction(RPC_KEEPALIVE_SERVICE, request,
                                               new keepalive_info(), &keepalive_completed, this);
  return tx_own_and_send_transaction_ci(t);
}

void vesk_rpc_channel_interface::set_keepalive_result_callback(
    vesk_rpc_keepalive_result_callback callback, void *context) {
  keepalive_callback = callback;
  keepalive_context = context;
}

// Each pointer may be null if that figure is not wanted. Gives 1 once this end has measured a
// round trip: accepted samples are at least 1 ms, so 0 in both own figures means none yet. The
// peer figures do not affect the result.
int vesk_rpc_channel_interface::get_latency_stats(int *own, int *own_smoothed, int *peer,
                                                  int *peer_smoothed) const {
  if (own) *own = own_rtt;
  if (own_smoothed) *own_smoothed = own_smoothed_rtt;
  if (peer) *peer = peer_rtt;
  if (peer_smoothed) *peer_smoothed = peer_smoothed_rtt;
  return (own_rtt != 0 || own_smoothed_rtt != 0) ? 1 : 0;
}

void vesk_rpc_channel_interface::update_my_latency() {
  int64_t sample = now_ms() - ping_send_time;
  // A clock that was set back or jumped ahead can give such a sample. It is dropped and the
  // earlier figures stay as they were.
  if (sample < 1 || sample > kMaxLatencySample) {
    rpc_notify(NOTIFY_PWARN, kSocketModule,
               "vesk_rpc_channel_interface::update_my_latency() - bogus rpc keepalive latency of "
               "%d ms",
               int(sample));
    return;
  }
  // The first sample stands in for the missing average; starting from 0 would show a quarter of
  // the real latency at first.
  int base = (own_smoothed_rtt != 0 || own_rtt != 0) ? own_smoothed_rtt : int(sample);
  // The new sample weighs one quarter. An average of 100 and a sample of 200 give (200 + 300) / 4
  // = 125.
  own_smoothed_rtt = int((sample + 3 * int64_t(base)) / 4);
  own_rtt = int(sample);
}

// The same averaging for the figure the peer reports. A peer without a measurement sends 0, which
// leaves both figures at 0, so the first non-zero report still starts the average: 0 followed by
// 40 gives 40.
void vesk_rpc_channel_interface::update_peer_latency(int sample) {
  int base = (peer_smoothed_rtt != 0 || peer_rtt != 0) ? peer_smoothed_rtt : sample;
  peer_rtt = sample;
  // Computed in 64 bits because three times a large int would overflow; the weighted mean of two
  // ints fits an int again.
  peer_smoothed_rtt = int((int64_t(sample) + 3 * int64_t(base)) / 4);
}

// Runs when a ping is answered or has failed, timeouts and abort() included. keepalive_tick pairs
// it with a vesk_rpc_keepalive_transaction, which is what makes the cast below valid.
void vesk_rpc_channel_interface::keepalive_completed(
    vesk_rpc_channel_transaction_private_base *tp, vesk_rpc_channel_interface *ci) {
  auto *t = static_cast<vesk_rpc_keepalive_transaction *>(tp);
  if (t->error.is_error()) {
    rpc_notify(NOTIFY_INFO, kSocketModule, "rpc interface keepalive failed, code %d '%s'.",
               t->error.get_failure_code(),
               t->error.get_message() ? t->error.get_message() : "(null)");
    // A ping ended by the close of its connection says nothing about the network; reporting it
    // would put a lag warning in the middle of the close.
    if (ci->disabled) return;
    // The 1 marks a failed ping; the figures passed along are those of earlier successful pings.
    if (ci->keepalive_callback)
      ci->keepalive_callback(ci->keepalive_context, 1, ci->own_rtt, ci->own_smoothed_rtt,
                             ci->peer_rtt, ci->peer_smoothed_rtt);
    return;
  }
  // Both updates come before the callback so that it sees the figures of this ping. If
  // update_my_latency drops the sample, the callback still reports success, with the earlier own
  // figures.
  ci->update_peer_latency(t->response->latency_ms());
  ci->update_my_latency();
  if (ci->keepalive_callback)
    ci->keepalive_callback(ci->keepalive_context, 0, ci->own_rtt, ci->own_smoothed_rtt,
                           ci->peer_rtt, ci->peer_smoothed_rtt);
}
