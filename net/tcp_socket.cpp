/*
 * Runs a client connection through a small state machine: unconnected, connecting, optionally a
 * TLS handshake, connected. start_nonblocking_connect opens the descriptor, check_connect or
 * blocking_connect learns how the TCP connect ended, and ssl_try_connect either declares the
 * socket connected or starts the handshake that ssl_retry_connect repeats until it finishes. The
 * blocking methods are built from the non-blocking ones plus wait_for, which does the waiting in
 * select. Once connected, reads and writes choose TLS or plain by whether ssl is set, so that
 * pointer must match the current connection.
 */
#include "net/tcp_socket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <openssl/err.h>
#include <sys/select.h>

#include "foundation/library_notify.h"
#include "net/net_errors.h"
#include "net/tls_context.h"

namespace {

void notify_socket(const char *text, int level) { app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_SOCKET); }

int64_t monotonic_ms() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

enum wait_result { WAIT_FAILED = -1, WAIT_TIMEOUT = 0, WAIT_READY = 1, WAIT_EXCEPTION = 2, WAIT_OTHER = 3 };

// Waits until the descriptor is ready in the asked direction, shows an exception, or the time-out
// passes. An interrupted select is resumed with the time that is left.
int wait_for(int fd, bool for_write, int timeout_ms, int *failure_code) {
  // A negative time-out gives deadline -1, meaning no limit. Zero gives a deadline of now, so
  // select only polls, which is how check_connect uses it.
  int64_t deadline = timeout_ms < 0 ? -1 : monotonic_ms() + timeout_ms;
  for (;;) {
    fd_set ready_set, exception_set;
    // select overwrites the sets it is given, so they are built again on every pass.
    FD_ZERO(&ready_set);
    FD_ZERO(&exception_set);
    FD_SET(fd, &ready_set);
    FD_SET(fd, &exception_set);
    struct timeval timeout {};
    struct timeval *timeout_pointer = nullptr;
    if (deadline >= 0) {
      int64_t left = deadline - monotonic_ms();
      if (left < 0) left = 0;
      // With 2500 ms left this gives 2 seconds and 500000 microseconds.
      timeout.tv_sec = static_cast<time_t>(left / 1000);
      timeout.tv_usec = static_cast<suseconds_t>((left % 1000) * 1000);
      timeout_pointer = &timeout;
    }
    int result = vesk_network_socket_select(fd + 1, for_write ? nullptr : &ready_set, for_write ? &ready_set : nullptr,
                                            &exception_set, timeout_pointer);
    if (result == VESK_NET_INTERRUPTED) continue;
    if (result < 0) {
      *failure_code = result;
      return WAIT_FAILED;
    }
    if (result == 0) return WAIT_TIMEOUT;
    if (FD_ISSET(fd, &exception_set)) return WAIT_EXCEPTION;
    return FD_ISSET(fd, &ready_set) ? WAIT_READY : WAIT_OTHER;
  }
}

// The outcome of a finished non-blocking connect: 0, or the library code of its failure.
int connect_outcome(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  // Reading SO_ERROR also clears it, so the outcome can be asked only once per connect.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return vesk_network_errno_code();
  return error == 0 ? 0 : vesk_network_errno_to_code(error);
}

}  // namespace

vesk_tcp_socket::vesk_tcp_socket() { net_socket.init(); }

vesk_tcp_socket::~vesk_tcp_socket() {
  if (net_socket.is_open()) {
    notify_socket("Error in ~vesk_tcp_socket(), socket not closed.", NOTIFY_SOFTFAIL);
    net_socket.close();
  }
  // The TLS object uses the descriptor without owning it, so freeing it after the close doesn't
  // close anything twice.
  if (ssl) SSL_free(ssl);
}

