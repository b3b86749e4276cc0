/*
 * Sets up a listening IPv4 socket step by step, then accepts at most one connection per read_fd()
 * call. open() leaves the descriptor non-blocking, so an accept that finds nothing waiting returns
 * instead of stalling the loop. Once close_time is non-zero, read_fd() accepts nothing more.
 */
#include "net/listening_socket.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

#include "net/dns_cache.h"
#include "net/server_socket_writeable.h"
#include "net/server_time.h"

vesk_listening_socket::vesk_listening_socket() : vesk_server_socket(SOCKET_FLAG_LISTENING) {}

int vesk_listening_socket::open(const char *bind_address, int listen_port, char *reason, int reason_size) {
  auto fail = [&](const char *text) {
    std::snprintf(reason, static_cast<size_t>(reason_size), "%s", text);
    net_socket.close();
    return 0;
  };
  struct in_addr parsed {};
  if (!bind_address || !parse_dotted_quad(bind_address, &parsed)) return fail("address is not a dotted quad");
  if (net_socket.is_open()) return fail("socket already open");
  if (!net_socket.open(AF_INET, SOCK_STREAM, 0)) return fail("unable to create socket");
  // Has to precede bind(): it lets a restarted server take its port while old connections linger
  // in TIME_WAIT.
  net_socket.set_reuseaddr();
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(listen_port));
  address.sin_addr = parsed;
  if (!net_socket.bind(reinterpret_cast<struct sockaddr *>(&address), sizeof address))
    return fail("unable to bind address");
  if (!net_socket.listen()) return fail("unable to listen");
  if (!net_socket.set_nonblocking()) return fail("unable to set non-blocking mode");
  // With listen_port 0 the system chose the port during bind(), so the address is read back; a
  // request for 0 may leave, say, 49152 in port.
  socklen_t length = sizeof address;
  getsockname(net_socket.fd, reinterpret_cast<struct sockaddr *>(&address), &length);
  port = ntohs(address.sin_port);
  set_address_text(bind_address);
  return 1;
}

void vesk_listening_socket::close() {
  if (!close_time) close_time = server_time_seconds;
}

void vesk_listening_socket::read_fd() {
  if (close_time) return;
  vesk_server_socket_writeable *accepted = make_connection_socket();
  // The connection stays in the backlog and the descriptor stays readable, so a later pass asks
  // again.
  if (!accepted) return;
  if (!vesk_server_socket::accept_connection(this, accepted)) {
    // Never connected: it leaves the world at the next read pass.
    accepted->close_time = server_time_seconds;
    return;
  }
  accepted->accept_fd_completed();
  connection_accepted(accepted);
}
