// A client TCP socket with optional TLS for code outside the main loop that may wait (the
// soundpack updater's HTTP downloader): connect, read and write each take a time-out in
// milliseconds (negative: no limit) and block the calling thread at most about that long. It does
// not join the socket world. The descriptor stays non-blocking; waiting is done with select, and a
// wait interrupted by a signal (the main loop's SIGALRM arrives every second) resumes for the
// time that is left.
//
// One socket belongs to one thread. Results: 1/bytes on success, 0 for "nothing yet", -1 on
// failure with the reason as a library code (net/net_errors.h) in last_read_error or
// last_write_error and the socket closed. A read that returns -1 with last_read_error 0 is the
// peer's orderly close.
#pragma once

#include <netinet/in.h>
#include <openssl/ssl.h>

#include "net/network_socket.h"

enum vesk_tcp_socket_state {
  TCP_SOCKET_UNCONNECTED = 1,
  TCP_SOCKET_CONNECTING = 2,
  TCP_SOCKET_SSL_CONNECTING = 4,
  TCP_SOCKET_CONNECTED = 8,
};

class vesk_tcp_socket {
 public:
  vesk_tcp_socket();
  ~vesk_tcp_socket();
  vesk_tcp_socket(const vesk_tcp_socket &) = delete;
  vesk_tcp_socket &operator=(const vesk_tcp_socket &) = delete;

  // Only while unconnected: the next connect runs a TLS handshake (enable) or not (disable).
  int enable_ssl();
  int disable_ssl();
  // 1 connected (with TLS when enabled), 0 handshake not finished, -1 failed (socket closed).
  int blocking_connect(const struct sockaddr_in *address, int port, int timeout_ms);
  // Bytes written (possibly fewer than asked), 0 nothing in time, -1 failed.
  int blocking_write(const void *data, int length, int timeout_ms);
  // Bytes read, 0 nothing in time, -1 the connection ended.
  int blocking_read(void *buffer, int size, int timeout_ms);
  // Advances a pending connect without waiting; returns the state.
  int get_state();
  // State unconnected and the descriptor closed; the TLS object is kept until the next connect.
  void close();

  int start_nonblocking_connect(const struct sockaddr_in *address, int port);
  int continue_connect();
  int check_connect();
  int ssl_try_connect(int blocking);
  int ssl_retry_connect();
  int nonblocking_read(void *buffer, int size);
  int nonblocking_write(const void *data, int length);
  void report_ssl_error(int code);

  SSL *ssl = nullptr;
  int ssl_enabled = 0;
  vesk_network_socket net_socket;
  struct sockaddr_in address {};
  int state = TCP_SOCKET_UNCONNECTED;
  int last_read_error = 0;
  int last_write_error = 0;

 private:
  int fail_connect(const char *text);
  // The time-out of the connect in progress, which also bounds its TLS handshake.
  int connect_timeout_ms = -1;
};