int vesk_tcp_socket::enable_ssl() {
  if (state != TCP_SOCKET_UNCONNECTED) {
    notify_socket("Error in vesk_tcp_socket::enable_ssl(), socket not in unconnected state.", NOTIFY_SOFTFAIL);
    return 0;
  }
  if (ssl_enabled) {
    notify_socket("Error in vesk_tcp_socket::enable_ssl(), ssl already enabled.", NOTIFY_SOFTFAIL);
    return 1;
  }
  ssl_enabled = 1;
  return 1;
}

int vesk_tcp_socket::disable_ssl() {
  if (state != TCP_SOCKET_UNCONNECTED) {
    notify_socket("Error in vesk_tcp_socket::disable_ssl(), socket not in unconnected state.", NOTIFY_SOFTFAIL);
    return 0;
  }
  ssl_enabled = 0;
  // Reads and writes look at ssl, not ssl_enabled. An object left from an earlier TLS connection
  // would otherwise be used on the next plain one.
  if (ssl) SSL_free(ssl);
  ssl = nullptr;
  return 1;
}

void vesk_tcp_socket::close() {
  state = TCP_SOCKET_UNCONNECTED;
  net_socket.close();
}

void vesk_tcp_socket::report_ssl_error(int code) {
  char library_text[256];
  ssl_error_text(library_text, sizeof library_text);
  char text[512];
  std::snprintf(text, sizeof text, "%s - err code %d.", library_text, code);
  notify_socket(text, NOTIFY_INFO);
}

// Returns 1 when connected, 0 while the connect or handshake is pending, and a negative value on
// failure, which can be a library code rather than -1.
int vesk_tcp_socket::start_nonblocking_connect(const struct sockaddr_in *peer, int port) {
  if (state == TCP_SOCKET_CONNECTING || state == TCP_SOCKET_SSL_CONNECTING) {
    last_write_error = VESK_NET_IN_PROGRESS;
    return -1;
  }
  if (state == TCP_SOCKET_CONNECTED) {
    last_write_error = VESK_NET_ALREADY_CONNECTED;
    return -1;
  }
  if (net_socket.is_open()) {
    notify_socket("Error in vesk_tcp_socket::start_nonblocking_connect(), socket not closed.", NOTIFY_SOFTFAIL);
    net_socket.close();
  }
  if (!net_socket.open(AF_INET, SOCK_STREAM, 0)) {
    notify_socket("Error in vesk_tcp_socket::start_nonblocking_connect(), unable to create new socket?",
                  NOTIFY_HARDFAIL);
    last_write_error = VESK_NET_OUT_OF_DESCRIPTORS;
    return -1;
  }
  state = TCP_SOCKET_CONNECTING;
  // The family and port of the caller's address are overridden in this copy; the port goes in
  // network byte order, so 443 is stored as the bytes 1 and 187.
  address = *peer;
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // Set before connect, which would otherwise hold the thread until the peer answers, whatever the
  // time-out.
  net_socket.set_nonblocking();
  int result = net_socket.connect(reinterpret_cast<const struct sockaddr *>(&address), sizeof address);
  if (result == 0 || result == VESK_NET_ALREADY_CONNECTED) {
    last_write_error = 0;
    return ssl_try_connect(0);
  }
  if (vesk_network_is_retryable(result) || result == VESK_NET_ALREADY_DONE) {
    last_write_error = result;
    state = TCP_SOCKET_CONNECTING;
    return 0;
  }
  last_write_error = result;
  close();
  return result;
}

