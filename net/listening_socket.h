// The server role's listening socket: a TCP socket bound and listening on an IPv4 address that
// joins the socket world, and on every readable read pass accepts one waiting connection into a
// new connection-level socket that the application makes (make_connection_socket). An accepted
// socket that was made TLS-capable runs the TLS server handshake (state "ssl accepting") and then
// reports report_connection_accepted().
//
// Main-loop thread only, like every socket of the world. Destroy it like any socket: give it a
// close time (close()), or server_main_destroy_listening_sockets().
#pragma once

#include "net/server_socket.h"

class vesk_server_socket_writeable;

class vesk_listening_socket : public vesk_server_socket {
 public:
  vesk_listening_socket();

  // Binds to the dotted-quad address and port (0 picks a free port, see port) and listens.
  // 1 on success; 0 with the reason in the caller's buffer (the socket is then closed).
  int open(const char *address, int listen_port, char *reason, int reason_size);
  // Requests destruction at the next read pass.
  void close();

  // A new connection-level socket to accept into (it joins the world at construction), or null
  // to leave the connection waiting.
  virtual vesk_server_socket_writeable *make_connection_socket() = 0;
  // The socket accepted and set up (its TLS handshake, if any, still to come).
  virtual void connection_accepted(vesk_server_socket_writeable *) {}

  const char *get_description() override { return "listening socket"; }
  const char *get_type_name() override { return "vesk_listening_socket"; }
  void read_fd() override;
};
