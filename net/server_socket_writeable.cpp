/*
 * Carries one TCP connection, clear or TLS, from connect or accept through reading and queued
 * writing to its close. The state decides what a ready descriptor means: read_fd and write_fd both
 * push a TLS handshake forward, and move data only once connection_established has run. Failures
 * while connecting go to start_connection_failed, later ones to transport_failed. Closing deletes
 * nothing but sets close_time, on which the base's read pass acts. A failure met behind received
 * bytes can be held back, so that the input step handles those bytes before raise_held_failure
 * reports it.
 */
#include "net/server_socket_writeable.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <openssl/err.h>
#include <sys/socket.h>

#include "foundation/library_notify.h"
#include "net/dns_cache.h"
#include "net/net_errors.h"
#include "net/server_time.h"
#include "net/tls_context.h"

// Summed over all connections; write_queued adds a buffer once it has been written completely.
int64_t writeable_total_buffers_written = 0;
int64_t writeable_total_bytes_written = 0;

namespace {

// Packed OpenSSL error codes of a plain HTTP request or a wrong protocol version arriving at a TLS
// accept, in the packing of OpenSSL 3 and of the older libraries; both are dropped silently.
constexpr unsigned long PACKED_HTTP_REQUEST = 0x1000009CUL;
constexpr unsigned long PACKED_WRONG_VERSION = 0x100000F7UL;
constexpr unsigned long PACKED_HTTP_REQUEST_OLD = 0x1407609CUL;
constexpr unsigned long PACKED_WRONG_VERSION_OLD = 0x1408F10BUL;
// Unread input is drained in pieces of this size before a descriptor is closed.
constexpr int DRAIN_PIECE = 4096;
// Limits the drain to 16 pieces of 4096 bytes, 65536 in all, so a peer that keeps sending cannot
// hold the destructor in its loop.
constexpr int DRAIN_PIECES = 16;

void notify_server_socket(const char *text, int level) {
  app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_SERVER_SOCKET);
}

// These two kinds mean that the same TLS call must be repeated when the descriptor is ready again;
// they are not failures.
bool want_io(int kind) { return kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE; }

}  // namespace

vesk_server_socket_writeable::vesk_server_socket_writeable(int socket_port, int ssl_capable)
    : vesk_server_socket(SOCKET_FLAG_WRITEABLE) {
  port = socket_port;
  if (ssl_capable) {
    // Set before the TLS object is made and kept if that fails. A connection with ssl_wanted but
    // no ssl is later refused, where it would otherwise run in clear.
    ssl_wanted = 1;
    make_ssl_capable();
  }
}

// Runs before the base destructor, which frees the TLS object and closes the descriptor, so the
// descriptor can still be read here.
vesk_server_socket_writeable::~vesk_server_socket_writeable() {
  if (requeued_buffer) vesk_socket_buffer::release(requeued_buffer);
  requeued_buffer = nullptr;
  // Closing a descriptor with unread input makes the kernel answer with a reset, and a reset can
  // throw away data the peer has not read yet (the tail of a delayed close). Take what is there.
  if (net_socket.is_open()) {
    char piece[DRAIN_PIECE];
    // MSG_DONTWAIT keeps recv from blocking. The loop ends at the end of the stream, on an error,
    // when nothing is waiting, or after the last piece.
    for (int i = 0; i < DRAIN_PIECES; i++)
      if (::recv(net_socket.fd, piece, sizeof piece, MSG_DONTWAIT) <= 0) break;
  }
}

const char *vesk_server_socket_writeable::state_name() const {
  switch (state) {
    case WRITEABLE_NOT_CONNECTED: return "(not connected)";
    case WRITEABLE_ATTEMPTING_CONNECTION: return "(attempting connection)";
    case WRITEABLE_SSL_CONNECTING: return "(ssl connecting)";
    case WRITEABLE_SSL_ACCEPTING: return "(ssl accepting)";
    case WRITEABLE_CONNECTED: return "(connected)";
    default: return "(unknown or bogus state)";
  }
}