int vesk_tcp_socket::blocking_connect(const struct sockaddr_in *peer, int port, int timeout_ms) {
  connect_timeout_ms = timeout_ms;
  int started = start_nonblocking_connect(peer, port);
  connect_timeout_ms = -1;
  if (started == 1) return 1;
  if (started < 0) {
    if (net_socket.is_open()) close();
    return -1;
  }
  if (state == TCP_SOCKET_SSL_CONNECTING) {
    // The TCP connect completed at once and the handshake is under way: finish it within the
    // time-out.
    connect_timeout_ms = timeout_ms;
    int result = ssl_try_connect(1);
    connect_timeout_ms = -1;
    return result;
  }
  int code = 0;
  switch (wait_for(net_socket.fd, true, timeout_ms, &code)) {
    case WAIT_TIMEOUT: last_write_error = VESK_NET_TIMEOUT; break;
    case WAIT_FAILED: last_write_error = -1; break;
    case WAIT_READY: {
      // Writable also means "the connect failed": ask the socket how it ended.
      int outcome = connect_outcome(net_socket.fd);
      if (outcome != 0) {
        last_write_error = outcome;
        break;
      }
      // ssl_try_connect takes the time-out from this member and turns it into a deadline for the
      // handshake; it goes back to -1 afterwards so a later connect doesn't inherit it.
      connect_timeout_ms = timeout_ms;
      int result = ssl_try_connect(1);
      connect_timeout_ms = -1;
      return result;
    }
    default: last_write_error = VESK_NET_CONNECTION_RESET; break;
  }
  close();
  return -1;
}

int vesk_tcp_socket::get_state() {
  // Only a pending TCP connect is advanced here. If it has finished and TLS is enabled, the same
  // call also makes the first handshake step; later steps come through continue_connect.
  if (state == TCP_SOCKET_CONNECTING) continue_connect();
  return state;
}

int vesk_tcp_socket::continue_connect() {
  switch (state) {
    case TCP_SOCKET_CONNECTED: last_write_error = VESK_NET_ALREADY_CONNECTED; return -1;
    case TCP_SOCKET_SSL_CONNECTING: return ssl_retry_connect();
    case TCP_SOCKET_UNCONNECTED: last_write_error = VESK_NET_NOT_CONNECTED; return -1;
    default: return check_connect();
  }
}

int vesk_tcp_socket::check_connect() {
  int code = 0;
  // A time-out of 0 makes this a poll: WAIT_TIMEOUT means the connect is still pending, and the
  // state is left for the next call.
  switch (wait_for(net_socket.fd, true, 0, &code)) {
    case WAIT_FAILED:
      last_write_error = code;
      if (vesk_network_is_retryable(code)) return 0;
      break;
    case WAIT_TIMEOUT: return 0;
    case WAIT_READY: {
      int outcome = connect_outcome(net_socket.fd);
      if (outcome == 0) return ssl_try_connect(0);
      last_write_error = outcome;
      break;
    }
    default: last_write_error = VESK_NET_CONNECTION_RESET; break;
  }
  close();
  return -1;
}

int vesk_tcp_socket::fail_connect(const char *text) {
  notify_socket(text, NOTIFY_SOFTFAIL);
  close();
  last_write_error = VESK_NET_CONNECTION_RESET;
  return -1;
}

