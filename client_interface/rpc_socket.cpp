/*
 * Runs one client connection between the socket layer below and the connection holder above. A
 * finished handshake marks the channel authenticated, tells the holder, and then registers the
 * receive handlers; outgoing text leaves as packets on one service. Keepalive results refresh the
 * ping or count towards a time-out. Both close paths meet in report_close, which passes on at most
 * one close. Status and close reports first ask held(), because the holder may have dropped this
 * socket while it still winds down.
 */
#include "client_interface/rpc_socket.h"

#include "client_interface/ambo_rpc_socket_generic.pb.h"
#include "client_interface/game_receiver.h"
#include "client_interface/receive_handlers.h"
#include "client_interface/socket_helper.h"
#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "net/server_socket.h"

namespace {

constexpr const char *TEXT_SERVICE = "text_block";
constexpr const char *LAG_WARNING = "Warning - network lag, unable contact server.  Retrying.";
constexpr const char *TIMEOUT_REASON = "Network connection timed out.";

}  // namespace

rpc_socket::rpc_socket(vesk_game_receiver *main_window, socket_helper *holder, tolm *key)
    : vesk_server_rpc_socket(0, key, RPC_CHANNEL_CLIENT, rpc_channel_connected_callback),
      main_window_(main_window),
      holder_(holder) {}

// Off the keeper's list before any part of the socket goes.
rpc_socket::~rpc_socket() { keep_alive_when_held(this, 0); }

void rpc_socket::send_command(const char *text) {
  if (!text) return;
  // The line feed always goes out: a line too long for the buffer loses characters, not its end.
  vesk_fixed_string line;
  // 5999 - 1 leaves 5998 characters of text, so a 7000-character command goes out as its first
  // 5998 plus the line feed.
  const int room = COMMAND_LINE_CAPACITY - 1;
  for (int i = 0; i < room && text[i]; i++) line.append_char(text[i]);
  line.append_char('\n');
  vesk_client_rpc::text_block *msg = new vesk_client_rpc::text_block();
  msg->set_text(line.data());
  ci.tx_send_packet(TEXT_SERVICE, msg);
  delete msg;
}

void rpc_socket::write_raw_data(const char *bytes, int length) {
  if (!bytes || length <= 0) return;
  vesk_client_rpc::text_block *msg = new vesk_client_rpc::text_block();
  // Passing the length keeps NUL bytes, where the one-argument form in send_command stops at the
  // first.
  msg->set_text(bytes, length);
  ci.tx_send_packet(TEXT_SERVICE, msg);
  delete msg;
}

int rpc_socket::held() const { return holder_ && holder_->socket == this; }

void rpc_socket::start_connection_success() {
  if (held()) socket_helper_update_status(holder_, CONNECTION_STATUS_TRANSPORT_UP);
}

void rpc_socket::start_connection_failed(const char *) {
  // Must come before transport_failed: once a close has emptied the holder, held() is 0 and this
  // status would be lost.
  if (held()) socket_helper_update_status(holder_, CONNECTION_STATUS_FAILED);
  transport_failed(nullptr);
}

void rpc_channel_connected_callback(vesk_server_rpc_socket *base, const char *server_key_name,
                                    const char *fail_text) {
  // The cast holds because rpc_socket's constructor is what hands this callback to the base.
  rpc_socket *socket = static_cast<rpc_socket *>(base);
  if (fail_text) {
    if (debug_level > 0)
      debug_printf("rpc_channel_connected_callback reported connect fail, reason '%s'\n", fail_text);
    socket->start_connection_failed("connection failed");
    return;
  }
  if (debug_level > 0)
    debug_printf("Client got server username '%s'\n", server_key_name ? server_key_name : "(null)");
  // A connection its holder has let go logs nobody in.
  if (!socket->held()) return;
  // The version report is queued with status 4, before any handler exists.
  socket->authenticated_ = 1;
  socket_helper_update_status(socket->holder_, CONNECTION_STATUS_AUTHENTICATED);
  vesk_rpc_channel_packet_handler_base *handlers[GAME_SERVICE_COUNT];
  wendle_create_receive_handlers(socket->main_window_, handlers);
  // A handler that is refused registration still belongs to this loop, which deletes it.
  for (auto *handler : handlers)
    if (!socket->register_packet_handler(handler)) delete handler;
}

void rpc_socket::keepalive_result(int failed, int own_rtt, int own_smoothed_rtt, int peer_rtt,
                                  int peer_smoothed_rtt) {
  // A closing connection's keepalive says nothing about the network.
  if (close_reported_) return;
  if (!failed) {
    if (holder_) socket_helper_update_ping(holder_, own_rtt, own_smoothed_rtt, peer_rtt,
                                           peer_smoothed_rtt);
    // Only consecutive failures count: after two failures and one success, the next failure is
    // number 1 again.
    lag_warning_count_ = 0;
    return;
  }
  lag_warning_count_++;
  // With a limit of 3, failures 1 and 2 print the warning and failure 3 closes.
  if (lag_warning_count_ < KEEPALIVE_FAILURES_TO_CLOSE) {
    if (holder_) socket_helper_print_message(holder_, LAG_WARNING);
    return;
  }
  // Set before the close starts, since report_close picks it up from here.
  close_reason_ = TIMEOUT_REASON;
  transport_failed("rpc keepalive timeout");
}

void rpc_socket::do_delayed_close(const char *reason) {
  socket_debug(this, "rpc_socket::do_delayed_close() - do_delayed_close on rpc socket");
  vesk_server_rpc_socket::do_delayed_close(reason);
  report_close();
}

void rpc_socket::do_transport_failed_close(const char *reason) {
  socket_debug(this, "rpc_socket::do_transport_failed_close() - do_failed_transport_close on rpc socket");
  vesk_server_rpc_socket::do_transport_failed_close(reason);
  report_close();
}

void rpc_socket::report_close() {
  const char *reason = close_reason_;
  close_reason_ = nullptr;
  if (close_reported_) return;
  // Set before the holder is called, so socket_disconnect sees is_closing() and asks for no second
  // close.
  close_reported_ = 1;
  // A holder that has moved on to another connection (or let this one go) hears nothing more.
  if (held()) socket_disconnect(holder_, reason);
}
