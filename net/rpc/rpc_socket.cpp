#include "net/rpc/rpc_socket.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/library_notify.h"
#include "net/rpc/rpc_log.h"
#include "net/socket_buffer.h"

namespace {
constexpr int kModule = NOTIFY_MODULE_VESK_SERVER_RPC_SOCKET;
// One read buffer for every RPC socket: reads run one at a time, on the main-loop thread or on the
// keeper's while it holds the main loop's lock.
unsigned char read_buffer[RPC_SOCKET_PASS_BYTES];

const char *or_null(const char *text) { return text ? text : "(null)"; }

// What a kept pair counts against RPC_SOCKET_KEPT_BYTES: its payload, and its header's share.
size_t kept_cost(uint32_t payload_length) { return size_t(payload_length) + 64; }
}  // namespace

vesk_server_rpc_socket::vesk_server_rpc_socket(int port, tolm *own_key, int mode,
                                               vesk_rpc_socket_status_callback callback)
    : vesk_server_socket_writeable(port, 1), channel(own_key, mode), status_callback(callback) {
  // A channel that failed while it was made (no own key) cannot report it yet: the failure is
  // held and reported by start_connection, once the game socket's own hooks exist.
  channel.set_status_callback(&channel_status_callback, this);
  building = false;
  ci.set_keepalive_result_callback(&keepalive_result_callback, this);
}

vesk_server_rpc_socket::~vesk_server_rpc_socket() {
  keep_alive_when_held(this, 0);
  drop_kept();
}

void vesk_server_rpc_socket::drop_kept() {
  for (const kept_pair &pair : kept) {
    delete pair.header;
    free(pair.payload);
  }
  kept.clear();
  kept_bytes = 0;
}

const char *vesk_server_rpc_socket::get_description() {
  const char *peer = channel.get_peer_key_name();
  if (!peer) return nullptr;
  // The name is the peer's own text and names the socket in log lines: escape it.
  char shown[512];
  rpc_escape_peer_text(shown, sizeof(shown), peer);
  description = shown;
  return description.c_str();
}

int vesk_server_rpc_socket::start_connection(const char *address, int port_in) {
  status_reported = 0;
  if (failure_held) {
    // The channel can never carry this connection: the held failure is its outcome, and
    // connecting would only make the server wait for a handshake that cannot come.
    failure_held = false;
    const std::string text = fail_text;
    channel_status_callback(&channel, this, text.c_str());
    return 1;
  }
  return vesk_server_socket_writeable::start_connection(address, port_in);
}

void vesk_server_rpc_socket::channel_status_callback(vesk_rpc_channel_authenticated *channel,
                                                     void *context, const char *text) {
  auto *socket = static_cast<vesk_server_rpc_socket *>(context);
  if (socket->keeping) {
    // Nobody is told anything from the keeper's thread: the next input pass tells it.
    if (!socket->status_deferred) {
      socket->status_deferred = true;
      socket->deferred_has_text = text != nullptr;
      socket->deferred_text = text ? text : "";
    }
    return;
  }
  const char *peer = channel ? channel->get_peer_key_name() : nullptr;
  char shown_peer[512];
  rpc_escape_peer_text(shown_peer, sizeof(shown_peer), peer);
  if (socket->building) {
    // Only a failure can come this early (the channel has not seen a byte yet).
    if (text && !socket->has_fail_text) {
      socket->fail_text = text;
      socket->has_fail_text = true;
    }
    socket->failure_held = socket->has_fail_text;
    return;
  }
  if (socket->status_reported) {
    rpc_notify(NOTIFY_SANITY, kModule,
               "Error in vesk_server_rpc_socket, reentry of status callback, fail string '%s', "
               "last fail string '%s', peer '%s'.",
               or_null(text), socket->has_fail_text ? socket->fail_text.c_str() : "(null)",
               shown_peer);
    return;
  }
  socket->status_reported = 1;
  if (text && !socket->has_fail_text) {
    socket->fail_text = text;
    socket->has_fail_text = true;
  }
  if (socket->status_callback) {
    socket->status_callback(socket, peer, text);
    return;
  }
  if (socket->has_fail_text) {
    rpc_notify(NOTIFY_SOFTFAIL, kModule,
               "Warning in vesk_server_rpc_socket, connect failed, reason '%s', no handler "
               "specified so closing socket.",
               socket->fail_text.c_str());
    socket->transport_failed(socket->fail_text.c_str());
  } else {
    rpc_notify(NOTIFY_SOFTFAIL, kModule,
               "Warning in vesk_server_rpc_socket, connect success, peer '%s', but no handler "
               "specified so closing socket.",
               shown_peer);
    socket->close_delayed("no handler specified");
  }
}