// Entered with the TCP connect complete. From TCP_SOCKET_CONNECTING it makes a new TLS object;
// from TCP_SOCKET_SSL_CONNECTING it keeps the current one and its handshake progress. Non-blocking
// mode makes one attempt, while blocking mode alternates attempts and waits until success, failure
// or the deadline.
int vesk_tcp_socket::ssl_try_connect(int blocking) {
  if (!ssl_enabled) {
    state = TCP_SOCKET_CONNECTED;
    return 1;
  }
  if (state == TCP_SOCKET_CONNECTING) {
    // The object kept by close() belongs to the previous connection, so each new connect starts
    // from a fresh one.
    if (ssl) SSL_free(ssl);
    ssl = ssl_new_connection();
    if (!ssl) {
      // Never fall back to a clear connection.
      notify_socket(
          "Unable to allocate SSL struct in vesk_tcp_socket::ssl_try_connect(), did you run vesk_ssl_network_startup()?",
          NOTIFY_SOFTFAIL);
      report_ssl_error(0);
      return fail_connect("Error in vesk_tcp_socket::ssl_try_connect(), no ssl context?");
    }
    if (SSL_set_cipher_list(ssl, SSL_CIPHER_LIST) != 1)
      return fail_connect("Error in vesk_tcp_socket::ssl_try_connect(), unable to set cipher list?");
    if (SSL_set_fd(ssl, net_socket.fd) != 1)
      return fail_connect("Error in vesk_tcp_socket::ssl_try_connect(), set_fd failed?");
    state = TCP_SOCKET_SSL_CONNECTING;
  } else if (state != TCP_SOCKET_SSL_CONNECTING) {
    return fail_connect("Error in vesk_tcp_socket::ssl_try_connect(), socket not in connecting state.");
  }
  if (!blocking) return ssl_retry_connect();
  // The handshake waits within the connect's time-out, one readiness at a time.
  int64_t deadline = connect_timeout_ms < 0 ? -1 : monotonic_ms() + connect_timeout_ms;
  for (;;) {
    int result = ssl_retry_connect();
    if (result != 0) {
      if (result < 0) close();
      return result;
    }
    int left = -1;
    if (deadline >= 0) {
      int64_t remaining = deadline - monotonic_ms();
      // Clamped to 0 because wait_for reads a negative time-out as no limit. With 3000 ms allowed
      // and 1200 ms used, left is 1800.
      left = remaining < 0 ? 0 : static_cast<int>(remaining);
    }
    int code = 0;
    // A handshake both sends and receives, so the direction to wait for is asked after each
    // unfinished attempt. Waiting for the wrong one could stall until the deadline.
    int wanted_write = SSL_want_write(ssl);
    int waited = wait_for(net_socket.fd, wanted_write, left, &code);
    if (waited == WAIT_TIMEOUT) {
      last_write_error = VESK_NET_TIMEOUT;
      close();
      return -1;
    }
    if (waited == WAIT_FAILED || waited == WAIT_EXCEPTION) {
      last_write_error = waited == WAIT_FAILED ? code : VESK_NET_CONNECTION_RESET;
      close();
      return -1;
    }
  }
}

int vesk_tcp_socket::ssl_retry_connect() {
  if (!ssl) {
    notify_socket("Error in vesk_tcp_socket::ssl_retry_connect(), NULL ssl context?", NOTIFY_SOFTFAIL);
    last_write_error = VESK_NET_CONNECTION_RESET;
    return -1;
  }
  // SSL_get_error, behind ssl_error_kind, also looks at this thread's error queue; an old entry
  // there would make a plain want-read look like a failure.
  ERR_clear_error();
  int result = SSL_connect(ssl);
  if (result > 0) {
    state = TCP_SOCKET_CONNECTED;
    return 1;
  }
  if (result < 0) {
    int kind = ssl_error_kind(ssl, result);
    // Both mean the handshake needs the socket again: 0 keeps the state, and the next call resumes
    // where it stopped.
    if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) return 0;
    if (kind == SSL_ERROR_ZERO_RETURN) {
      notify_socket("Controlled ssl close in vesk_tcp_socket::ssl_retry_connect(), bailing.", NOTIFY_PWARN);
    } else {
      notify_socket("SSL connect failed in vesk_tcp_socket::ssl_retry_connect().", NOTIFY_PWARN);
      report_ssl_error(kind);
    }
  } else {
    notify_socket("Warning in vesk_tcp_socket::ssl_retry_connect(), SSL connect failed due to protocol issue.",
                  NOTIFY_PWARN);
  }
  last_write_error = VESK_NET_CONNECTION_RESET;
  return -1;
}

