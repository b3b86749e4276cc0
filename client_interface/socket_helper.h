// The connection holder: the one current game connection of a receiver (the main window), and
// the plain functions that start, use and forget it.
//
// Invariants: start_rpc_connect sets the pointer, and only while it is null; close_connection,
// abandon_connection and socket_disconnect set it back to null; a connection that the socket
// layer refuses to start is closed and forgotten at once. Nothing else changes it. The holder does not own the connection:
// like every socket it is closed, and the socket world destroys it afterwards.
//
// Integer results are 1 for yes or success, 0 for no or failure. GUI thread only.
#pragma once

#include <string>

class rpc_socket;
class tolm;
class vesk_string_buffer;
class vesk_game_receiver;
namespace google {
namespace protobuf {
class MessageLite;
}
}  // namespace google

struct socket_helper {
  rpc_socket *socket = nullptr;
  // The receiver that owns this holder; status, ping, message and disconnect reports go to it.
  vesk_game_receiver *owner = nullptr;
  // Where the last attempt went, for the log line of its failure.
  std::string host;
  int port = 0;
};

// Built-in game host and port. QUELLMOOR_GAME_HOST ("host" or "host:port") names another.
constexpr const char *GAME_HOST_DEFAULT = "localhost";
constexpr int GAME_PORT_DEFAULT = 3103;
constexpr const char *GAME_HOST_ENV = "QUELLMOOR_GAME_HOST";
constexpr int GAME_PORT_MAX = 65535;

// Empties the holder and binds it to its owner.
inline void socket_helper_init(socket_helper *holder, vesk_game_receiver *owner) {
  holder->socket = nullptr;
  holder->owner = owner;
  holder->host.clear();
  holder->port = 0;
}
// Resolves host, creates a connection and starts it on port. 1 when the attempt was made: it is
// under way, or it could never work (no client key) and has already been reported once like any
// failed connect (status 1, then the close; the holder is empty again). 0, with nothing shown,
// when a connection is already held, the host is not found (logged with the host and port) or
// the socket layer refuses to start it (the holder is empty again).
int start_rpc_connect(socket_helper *holder, const char *host, int port);
// Passes a status code to the owner's socket_update_start_connection_status.
void socket_helper_update_status(socket_helper *holder, int status);
// 1 when a connection is held and its socket is connected (TCP and TLS up).
int socket_helper_is_connected(socket_helper *holder);
// 1 when the held connection is connected and its channel authenticated: a packet queued now is
// sent, where one queued before waits for the handshake and is lost when it fails.
int socket_helper_is_authenticated(socket_helper *holder);
int socket_helper_has_connection(socket_helper *holder);
// Shows the own round-trip time through the owner's set_ping_time.
void socket_helper_update_ping(socket_helper *holder, int own_rtt, int own_smoothed_rtt,
                               int peer_rtt, int peer_smoothed_rtt);
// 0 when not connected (out-values untouched) or while no measurement exists.
int socket_helper_get_latency_stats(socket_helper *holder, int *own_rtt, int *own_smoothed_rtt,
                                    int *peer_rtt, int *peer_smoothed_rtt);
// The owner's print_main_message.
void socket_helper_print_message(socket_helper *holder, const char *text);
void send_command(socket_helper *holder, const char *text);
void write_raw_data(socket_helper *holder, const char *bytes, int length);
// Queues any message on a service of the held connection; 0 without one.
int socket_helper_send_packet(socket_helper *holder, const char *service,
                              const google::protobuf::MessageLite *message);
// The version report on "versioninfo": version text, install id, protocol word.
void send_version_info(socket_helper *holder);
// Asks the held connection for a delayed close and forgets it.
void close_connection(socket_helper *holder);
// Ends the held connection without a word to the owner: it is forgotten first and told that
// nobody holds it, so neither its close nor anything it would still report (a status, a login)
// reaches the owner. For an attempt that the player stops before it is connected.
void abandon_connection(socket_helper *holder);
// Shows the disconnected screen with reason (null: "Connection to server closed.\n"), then
// forgets the held connection. A connection calls it from its close, once, and only while this
// holder still holds it.
void socket_disconnect(socket_helper *holder, const char *reason);
// Delayed close of the held connection with no reason; the pointer stays.
void socket_helper_shutdown(socket_helper *holder);

// Splits QUELLMOOR_GAME_HOST (or the built-in host) into host and port (foundation/host_port.h);
// *port is set only when the text names one. 0 for a value that names no server (warned of
// once, and told in refusal at every call when given): host_out is empty then and nothing is to
// be connected to.
int game_host_from_environment(char *host_out, int host_size, int *port,
                               vesk_string_buffer *refusal = nullptr);