// Must be called before the connection starts. Returns 1 only when a new TLS object was made.
int vesk_server_socket_writeable::make_ssl_capable() {
  if (state != WRITEABLE_NOT_CONNECTED) {
    notify_server_socket("Error in vesk_server_socket_writeable::make_ssl_capable(), socket is already connected.",
                         NOTIFY_SOFTFAIL);
    return 0;
  }
  if (ssl) {
    notify_server_socket("Error in vesk_server_socket_writeable::make_ssl_capable(), socket already SSL enabled.",
                         NOTIFY_SOFTFAIL);
    return 0;
  }
  ssl_wanted = 1;
  ssl = ssl_new_connection();
  if (!ssl) {
    report_ssl_error(0, "Unable to allocate SSL struct in vesk_server_socket_writeable::make_ssl_capable()!",
                     NOTIFY_SOFTFAIL);
    return 0;
  }
  return 1;
}

// Allowed only while not connected. Clearing ssl_wanted is what permits a clear connection again;
// freeing the object alone would make the next attempt fail.
int vesk_server_socket_writeable::remove_ssl_capable() {
  if (state != WRITEABLE_NOT_CONNECTED) {
    notify_server_socket("Error in vesk_server_socket_writeable::remove_ssl_capable(), socket is already connected.",
                         NOTIFY_SOFTFAIL);
    return 0;
  }
  if (ssl) SSL_free(ssl);
  ssl = nullptr;
  ssl_wanted = 0;
  return 1;
}

void vesk_server_socket_writeable::report_connection_accepted() {
  socket_debug(this, "vesk_server_socket_writeable::report_connection_accepted()");
}

void vesk_server_socket_writeable::start_connection_success() {
  notify_server_socket("Error in vesk_server_socket_writeable::start_connection_success(), no handler defined.",
                       NOTIFY_SOFTFAIL);
}

// This default changes neither state nor close_time, so a derived class that overrides it has to
// end the attempt itself.
void vesk_server_socket_writeable::start_connection_failed(const char *) {
  notify_server_socket("Error in vesk_server_socket_writeable::start_connection_failed(), no handler defined.",
                       NOTIFY_SOFTFAIL);
}

// Default for connections that measure nothing: the results are set to 0, null pointers are
// skipped, and 0 is returned.
int vesk_server_socket_writeable::get_latency_stats(int *own_rtt, int *own_smoothed, int *peer_rtt,
                                                    int *peer_smoothed) {
  for (int *value : {own_rtt, own_smoothed, peer_rtt, peer_smoothed})
    if (value) *value = 0;
  return 0;
}

// Writes up to two lines, the caller's text and then the TLS library's own error with the peer
// address. A null text leaves just the second.
void vesk_server_socket_writeable::report_ssl_error(int code, const char *text, int level) {
  if (text) app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_SSL);
  char library_text[256];
  ssl_error_text(library_text, sizeof library_text);
  char line[512];
  std::snprintf(line, sizeof line, "%s - from ip '%s', accept port %d, err code %d.", library_text, address_text, port,
                code);
  app_hook_library_notify(line, level, NOTIFY_MODULE_VESK_SSL);
}

// A return of 0 means that nothing was started and neither handler was called. After 1 the outcome
// comes through start_connection_success or start_connection_failed, possibly before this method
// has returned.
int vesk_server_socket_writeable::start_connection(const char *address_dotted, int connect_port) {
  state = WRITEABLE_NOT_CONNECTED;
  if (connect_port < 1) {
    notify_server_socket("Invalid port number passed in to start_connection()", NOTIFY_SOFTFAIL);
    return 0;
  }
  struct in_addr parsed {};
  if (!address_dotted || !parse_dotted_quad(address_dotted, &parsed)) {
    notify_server_socket("Error in vesk_server_socket_writeable::start_connection(), address is not a dotted quad.",
                         NOTIFY_SOFTFAIL);
    return 0;
  }
  if (!net_socket.open(AF_INET, SOCK_STREAM, 0)) {
    notify_server_socket("Error allocating socket in start_connection()", NOTIFY_HARDFAIL);
    notify_server_socket("This is a critical error, please notify coder!", NOTIFY_HARDFAIL);
    return 0;
  }
  port = connect_port;
  set_address_text(address_dotted);
  if (!net_socket.set_nonblocking())
    notify_server_socket("Warning, unable to set non-blocking flag on new connecting socket.", NOTIFY_SOFTFAIL);
  // A typed line goes out as it is written. With Nagle's algorithm a small write waits while an
  // earlier one is unacknowledged, and the peer delays its acknowledgement by up to 40 ms. Where
  // the option cannot be set the connection runs with the default settings.
  net_socket.set_nodelay();
  // In a flood every pass finds a whole read waiting (see RECEIVE_BUFFER_BYTES); where the size
  // cannot be set the system sizes the buffer itself, as before.
  net_socket.set_receive_buffer(RECEIVE_BUFFER_BYTES);
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(connect_port));
  address.sin_addr = parsed;
  // Set before connect, because an immediate success leads to connection_established, which tells
  // an outgoing connection from an accepted one by the state it finds.
  state = WRITEABLE_ATTEMPTING_CONNECTION;
  int result = net_socket.connect(reinterpret_cast<struct sockaddr *>(&address), sizeof address);
  if (result == 0 || result == VESK_NET_ALREADY_CONNECTED) {
    if (ssl || ssl_wanted)
      start_ssl_connect();
    else
      connection_established();
    socket_debug(this, "vesk_server_socket_writeable::start_connection() - success");
    return 1;
  }
  // The usual result on a non-blocking socket. From here process_input_all calls check_connection
  // in each pass until the connection is up, fails or passes this deadline.
  if (vesk_network_is_retryable(result) || result == VESK_NET_ALREADY_DONE) {
    socket_debug(this, "vesk_server_socket_writeable::start_connection() - in progress");
    connect_deadline = server_time_seconds + CONNECT_TIMEOUT_SECONDS;
    return 1;
  }
  char text[256];
  std::snprintf(text, sizeof text,
                "Error in vesk_server_socket_writeable::start_connection() - got non-retryable error '%s'.",
                vesk_network_error_text(result));
  socket_debug(this, text);
  return 0;
}

