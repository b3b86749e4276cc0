/*
 * Keeps a receiver's single current connection: it resolves the host, creates the socket, forwards
 * calls down to it and passes its reports up to the owner. The holder's socket pointer is the
 * shared state, and a connection counts as current just while that pointer names it. The order in
 * which a function clears the pointer and closes the socket therefore decides whether the owner
 * still hears of the close. Sending without a connection does nothing beyond an optional log line.
 */
#include "client_interface/socket_helper.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client_interface/ambo_rpc_socket_generic.pb.h"
#include "client_interface/client_identity_key.h"
#include "client_interface/game_receiver.h"
#include "client_interface/game_version.h"
#include "client_interface/rpc_socket.h"
#include "foundation/host_port.h"
#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "net/dns_cache.h"

namespace {

constexpr const char *CLOSED_REASON = "Connection to server closed.\n";

}  // namespace

int game_host_from_environment(char *host_out, int host_size, int *port,
                               vesk_string_buffer *refusal) {
  return host_and_port_from_environment(GAME_HOST_ENV, GAME_HOST_DEFAULT, host_out, host_size,
                                        port, refusal);
}

int start_rpc_connect(socket_helper *holder, const char *host, int port) {
  // Tested before host and port are overwritten, so a refused second call leaves the record of the
  // attempt under way intact.
  if (holder->socket) {
    if (debug_level > 0)
      debug_printf("Error in start_rpc_connect(), connection already in progress?\n");
    return 0;
  }
  // Recorded before the lookup, so the failure logs here and in the owner's status handler can
  // name the target.
  holder->host = host ? host : "";
  holder->port = port;
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  if (vesk_dns_lookup_blocking(host, &address) != DNS_FOUND) {
    // The window only says that the game server's address was not found: the log says which.
    if (debug_level > 1)
      debug_printf(
          "Error in socket_helper_do_dns_lookup(), dns lookup failed for host '%s', port %d.\n",
          holder->host.c_str(), port);
    return 0;
  }
  const unsigned char *octet = reinterpret_cast<const unsigned char *>(&address.sin_addr.s_addr);
  char dotted[256];
  snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", octet[0], octet[1], octet[2], octet[3]);
  vesk_fixed_string address_text(dotted);

  rpc_socket *socket = new rpc_socket(holder->owner, holder, get_client_key());
  // Must be set before start_connection: a failure reported from inside that call passes held()
  // only if the holder already names this socket.
  holder->socket = socket;
  if (socket->start_connection(address_text.data(), port)) return 1;
  // Refused before the connect began. Let the object go first, so its close reports nothing
  // and "connect" works again; the caller shows the refusal.
  if (holder->socket == socket) holder->socket = nullptr;
  // A socket whose close has already been reported is not asked to close again.
  if (!socket->is_closing()) socket->close_delayed("start_rpc_connect refused");
  return 0;
}

void socket_helper_update_status(socket_helper *holder, int status) {
  holder->owner->socket_update_start_connection_status(holder, status);
}

int socket_helper_is_connected(socket_helper *holder) {
  return holder->socket && holder->socket->get_state() == WRITEABLE_CONNECTED ? 1 : 0;
}

int socket_helper_is_authenticated(socket_helper *holder) {
  return socket_helper_is_connected(holder) && holder->socket->is_authenticated() ? 1 : 0;
}

int socket_helper_has_connection(socket_helper *holder) { return holder->socket ? 1 : 0; }

void socket_helper_update_ping(socket_helper *holder, int own_rtt, int, int, int) {
  holder->owner->set_ping_time(own_rtt);
}

int socket_helper_get_latency_stats(socket_helper *holder, int *own_rtt, int *own_smoothed_rtt,
                                    int *peer_rtt, int *peer_smoothed_rtt) {
  // This also covers an empty holder, so the next line can use the pointer.
  if (!socket_helper_is_connected(holder)) return 0;
  return holder->socket->get_latency_stats(own_rtt, own_smoothed_rtt, peer_rtt, peer_smoothed_rtt);
}

void socket_helper_print_message(socket_helper *holder, const char *text) {
  holder->owner->print_main_message(text);
}

void send_command(socket_helper *holder, const char *text) {
  if (!holder->socket) {
    if (debug_level > 0) debug_printf("Error in send_command(), no connection available?\n");
    return;
  }
  holder->socket->send_command(text);
}

void write_raw_data(socket_helper *holder, const char *bytes, int length) {
  if (!holder->socket) {
    if (debug_level > 0) debug_printf("Error in write_raw_data(), no connection available?\n");
    return;
  }
  holder->socket->write_raw_data(bytes, length);
}

int socket_helper_send_packet(socket_helper *holder, const char *service,
                              const google::protobuf::MessageLite *message) {
  if (!holder->socket) return 0;
  return holder->socket->ci.tx_send_packet(service, message);
}

void send_version_info(socket_helper *holder) {
  if (!holder->socket) {
    if (debug_level > 0) debug_printf("Error in send_command(), no connection available?\n");
    return;
  }
  // The message stays owned here and is deleted after the send call, as with the text packets.
  vesk_client_rpc::version_info *msg = new vesk_client_rpc::version_info();
  msg->set_client_version(CLIENT_VERSION_TEXT);
  msg->set_client_uuid(holder->owner->get_install_id());
  msg->set_client_protocol(CLIENT_PROTOCOL_WORD);
  holder->socket->ci.tx_send_packet(VERSION_SERVICE, msg);
  delete msg;
}

void close_connection(socket_helper *holder) {
  if (!holder->socket) return;
  holder->socket->close_delayed("close_connection");
  holder->socket = nullptr;
}

void abandon_connection(socket_helper *holder) {
  rpc_socket *socket = holder->socket;
  if (!socket) return;
  // Cleared first, which is why the socket is kept in a local. From here held() is 0, so no status
  // or close reaches the owner.
  holder->socket = nullptr;
  // Clearing the holder's pointer is not enough by itself: keepalive_result tests only the
  // socket's own holder_ before it shows a ping or a lag warning.
  socket->forget_holder();
  if (!socket->is_closing()) socket->close_delayed("abandon_connection");
}

void socket_disconnect(socket_helper *holder, const char *reason) {
  // Forget the connection before the screen asks whether one is connected: the screen is then
  // shown whatever state the closing socket reports.
  rpc_socket *socket = holder->socket;
  holder->socket = nullptr;
  // With the pointer null, the owner's disconnect finds nothing connected and nothing to abandon,
  // and goes straight to the screen. A keepalive time-out brings its own reason; a close without
  // one shows CLOSED_REASON.
  holder->owner->disconnect(reason ? reason : CLOSED_REASON);
  if (!socket) {
    if (debug_level > 0) debug_printf("Error in socket_disconnect(), no connection available?\n");
    return;
  }
  // When the call comes from report_close, the socket already counts as closing and this does
  // nothing.
  if (!socket->is_closing()) socket->close_delayed("socket_disconnect");
}

void socket_helper_shutdown(socket_helper *holder) {
  // Because the pointer stays, held() remains true and a close that runs later can still call the
  // owner.
  if (holder->socket) holder->socket->close_delayed(nullptr);
}