void vesk_server_rpc_socket::process_input() {
  // What the keeper kept came before anything it met after it (a failure of the channel, whose
  // report it deferred): the peer's packets are handed on first, in the order they came.
  while (!kept.empty()) {
    const kept_pair pair = kept.front();
    kept.pop_front();
    kept_bytes -= kept_cost(pair.length);
    ci.rx_store_block(pair.header, pair.payload, pair.length);
    delete pair.header;
    free(pair.payload);
  }
  if (status_deferred) {
    status_deferred = false;
    const std::string text = deferred_text;
    channel_status_callback(&channel, this, deferred_has_text ? text.c_str() : nullptr);
  }
  if (channel.get_state() != vesk_rpc_channel_authenticated::AUTH_STATE_DATA) return;
  // A connection in the data state, whole by now, is one for the keeper to keep alive.
  if (!kept_alive_asked) {
    kept_alive_asked = true;
    keep_alive_when_held(this, 1);
  }
  vesk_proto_framer_frameinfo *header = nullptr;
  unsigned char *payload = nullptr;
  uint32_t length = 0;
  while (rx_may_hold_frame) {
    if (!channel.rx_get_block_available() || !channel.rx_get_block(&header, &payload, &length)) {
      rx_may_hold_frame = false;
      break;
    }
    ci.rx_store_block(header, payload, length);
    delete header;
    free(payload);
  }
  // A failure met while taking frames (an ABORT, corrupt data) leaves the state; queued pairs
  // then have nowhere to go and are dropped by the channel's refusal below.
  while (ci.has_outgoing()) {
    if (!ci.get_next_outgoing(&header, &payload, &length)) break;
    channel.tx_send_block(header, payload, int(length));
    delete header;
    free(payload);
  }
}

void vesk_server_rpc_socket::keep_alive_while_held() {
  const auto data = vesk_rpc_channel_authenticated::AUTH_STATE_DATA;
  if (close_time || close_started || !is_established() ||
      get_state() != WRITEABLE_CONNECTED || holds_failure() || status_deferred ||
      channel.get_state() != data)
    return;
  keeping = true;
  if (kept_bytes < RPC_SOCKET_KEPT_BYTES) {
    // As the read step: none for a channel that takes no more bytes; -1 is no limit.
    const int free_space = channel.get_rx_free_space();
    if (free_space != 0) {
      const int n = read_fd_records_held(
          reinterpret_cast<char *>(read_buffer),
          free_space < 0 ? RPC_SOCKET_PASS_BYTES : std::min(free_space, RPC_SOCKET_PASS_BYTES));
      if (n > 0) store_received(n);
    }
  }
  vesk_proto_framer_frameinfo *header = nullptr;
  unsigned char *payload = nullptr;
  uint32_t length = 0;
  while (!status_deferred && kept_bytes < RPC_SOCKET_KEPT_BYTES && channel.get_state() == data &&
         channel.rx_get_block_available()) {
    if (!channel.rx_get_block(&header, &payload, &length)) break;
    if (vesk_rpc_channel_interface::is_keepalive_request(header)) {
      ci.rx_store_block(header, payload, length);
      delete header;
      free(payload);
      continue;
    }
    kept.push_back(kept_pair{header, payload, length});
    kept_bytes += kept_cost(length);
  }
  if (!status_deferred && channel.get_state() == data) {
    while (ci.has_outgoing()) {
      if (!ci.get_next_outgoing(&header, &payload, &length)) break;
      channel.tx_send_block(header, payload, int(length));
      delete header;
      free(payload);
    }
    write_fd_held();
  }
  keeping = false;
}

void vesk_server_rpc_socket::per_second_update() {
  if (close_time) return;
  ci.per_second_update();
}

int vesk_server_rpc_socket::write(const char *text) {
  rpc_notify(NOTIFY_SANITY, kModule,
             "Error in vesk_server_rpc_socket, write() should never be called.  String '%s'.",
             or_null(text));
  return 0;
}

int vesk_server_rpc_socket::refusal_pending() {
  return is_established() &&
                 channel.get_state() == vesk_rpc_channel_authenticated::AUTH_STATE_FAILED &&
                 channel.tx_has_data()
             ? 1
             : 0;
}