// Repeats connect on the same socket: while the attempt is pending the system says so, and once it
// is up it reports success or already connected. The address stored by start_connection must
// therefore stay unchanged until then.
void vesk_server_socket_writeable::check_connection() {
  // The socket is asked before the deadline: a connection made while the main loop was held up
  // past it (a stall at start-up on a busy machine) is taken, not timed out.
  int result = net_socket.connect(reinterpret_cast<struct sockaddr *>(&address), sizeof address);
  if (result == 0 || result == VESK_NET_ALREADY_CONNECTED) {
    if (ssl || ssl_wanted)
      start_ssl_connect();
    else
      connection_established();
    return;
  }
  if (vesk_network_is_retryable(result) || result == VESK_NET_ALREADY_DONE) {
    if (server_time_seconds >= connect_deadline) {
      socket_debug(this, "vesk_server_socket_writeable::check_connection() - timed out");
      start_connection_failed("connection start timed out");
    }
    return;
  }
  socket_debug(this, "vesk_server_socket_writeable::check_connection() - failed");
  start_connection_failed(vesk_network_error_text(result));
}

// Only prepares the TLS object and sends nothing. The write step is due in any state but
// connected, so a writable descriptor soon leads write_fd to the first SSL_connect.
void vesk_server_socket_writeable::start_ssl_connect() {
  state = WRITEABLE_SSL_CONNECTING;
  if (!ssl) {
    // Never fall back to a clear connection.
    notify_server_socket("Error in vesk_server_socket_writeable::start_ssl_connect(), no ssl context?",
                         NOTIFY_SOFTFAIL);
    start_connection_failed("no ssl context?");
    return;
  }
  // Resets what an earlier session left in the object, so that it can begin a new handshake.
  SSL_clear(ssl);
  if (SSL_set_cipher_list(ssl, SSL_CIPHER_LIST) != 1) {
    notify_server_socket("Error in start_ssl_connect, unable to set cipher list?", NOTIFY_SOFTFAIL);
    start_connection_failed("ssl cipher list failure");
    return;
  }
  if (SSL_set_fd(ssl, net_socket.fd) != 1) {
    notify_server_socket("Error in vesk_server_socket_writeable::start_ssl_connect(), set_fd failed?",
                         NOTIFY_SOFTFAIL);
    // ssl_wanted stays set, so a further attempt with this socket fails for want of a TLS object
    // and does not go out in clear.
    SSL_free(ssl);
    ssl = nullptr;
    start_connection_failed("ssl set fd failed");
    return;
  }
  set_up_tls_reads();
}