int vesk_tcp_socket::nonblocking_read(void *buffer, int size) {
  if (state != TCP_SOCKET_CONNECTED) {
    last_read_error = VESK_NET_NOT_CONNECTED;
    return -1;
  }
  if (!buffer || size < 1) return 0;
  if (ssl) {
    ERR_clear_error();
    int result = SSL_read(ssl, buffer, size);
    if (result > 0) return result;
    int kind = ssl_error_kind(ssl, result);
    if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) return 0;
    // A peer that ends the TCP stream without a TLS close message arrives here as
    // SSL_ERROR_SYSCALL with errno 0, set by ssl_error_kind. It counts as an orderly end, like
    // SSL_ERROR_ZERO_RETURN.
    if (kind == SSL_ERROR_ZERO_RETURN || (kind == SSL_ERROR_SYSCALL && vesk_network_errno_code() == VESK_NET_NO_ERROR)) {
      last_read_error = 0;
    } else {
      notify_socket("Unexpected ssl close in vesk_tcp_socket::nonblocking_read().", NOTIFY_INFO);
      last_read_error = VESK_NET_CONNECTION_RESET;
      report_ssl_error(kind);
    }
    close();
    return -1;
  }
  int result = net_socket.read(buffer, size);
  if (result > 0) return result;
  if (result == 0) {
    last_read_error = 0;
    close();
    return -1;
  }
  // The code is stored even when the read may be retried and 0 is returned, so last_read_error
  // says something only after -1.
  last_read_error = result;
  if (vesk_network_is_retryable(result)) return 0;
  close();
  return -1;
}

int vesk_tcp_socket::nonblocking_write(const void *data, int length) {
  if (state != TCP_SOCKET_CONNECTED) {
    last_write_error = VESK_NET_NOT_CONNECTED;
    return -1;
  }
  if (!data || length < 1) return 0;
  if (ssl) {
    ERR_clear_error();
    int result = SSL_write(ssl, data, length);
    // This may be less than length, since the context allows partial writes; the caller sends the
    // rest from data + result.
    if (result > 0) return result;
    int kind = ssl_error_kind(ssl, result);
    if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) return 0;
    if (kind == SSL_ERROR_ZERO_RETURN) {
      last_write_error = 0;
      notify_socket("Clean SSL shutdown in vesk_tcp_socket::nonblocking_write().", NOTIFY_INFO);
    } else {
      last_write_error = VESK_NET_CONNECTION_RESET;
      notify_socket("Unexpected ssl close in vesk_tcp_socket::nonblocking_write().", NOTIFY_INFO);
    }
    close();
    return -1;
  }
  int result = net_socket.write(data, length);
  if (result >= 0) return result;
  last_write_error = result;
  if (vesk_network_is_retryable(result)) return 0;
  close();
  return -1;
}

int vesk_tcp_socket::blocking_read(void *buffer, int size, int timeout_ms) {
  if (state != TCP_SOCKET_CONNECTED) {
    last_read_error = VESK_NET_NOT_CONNECTED;
    return -1;
  }
  if (!buffer || size < 1) return 0;
  if (ssl) {
    // TLS may already hold decrypted bytes that select can't see, because they have left the
    // descriptor. Without this first read the call could wait out its time-out with data at hand.
    int result = nonblocking_read(buffer, size);
    if (result != 0) return result;
  }
  int code = 0;
  switch (wait_for(net_socket.fd, false, timeout_ms, &code)) {
    case WAIT_TIMEOUT: return 0;
    case WAIT_FAILED:
      if (vesk_network_is_retryable(code)) return 0;
      last_read_error = code;
      break;
    // Readiness doesn't promise data: with TLS only part of a record may have come, and the read
    // then gives 0 before the time-out is used up.
    case WAIT_READY: return nonblocking_read(buffer, size);
    default: last_read_error = VESK_NET_CONNECTION_RESET; break;
  }
  close();
  return -1;
}

int vesk_tcp_socket::blocking_write(const void *data, int length, int timeout_ms) {
  if (state != TCP_SOCKET_CONNECTED) {
    last_write_error = VESK_NET_NOT_CONNECTED;
    return -1;
  }
  if (!data || length < 1) return 0;
  int code = 0;
  // Waits once for room, then makes a single write, so a long block may need repeated calls, each
  // with its own time-out.
  switch (wait_for(net_socket.fd, true, timeout_ms, &code)) {
    case WAIT_TIMEOUT: return 0;
    case WAIT_FAILED:
      if (vesk_network_is_retryable(code)) return 0;
      last_write_error = code;
      break;
    case WAIT_READY: return nonblocking_write(data, length);
    default: last_write_error = VESK_NET_CONNECTION_RESET; break;
  }
  close();
  return -1;
}
