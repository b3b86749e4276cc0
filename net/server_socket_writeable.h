// The socket of one TCP connection, optionally with TLS, driven by the passes of the socket world:
// a non-blocking IPv4 connect with a 10-second deadline, the TLS handshake (client side, or server
// side after an accept), raw reads, the write path over pooled socket buffers, and two ways of
// closing: an orderly delayed close that lets queued output drain and then sends close_notify,
// and a transport-failed close that ends the connection at the next read pass.
//
// The content of the connection belongs to a derived class (the RPC socket) through the virtual
// operations below. Only the main-loop thread touches a socket.
//
// Guarantees kept beyond the plain protocol:
// - A socket made TLS-capable never talks in clear: when its TLS object cannot be made the
//   connection fails with "no ssl context?".
// - Output is sent only once the connection is up (after the handshake), never on a half-made
//   connection; a delayed close before that simply closes.
// - A socket that is already closing is not closed a second time: a later failure only brings
//   its close time forward to now.
// - A TLS socket reads ahead: one read of the descriptor takes up to TLS_READ_AHEAD_BYTES, and
//   read_fd_records takes every whole record that read brought in the same pass. Reading one
//   record a pass (as SSL_read alone does) left a server that sends more than about 45 small
//   packets a second further behind every second, until its keepalive went unanswered and it
//   dropped the session.
#pragma once

#include <cstdint>
#include <string>

#include "net/server_socket.h"
#include "net/socket_buffer.h"

// Seconds a pending TCP connect may take.
constexpr int CONNECT_TIMEOUT_SECONDS = 10;
// Seconds a delayed close may spend draining its output.
constexpr int DELAYED_CLOSE_SECONDS = 10;
// Most bytes a TLS socket takes from its descriptor in one read: the records of a few passes of a
// busy server, not one record at a time.
constexpr int TLS_READ_AHEAD_BYTES = 65536;
// The receive buffer asked for a connection this side starts. A pass takes up to a read ahead
// from the descriptor; the system's own sizing starts the buffer at about two of them and grows it
// only when it sees the reader take more than that between two round trips, which a reader
// taking one read a 20 ms tick does or does not by the timing of its first reads. Left small, a
// server sending faster than the client reads refills it only every other pass: each pass took
// 64 KB and then 42 KB, and a flood cost a fifth more passes, frames and CPU per line than the
// same flood with the buffer grown. Four read aheads keep a pass's worth waiting at every pass.
constexpr int RECEIVE_BUFFER_BYTES = 4 * TLS_READ_AHEAD_BYTES;

enum vesk_writeable_state {
  WRITEABLE_NOT_CONNECTED = 0,
  WRITEABLE_ATTEMPTING_CONNECTION = 1,
  WRITEABLE_SSL_CONNECTING = 3,
  WRITEABLE_SSL_ACCEPTING = 4,
  WRITEABLE_CONNECTED = 9,
};

// Totals of all connection sockets of the process.
extern int64_t writeable_total_buffers_written;
extern int64_t writeable_total_bytes_written;

class vesk_server_socket_writeable : public vesk_server_socket {
 public:
  // Joins the world as a connection-level socket; with the TLS-capable flag it makes its TLS
  // object at once (and, should that fail, refuses to connect rather than connect in clear).
  vesk_server_socket_writeable(int port, int ssl_capable);
  ~vesk_server_socket_writeable() override;

  void read_fd() override;

  // ---- operations of the content layer (derived class) ----
  // Called by the input pass in every state but "attempting connection".
  virtual void process_input() = 0;
  // Once per second.
  virtual void per_second_update() = 0;
  // Send a text (the RPC socket refuses it).
  virtual int write(const char *text) = 0;
  // The close operations; derived classes call these base implementations. The reason is never
  // null; a failure that has no words of its own gives the empty text. Each is called at most
  // once per close: a close asked for from inside one is dropped, and a failure of a socket that
  // is already closing only brings its close time forward.
  virtual void do_delayed_close(const char *reason) = 0;
  virtual void do_transport_failed_close(const char *reason) = 0;
  virtual void report_connection_accepted();
  virtual void start_connection_success();
  virtual void start_connection_failed(const char *reason);
  // Round-trip figures in ms; each pointer may be null. 1 when valid. Base: all 0, result 0.
  virtual int get_latency_stats(int *own_rtt, int *own_smoothed, int *peer_rtt, int *peer_smoothed);
  // A pending failure of the content layer, or null.
  virtual const char *get_fail_reason() = 0;
  // The next filled buffer to send (ownership passes to the socket), or null.
  virtual vesk_socket_buffer *get_next_outgoing_frame() = 0;
  // Read in the connected state, through read_fd_raw.
  virtual void read_fd_connected() = 0;
  // The write step, called by the write pass when the descriptor is writable.
  virtual void write_fd();
  // 1 while the content layer may have bytes for write_fd to send or a failure for it to tell
  // (get_fail_reason); 0 only when write_fd would find neither. Changes nothing. Base: 1.
  virtual int output_pending();
  // Called by the keeper, on its own thread, while the main loop is held up (server_main.h):
  // whatever keeps the connection alive meanwhile, without telling anyone anything (no status,
  // no close: a failure met is held for the next input pass). Base: nothing.
  virtual void keep_alive_while_held();

