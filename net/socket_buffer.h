// Fixed-size pooled buffers in which a connection's output travels: the content layer takes one,
// fills it with up to SOCKET_BUFFER_MAX_DATA bytes and hands it to the socket's write step, which
// writes it in place (a partial write costs no copy) and returns it to the pool when done.
//
// The pool and all buffers belong to the main-loop thread; there is no lock. Buffers never go
// back to the system.
#pragma once

#include <cstdint>
#include <openssl/ssl.h>

#include "net/network_socket.h"

class vesk_data_queue;

// Bytes of one buffer, header included.
constexpr int SOCKET_BUFFER_SIZE = 32016;
// Most data bytes a filler stores; the byte at SOCKET_BUFFER_END_MARK is kept zero.
constexpr int SOCKET_BUFFER_MAX_DATA = 31996;
constexpr int SOCKET_BUFFER_END_MARK = 32000;
// The pool grows by this many bytes of buffers at a time (two buffers).
constexpr int SOCKET_BUFFER_POOL_CHUNK = 65536;

struct vesk_socket_buffer {
  vesk_socket_buffer *next;  // free list of the pool, or a chain of buffers
  int16_t length;            // data bytes filled
  int16_t written;           // data bytes already written to the connection
  char data[SOCKET_BUFFER_SIZE - 14];

  // A buffer from the pool, which grows when empty; never null. Its contents are stale: the
  // filler calls reset() (or fill_from_queue/append on a reset buffer).
  static vesk_socket_buffer *get();
  // Back to the pool.
  static void release(vesk_socket_buffer *buffer);
  // Every buffer of the chain back to the pool; *head becomes null. A null pointer is ignored.
  static void release_chain(vesk_socket_buffer **head);
  // Clears link, length, written count and the end mark.
  void reset();
  // Appends up to the free space; returns the number of bytes taken.
  int append(const void *bytes, int count);
  int free_space() const { return SOCKET_BUFFER_MAX_DATA - length; }
  // Moves up to the free space from the queue; 0 when the queue is empty.
  static int fill_from_queue(vesk_socket_buffer *buffer, vesk_data_queue *queue);
  // Writes the unwritten part once: 0 when the buffer is now completely written, 1 when part of it
  // (possibly nothing) remains for a later call, -1 when the connection failed. With a TLS object
  // a TLS write error is never a failure here: the buffer stays and is tried again.
  static int try_write(vesk_socket_buffer *buffer, SSL *ssl, vesk_network_socket *socket);
};

static_assert(sizeof(vesk_socket_buffer) == SOCKET_BUFFER_SIZE, "socket buffer layout");