// Called again on each readable or writable event until the handshake ends one way or the other.
void vesk_server_socket_writeable::ssl_try_connect() {
  if (!ssl) {
    start_connection_failed("no ssl context?");
    return;
  }
  // SSL_get_error also looks at the thread's error queue. An entry left by another connection
  // would make a plain want-read look like a failure of this one.
  ERR_clear_error();
  int result = SSL_connect(ssl);
  if (result > 0) {
    connection_established();
    return;
  }
  int kind = ssl_error_kind(ssl, result);
  // The handshake waits for the peer or for room to send; the state is unchanged, so the next
  // ready event comes back here.
  if (result < 0 && want_io(kind)) return;
  if (kind == SSL_ERROR_ZERO_RETURN) {
    start_connection_failed("controlled close on connect");
    return;
  }
  report_ssl_error(kind, "Unexpected ssl close in vesk_server_socket_writeable::ssl_try_connect(), bailing.",
                   NOTIFY_INFO);
  start_connection_failed("unexpected ssl close");
}

// The old state selects the handler: an outgoing connection calls start_connection_success, any
// other report_connection_accepted. The new state is set first, so the handler already finds the
// connection up.
void vesk_server_socket_writeable::connection_established() {
  int previous = state;
  state = WRITEABLE_CONNECTED;
  // Kept apart from state because do_delayed_close sets the state back to not connected while
  // write_fd still has to drain the queue.
  established = 1;
  if (previous == WRITEABLE_ATTEMPTING_CONNECTION || previous == WRITEABLE_SSL_CONNECTING)
    start_connection_success();
  else
    report_connection_accepted();
}

void vesk_server_socket_writeable::read_fd() {
  // A closing connection takes no more input. The read pass can still call this for one when its
  // TLS layer holds bytes.
  if (close_time) return;
  switch (state) {
    case WRITEABLE_ATTEMPTING_CONNECTION: check_connection(); break;
    case WRITEABLE_SSL_CONNECTING: ssl_try_connect(); break;
    case WRITEABLE_SSL_ACCEPTING: ssl_try_accept(); break;
    case WRITEABLE_CONNECTED: read_fd_connected(); break;
    default: {
      char text[128];
      std::snprintf(text, sizeof text, "Error in read_fd(), read on unconnected socket?  Socket state %d.", state);
      notify_server_socket(text, NOTIFY_SOFTFAIL);
    }
  }
}

// Returns the number of bytes read, or 0 for everything else. A caller cannot tell "nothing now"
// from a failure by the result: failures are reported from inside, through fail_read or
// start_connection_failed.
int vesk_server_socket_writeable::read_fd_raw(char *buffer, int size) {
  int result;
  if (ssl) {
    ERR_clear_error();
    result = SSL_read(ssl, buffer, size);
    if (result > 0) {
      read_count++;
      read_bytes += result;
      return result;
    }
    int unexpected_eof = 0;
    int kind = ssl_error_kind(ssl, result, &unexpected_eof);
    // Taken before the formatting and reporting below can change errno.
    int system_code = vesk_network_errno_code();
    // The flag filled by ssl_error_kind brings an end of stream that came back as a negative
    // result into the same branch as a zero read.
    if (result == 0 || unexpected_eof) {
      if (kind == SSL_ERROR_ZERO_RETURN) {
        fail_read("ssl close on read");
      } else if (kind == SSL_ERROR_SYSCALL) {
        fail_read("ssl close on read syscall");
      } else {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Warning - vesk_server_socket_writeable::read_fd_raw() zero read, ssl err %d, vesk err %d.", kind,
                      system_code);
        report_ssl_error(kind, text, NOTIFY_SOFTFAIL);
        fail_read("ssl zero read fail");
      }
      return 0;
    }
    // Also the way out when tls_read_gate refuses a read: SSL_read then wants more input, which is
    // no failure.
    if (want_io(kind)) return 0;
    if (kind == SSL_ERROR_SYSCALL) {
      if (system_code == VESK_NET_INTERRUPTED) return 0;
      if (state == WRITEABLE_SSL_CONNECTING)
        start_connection_failed("unknown read failure, ssl syscall");
      else
        fail_read(vesk_network_error_text(system_code));
      return 0;
    }
    // A negative result without a matching TLS error is judged by the system's code. If there is
    // none either, nothing explains the result and the connection is failed.
    if (kind == SSL_ERROR_NONE || kind == SSL_ERROR_ZERO_RETURN) {
      if (system_code == VESK_NET_NO_ERROR) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Warning - vesk_server_socket_writeable::read_fd_raw() fallthrough, ssl err %d, vesk err %d.",
                      kind, system_code);
        report_ssl_error(kind, text, NOTIFY_SOFTFAIL);
        fail_read("ssl2 read fail");
        return 0;
      }
      // Passes the system's code to the handling at the end, shared with clear connections, where
      // an interrupted or would-block read is forgiven.
      result = system_code;
    } else {
      report_ssl_error(kind, "Unexpected ssl close fail in vesk_server_socket_writeable::read_fd_raw(), bailing.",
                       NOTIFY_INFO);
      if (state == WRITEABLE_SSL_CONNECTING)
        start_connection_failed("unknown read failure, ssl other");
      else
        fail_read("");
      return 0;
    }
  } else {
    result = net_socket.read(buffer, size);
    if (result > 0) {
      read_count++;
      read_bytes += result;
      return result;
    }
    // On a stream socket 0 means that the peer has finished sending.
    if (result == 0) {
      fail_read("read fail");
      return 0;
    }
  }
  // A readable descriptor may still have nothing for us (interrupted, or a spurious wake-up).
  if (result == VESK_NET_INTERRUPTED || result == VESK_NET_WOULD_BLOCK) return 0;
  char text[256];
  std::snprintf(text, sizeof text, "%s (ret %d)", vesk_network_error_text(result), result);
  fail_read(text);
  return 0;
}