  // ---- operations for anyone holding the socket ----
  int make_ssl_capable();
  int remove_ssl_capable();
  // Starts a connect to a dotted-quad address: 1 under way or done, 0 failed.
  int start_connection(const char *address, int port);
  void check_connection();
  void close_delayed(const char *reason);
  void transport_failed(const char *reason);
  // One raw read: the bytes read (> 0), or 0 when nothing was read (the transport may then have
  // been failed).
  int read_fd_raw(char *buffer, int size);
  // The read of one pass: reads the descriptor at most once and takes every whole TLS record that
  // read brought, after those the TLS layer still held, up to size bytes; without TLS, one raw
  // read. Returns the bytes taken, or 0 when there were none (the transport may then have been
  // failed). What is left over (records beyond size, the start of a record still arriving) stays
  // in the TLS layer; the read pass comes back to a socket whose TLS layer holds bytes. A close
  // or error met after some bytes were taken is held until the input pass has handed those
  // bytes on (raise_held_failure): what the peer sent before it is neither lost nor shown after
  // it.
  int read_fd_records(char *buffer, int size);
  // read_fd_records for the keeper: every failure is held for raise_held_failure, also one met
  // before any byte was taken.
  int read_fd_records_held(char *buffer, int size);
  // Writes what is queued as far as the descriptor takes it: 0 all of it, 1 the descriptor took no
  // more (the rest stays queued), -1 a write failed (the buffer is dropped; nothing is told).
  int write_queued();
  // The write step for the keeper: what is queued goes out as far as the descriptor takes it; a
  // failure is held for raise_held_failure. Only on an established connection that is not
  // closing.
  void write_fd_held();
  // 1 while a failure waits for raise_held_failure.
  int holds_failure() const { return has_held_failure ? 1 : 0; }
  // Fails the transport with a failure that read_fd_records held back, if any. The input pass
  // calls it after process_input.
  void raise_held_failure();
  void requeue_outgoing_frame(vesk_socket_buffer *buffer);
  vesk_socket_buffer *next_outgoing_frame();
  // Reports the text (when given) and the oldest TLS library error, module vesk_ssl.
  void report_ssl_error(int code, const char *text, int level);
  const char *state_name() const;
  int get_state() const { return state; }
  // 1 once the connection has been established (handshake done).
  int is_established() const { return established; }

  // 1 while write_fd has anything to do: the connect, the handshake, a close or a partly written
  // buffer under way, or output_pending. The write pass leaves a socket for which it is 0 out of
  // its select (an established connection with nothing to send, every pass of an idle session).
  int write_step_due();

  // Server role: after vesk_server_socket::accept_connection.
  void accept_fd_completed();
  void ssl_try_accept();

  int read_count = 0;
  int read_bytes = 0;
  // Reads of the descriptor that the TLS layer has made (one a pass at most while connected).
  int descriptor_reads = 0;
  int write_count = 0;
  int write_bytes = 0;

 protected:
  void start_ssl_connect();
  void ssl_try_connect();
  void connection_established();
  void mark_outqueue_empty();
  // Puts the read-ahead buffer between the TLS object and its descriptor, and the gate below on
  // the descriptor.
  void set_up_tls_reads();
  // Called before and after every operation on the descriptor's BIO: lets a read through while
  // the allowance of read_fd_records lasts, and answers a read beyond it "try again" (the TLS
  // layer then stops at the records it holds).
  static long tls_read_gate(BIO *bio, int operation, const char *, size_t, int, long, int result, size_t *);
  // Fails the transport; or, once read_fd_records has taken bytes in this read, keeps the
  // failure for raise_held_failure (the first one only).
  void fail_read(const char *reason);

  int state = WRITEABLE_NOT_CONNECTED;
  int close_guard = 0;
  vesk_socket_buffer *requeued_buffer = nullptr;
  // The socket was asked to use TLS; it then never connects without a TLS object.
  int ssl_wanted = 0;
  int established = 0;
  // Reads of the descriptor the TLS layer may still make in this read; -1: no limit.
  int descriptor_reads_left = -1;
  // While set, fail_read holds its failure instead of failing the transport; hold_every_failure
  // has read_fd_records hold one also before any byte was taken.
  int holding_failures = 0;
  int hold_every_failure = 0;
  bool has_held_failure = false;
  std::string held_failure;
};