void vesk_server_rpc_socket::do_transport_failed_close(const char *reason) {
  std::string trace = std::string("vesk_server_rpc_socket::do_transport_failed_close(), reason '") +
                      or_null(reason) + "'.";
  socket_debug(this, trace.c_str());
  if (!close_started) {
    close_started = true;
    ci.abort();
  }
  if (refusal_pending()) {
    vesk_server_socket_writeable::do_delayed_close(reason);
    return;
  }
  vesk_server_socket_writeable::do_transport_failed_close(reason);
}

void vesk_server_rpc_socket::do_delayed_close(const char *reason) {
  std::string trace =
      std::string("vesk_server_rpc_socket::do_delayed_close(), reason '") + or_null(reason) + "'.";
  socket_debug(this, trace.c_str());
  if (!close_started) {
    close_started = true;
    ci.abort();
  }
  vesk_server_socket_writeable::do_delayed_close(reason);
}

void vesk_server_rpc_socket::start_connection_success() {}

void vesk_server_rpc_socket::start_connection_failed(const char *reason) {
  channel_status_callback(&channel, this, reason ? reason : "(unknown from start_connection_failed)");
}

int vesk_server_rpc_socket::get_latency_stats(int *own_rtt, int *own_smoothed, int *peer_rtt,
                                              int *peer_smoothed) {
  return ci.get_latency_stats(own_rtt, own_smoothed, peer_rtt, peer_smoothed);
}

const char *vesk_server_rpc_socket::get_fail_reason() {
  if (refusal_pending()) return nullptr;
  if (has_fail_text) return fail_text.c_str();
  const char *text = channel.get_fail_reason();
  if (!text) {
    // A closing socket still drains what it queued (a delayed close); only an empty one is
    // finished.
    if (ci.is_disabled() && !ci.has_outgoing() && !channel.tx_has_data()) return "channel closed";
    return nullptr;
  }
  // Adopting the failure may have reported it to the owner already; keep the first text.
  if (!has_fail_text) {
    fail_text = text;
    has_fail_text = true;
  }
  rpc_notify(NOTIFY_SOFTFAIL, kModule, "Warning in vesk_server_rpc_socket, connect failed, reason '%s'.",
             fail_text.c_str());
  return fail_text.c_str();
}

int vesk_server_rpc_socket::output_pending() {
  // Asked as get_fail_reason asks (a refusal pending has bytes queued), and get_next_outgoing_frame
  // gives bytes exactly while a negotiated channel has them queued.
  if (has_fail_text || ci.is_disabled() || channel.has_failure()) return 1;
  if (channel.get_state() != vesk_rpc_channel_authenticated::AUTH_STATE_DATA ||
      channel.get_base().get_state() != vesk_rpc_channel_base::STATE_NEGOTIATED)
    return 1;
  return channel.tx_has_data() ? 1 : 0;
}

vesk_socket_buffer *vesk_server_rpc_socket::get_next_outgoing_frame() {
  vesk_socket_buffer *buffer = vesk_socket_buffer::get();
  buffer->reset();
  int n = channel.tx_get_bytes(reinterpret_cast<unsigned char *>(buffer->data), SOCKET_BUFFER_MAX_DATA);
  if (n <= 0) {
    vesk_socket_buffer::release(buffer);
    return nullptr;
  }
  buffer->length = int16_t(buffer->length + n);
  return buffer;
}

void vesk_server_rpc_socket::read_fd_connected() {
  int free_space = channel.get_rx_free_space();
  // A channel that takes no more bytes (failed negotiation) gets no read at all: a zero-length
  // TLS read would only look like a closed connection.
  if (free_space == 0) return;
  unsigned size = unsigned(free_space) < unsigned(RPC_SOCKET_PASS_BYTES) ? unsigned(free_space)
                                                                          : unsigned(RPC_SOCKET_PASS_BYTES);
  int n = read_fd_records(reinterpret_cast<char *>(read_buffer), int(size));
  if (n > 0) store_received(n);
}

void vesk_server_rpc_socket::store_received(int n) {
  rx_may_hold_frame = true;
  channel.rx_store_bytes(read_buffer, n);
}

void vesk_server_rpc_socket::keepalive_result_callback(void *context, int failed, int own_rtt,
                                                       int own_smoothed, int peer_rtt,
                                                       int peer_smoothed) {
  auto *socket = static_cast<vesk_server_rpc_socket *>(context);
  // Once closing, a keepalive result says nothing about the connection any more.
  if (socket->close_time || socket->close_started) return;
  socket->keepalive_result(failed, own_rtt, own_smoothed, peer_rtt, peer_smoothed);
}

void vesk_server_rpc_socket::keepalive_result(int failed, int, int, int, int) {
  if (failed) transport_failed("rpc keepalive timeout");
}