// Gathers as many TLS records as fit into one buffer with at most one read of the descriptor. A
// clear connection needs just one plain read.
int vesk_server_socket_writeable::read_fd_records(char *buffer, int size) {
  if (size <= 0) return 0;
  if (!ssl) return read_fd_raw(buffer, size);
  // SSL_read gives one record a call; the records after it are already in the TLS layer's
  // buffer, or on their way in the one read of the descriptor this pass allows.
  descriptor_reads_left = 1;
  int taken = 0;
  // With a size of 100 and three waiting records of 40 bytes, the reads give 40, 40 and 20. The
  // last 20 stay decrypted in the TLS object, and tls_may_hold_input brings the next read pass
  // back for them.
  while (taken < size) {
    // Once bytes have been taken, a failure must not close the connection before the caller has
    // them. With nothing taken yet it is reported at once, unless every failure is to be held.
    holding_failures = hold_every_failure || taken > 0;
    int got = read_fd_raw(buffer + taken, size - taken);
    if (got <= 0) break;
    taken += got;
  }
  holding_failures = 0;
  // tls_read_gate takes -1 as no limit. Left at 0, it would turn away every later descriptor read
  // that the TLS object makes outside this method.
  descriptor_reads_left = -1;
  return taken;
}

// On a TLS connection this holds even a failure met before the first byte, so fail_read does not
// start a close from inside the call; raise_held_failure does that later.
int vesk_server_socket_writeable::read_fd_records_held(char *buffer, int size) {
  hold_every_failure = 1;
  const int taken = read_fd_records(buffer, size);
  hold_every_failure = 0;
  return taken;
}

void vesk_server_socket_writeable::fail_read(const char *reason) {
  if (!holding_failures) {
    transport_failed(reason);
    return;
  }
  // Only the first failure is kept; one that follows before it is raised is dropped.
  if (!has_held_failure) {
    has_held_failure = true;
    held_failure = reason;
  }
}

void vesk_server_socket_writeable::raise_held_failure() {
  if (!has_held_failure) return;
  has_held_failure = false;
  // The flag is cleared and the reason copied first, so a handler reached through transport_failed
  // can hold a new failure without disturbing this one.
  const std::string reason = held_failure;
  transport_failed(reason.c_str());
}

// Called by OpenSSL around operations on the descriptor's BIO. descriptor_reads_left is the
// allowance: -1 lets all reads through, 0 refuses, and a positive number counts down.
long vesk_server_socket_writeable::tls_read_gate(BIO *bio, int operation, const char *, size_t, int, long,
                                                 int result, size_t *) {
  // BIO_CB_READ alone is the call made before a read. The call after it carries an extra return
  // bit and passes here unchanged, so one read is not counted twice.
  if (operation != BIO_CB_READ) return result;
  auto *socket = reinterpret_cast<vesk_server_socket_writeable *>(BIO_get_callback_arg(bio));
  if (socket->descriptor_reads_left == 0) {
    // A result of -1 makes OpenSSL skip the read. The retry flag turns that into want-read;
    // without it SSL_read would report a broken connection.
    BIO_clear_retry_flags(bio);
    BIO_set_retry_read(bio);
    return -1;
  }
  if (socket->descriptor_reads_left > 0) socket->descriptor_reads_left--;
  socket->descriptor_reads++;
  // The coming read may leave bytes in the TLS layer, so the next read pass has to ask it.
  socket->tls_may_hold_input.store(true, std::memory_order_relaxed);
  return result;
}

// Needs the BIO that SSL_set_fd creates, so it must follow that call.
void vesk_server_socket_writeable::set_up_tls_reads() {
  // The TLS layer asks for a record's header, then for its body: through a buffer that reads
  // the descriptor for as much as it holds, it finds the records that follow already there.
  BIO *descriptor = SSL_get_rbio(ssl);
  BIO *ahead = BIO_new(BIO_f_buffer());
  if (!ahead || BIO_set_read_buffer_size(ahead, TLS_READ_AHEAD_BYTES) != 1) {
    // The connection works without it, a record or less a pass.
    BIO_free(ahead);
    ahead = nullptr;
  }
  // The callback sits on the descriptor's BIO and not on the buffer above it, so it counts real
  // reads of the descriptor and not copies out of the buffer. It is installed even when there is
  // no buffer.
  BIO_set_callback_ex(descriptor, &tls_read_gate);
  BIO_set_callback_arg(descriptor, reinterpret_cast<char *>(this));
  if (!ahead) return;
  // The TLS object's write side keeps its own reference to the descriptor's BIO; the buffer
  // above it takes one more, and the TLS object frees both.
  BIO_up_ref(descriptor);
  BIO_push(ahead, descriptor);
  // Replacing the read side drops the TLS object's old read reference to the descriptor's BIO. The
  // reference added above makes up for it, leaving one for the buffer and one for the write side.
  SSL_set0_rbio(ssl, ahead);
}

// Takes back a buffer that could not be written completely. There is one slot, which must be
// empty; next_outgoing_frame empties it before it asks the queue.
void vesk_server_socket_writeable::requeue_outgoing_frame(vesk_socket_buffer *buffer) {
  if (requeued_buffer) {
    notify_server_socket(
        "Error in vesk_server_socket_writeable::requeue_outgoing_frame(), requeued_packet was not null?",
        NOTIFY_SOFTFAIL);
    return;
  }
  buffer->next = nullptr;
  requeued_buffer = buffer;
}

// The requeued buffer goes first, because its remaining bytes must follow the ones already sent.
// The caller owns the result and must release or requeue it; null means there is nothing to send.
vesk_socket_buffer *vesk_server_socket_writeable::next_outgoing_frame() {
  if (requeued_buffer) {
    vesk_socket_buffer *buffer = requeued_buffer;
    requeued_buffer = nullptr;
    return buffer;
  }
  return get_next_outgoing_frame();
}

void vesk_server_socket_writeable::write_fd() {
  const char *reason = get_fail_reason();
  if (reason) {
    transport_failed(reason);
    return;
  }
  // A handshake can be waiting for room to send as well as for input, so it is driven from here
  // and from read_fd.
  if (state == WRITEABLE_SSL_CONNECTING) {
    ssl_try_connect();
    return;
  }
  if (state == WRITEABLE_SSL_ACCEPTING) {
    ssl_try_accept();
    return;
  }
  // A failed transport closes at the next read pass; nothing more goes out.
  if (close_time && close_time <= server_time_seconds) return;
  if (!established) {
    // Nothing may go out before the connection is up; a close asked for meanwhile has nothing to
    // drain and ends now.
    if (close_time && close_time > server_time_seconds) close_time = server_time_seconds;
    return;
  }
  // Also reached while a delayed close is pending. With close_time 130 and the clock at 100 the
  // queue still drains, and once it is empty mark_outqueue_empty moves the close forward to 100.
  const int written = write_queued();
  if (written == 0) mark_outqueue_empty();
  if (written < 0) transport_failed("write failed");
}

// The default makes each write step due. An override may return 0 only when get_fail_reason and
// get_next_outgoing_frame would both give null, or the failure or data would go unnoticed.
int vesk_server_socket_writeable::output_pending() { return 1; }

// A handshake, a pending close and a requeued buffer are due without asking output_pending, which
// need not know about them.
int vesk_server_socket_writeable::write_step_due() {
  // Otherwise write_fd finds no failure (output_pending), is neither connecting nor closing, and
  // next_outgoing_frame gives nothing: it would change nothing at all.
  if (state != WRITEABLE_CONNECTED || !established || close_time || requeued_buffer) return 1;
  return output_pending();
}

// Writes until the queue is empty (0), the descriptor takes no more (1) or a write fails (-1).
// Each buffer fetched is released or requeued on all three ways out.
int vesk_server_socket_writeable::write_queued() {
  for (;;) {
    vesk_socket_buffer *buffer = next_outgoing_frame();
    if (!buffer) return 0;
    int result = vesk_socket_buffer::try_write(buffer, ssl, &net_socket);
    if (result < 0) {
      vesk_socket_buffer::release(buffer);
      return -1;
    }
    // Part of the buffer is still unsent. It goes back ahead of the queue and waits for the next
    // writable event.
    if (result > 0) {
      requeue_outgoing_frame(buffer);
      return 1;
    }
    // Counted only when the whole buffer is out, so one sent in three pieces counts once, with its
    // full length.
    write_count++;
    write_bytes += buffer->length;
    writeable_total_buffers_written++;
    writeable_total_bytes_written += buffer->length;
    vesk_socket_buffer::release(buffer);
  }
}

void vesk_server_socket_writeable::keep_alive_while_held() {}

// Sends queued data outside the write step. A failure is only recorded here, so no close handler
// runs inside this call; process_input_all raises it later.
void vesk_server_socket_writeable::write_fd_held() {
  if (!established || state != WRITEABLE_CONNECTED || close_time || has_held_failure) return;
  if (write_queued() < 0) {
    has_held_failure = true;
    held_failure = "write failed";
  }
}

// Finishes a delayed close once everything is written. It does nothing when no close is pending or
// the close time has already come.
void vesk_server_socket_writeable::mark_outqueue_empty() {
  if (!close_time || close_time <= server_time_seconds) return;
  socket_debug(this, "vesk_server_socket_writeable::mark_outqueue_empty()");
  if (ssl) {
    ERR_clear_error();
    // A result of 0 means that the close notice is sent but the peer's has not arrived. That is
    // enough here, so only negative results are examined.
    int result = SSL_shutdown(ssl);
    if (result < 0) {
      int kind = ssl_error_kind(ssl, result);
      // The close notice could not go out yet. close_time still lies ahead, so the write step
      // remains due and tries again until the deadline ends the connection.
      if (want_io(kind)) return;
      if (kind == SSL_ERROR_SYSCALL) {
        int code = vesk_network_errno_code();
        // A reset, a broken pipe or a time-out only means that the peer has already gone, which is
        // ordinary at this point and not worth a report.
        if (code != VESK_NET_CONNECTION_RESET && code != VESK_NET_BROKEN_PIPE && code != VESK_NET_TIMEOUT) {
          char text[256];
          std::snprintf(text, sizeof text,
                        "Ssl syscall error in vesk_server_socket_writeable::mark_outqueue_empty(), error string '%s'.",
                        vesk_network_error_text(code));
          report_ssl_error(SSL_ERROR_SYSCALL, text, NOTIFY_SOFTFAIL);
        }
      } else if (kind != SSL_ERROR_NONE && kind != SSL_ERROR_SSL && kind != SSL_ERROR_ZERO_RETURN) {
        report_ssl_error(kind, "Unknown ssl error in vesk_server_socket_writeable::mark_outqueue_empty(), bailing.",
                         NOTIFY_SOFTFAIL);
      }
    }
    SSL_clear(ssl);
  }
  // Our side is finished: the peer sees the end of the stream after the last byte.
  if (net_socket.is_open()) ::shutdown(net_socket.fd, SHUT_WR);
  close_time = server_time_seconds;
}

// The guard covers calls that do_delayed_close, or an override of it, makes back into this method
// or transport_failed; such calls are traced and ignored.
void vesk_server_socket_writeable::close_delayed(const char *reason) {
  socket_debug(this, "vesk_server_socket_writeable::close_delayed()");
  if (close_guard) {
    socket_debug(this, "vesk_server_socket_writeable::close_delayed() - ignoring recursive close notification");
    return;
  }
  close_guard = 1;
  do_delayed_close(reason ? reason : "");
  close_guard = 0;
}

void vesk_server_socket_writeable::transport_failed(const char *reason) {
  if (!reason) reason = "";
  char text[8192];
  std::snprintf(text, sizeof text, "vesk_server_socket_writeable::transport_failed() - reason '%s'.", reason);
  socket_debug(this, text);
  if (close_guard) {
    socket_debug(this, "vesk_server_socket_writeable::transport_failed() - ignoring recursive close notification");
    return;
  }
  if (close_time) {
    // Already closing: the owner has been told once. A failure now only ends the drain.
    if (close_time > server_time_seconds) close_time = server_time_seconds;
    state = WRITEABLE_NOT_CONNECTED;
    return;
  }
  // Reached only when no close was pending, so an override of do_transport_failed_close is told of
  // a failure once.
  close_guard = 1;
  do_transport_failed_close(reason);
  close_guard = 0;
}

void vesk_server_socket_writeable::do_delayed_close(const char *) {
  socket_debug(this, "vesk_server_socket_writeable::do_delayed_close()");
  int64_t deadline = server_time_seconds + DELAYED_CLOSE_SECONDS;
  // Only ever brings the close nearer. With a deadline of 130, a close_time of 0 or 150 becomes
  // 130, while 110 stays.
  if (!close_time || close_time > deadline) close_time = deadline;
  state = WRITEABLE_NOT_CONNECTED;
}

void vesk_server_socket_writeable::do_transport_failed_close(const char *) {
  socket_debug(this, "vesk_server_socket_writeable::do_transport_failed_close()");
  state = WRITEABLE_NOT_CONNECTED;
  // Unlike the delayed close, this leaves no time to drain: write_fd sends nothing once the close
  // time is reached, and the next read pass destroys the socket.
  close_time = server_time_seconds;
}

// Takes over once the descriptor has been accepted. A clear connection is up at once; a TLS one is
// prepared here and completes its handshake in ssl_try_accept.
void vesk_server_socket_writeable::accept_fd_completed() {
  if (!ssl) {
    if (ssl_wanted) {
      // A TLS listener never serves a connection in clear.
      transport_failed("no ssl context?");
      return;
    }
    connection_established();
    return;
  }
  SSL_clear(ssl);
  if (SSL_set_cipher_list(ssl, SSL_CIPHER_LIST) != 1) {
    notify_server_socket("Error in accept_fd_completed, unable to set cipher list?", NOTIFY_SOFTFAIL);
    transport_failed("");
    return;
  }
  if (SSL_set_fd(ssl, net_socket.fd) != 1) {
    notify_server_socket("Error in vesk_server_socket_writeable::accept_fd_completed(), set_fd failed?",
                         NOTIFY_SOFTFAIL);
    SSL_free(ssl);
    ssl = nullptr;
    transport_failed("");
    return;
  }
  set_up_tls_reads();
  // Set last, so the failures above leave the state unchanged and no handshake step runs on a
  // half-prepared object.
  state = WRITEABLE_SSL_ACCEPTING;
}

// Called again on each ready event until SSL_accept succeeds or fails for good.
void vesk_server_socket_writeable::ssl_try_accept() {
  ERR_clear_error();
  int result = SSL_accept(ssl);
  if (result >= 1) {
    connection_established();
    return;
  }
  int kind = ssl_error_kind(ssl, result);
  if (kind == SSL_ERROR_SYSCALL) {
    int code = vesk_network_errno_code();
    char text[256];
    // A system-call failure without a system error means that the peer closed during the
    // handshake, hence the separate text.
    std::snprintf(text, sizeof text, "ssl accept, %s",
                  code == VESK_NET_NO_ERROR ? "no data read" : vesk_network_error_text(code));
    transport_failed(text);
    return;
  }
  if (kind == SSL_ERROR_NONE || kind == SSL_ERROR_ZERO_RETURN) {
    transport_failed("");
    return;
  }
  if (result == 0) {
    report_ssl_error(kind, "Unexpected ssl close in vesk_server_socket_writeable::ssl_try_accept(), bailing.",
                     NOTIFY_INFO);
    transport_failed("");
    return;
  }
  if (want_io(kind)) return;
  if (kind == SSL_ERROR_SSL) {
    // Peeked at and not removed, so that report_ssl_error below can still print it when it is none
    // of the silent cases.
    unsigned long error = ERR_peek_error();
    if (error == PACKED_HTTP_REQUEST || error == PACKED_WRONG_VERSION || error == PACKED_HTTP_REQUEST_OLD ||
        error == PACKED_WRONG_VERSION_OLD || ERR_GET_REASON(error) == SSL_R_HTTP_REQUEST ||
        ERR_GET_REASON(error) == SSL_R_WRONG_VERSION_NUMBER) {
      // Empties the queue, so that the error dropped here does not turn up in a later report.
      ERR_clear_error();
      transport_failed("");
      return;
    }
  }
  report_ssl_error(kind,
                   "Unknown ssl error in vesk_server_socket_writeable::ssl_try_accept(), bailing.  Failure string was:",
                   NOTIFY_INFO);
  transport_failed("");
}
