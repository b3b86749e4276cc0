/*
 * Carries outgoing bytes through fixed-size buffers taken from one static pool. Each buffer has
 * two cursors: append and fill_from_queue move length forward, and try_write sends what lies
 * between written and length. A buffer from get() must be reset before filling, since both fill
 * methods add at length. When try_write returns 1 the same buffer is passed in again later;
 * release or release_chain returns it once its owner is finished.
 */
#include "net/socket_buffer.h"

#include <cstdio>
#include <cstring>
#include <openssl/err.h>

#include "foundation/bulk_pool.h"
#include "foundation/data_queue.h"
#include "foundation/library_notify.h"
#include "net/net_errors.h"

namespace {

// Interrupted plain writes are retried this many times in one call.
constexpr int WRITE_ATTEMPTS = 5;

vesk_bulk_pool &buffer_pool() {
  static vesk_bulk_pool pool("vesk_socket_buffer", SOCKET_BUFFER_SIZE, SOCKET_BUFFER_POOL_CHUNK);
  return pool;
}

void notify_server_socket(const char *text, int level) {
  app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_SERVER_SOCKET);
}

}  // namespace

vesk_socket_buffer *vesk_socket_buffer::get() { return static_cast<vesk_socket_buffer *>(buffer_pool().allocate()); }

void vesk_socket_buffer::release(vesk_socket_buffer *buffer) { buffer_pool().release(buffer); }

void vesk_socket_buffer::release_chain(vesk_socket_buffer **head) {
  if (!head) return;
  while (*head) {
    // The link is read before the release, because the pool uses the same next field for its free
    // list.
    vesk_socket_buffer *buffer = *head;
    *head = buffer->next;
    release(buffer);
  }
}

void vesk_socket_buffer::reset() {
  next = nullptr;
  length = 0;
  written = 0;
  data[SOCKET_BUFFER_END_MARK] = 0;
}

int vesk_socket_buffer::append(const void *bytes, int count) {
  // With length 31990 there is room for 6, so a count of 10 stores 6 and returns 6; the caller
  // keeps the rest. This also holds length at 31996 or below, which fits int16_t.
  if (count > free_space()) count = free_space();
  if (count <= 0) return 0;
  std::memcpy(data + length, bytes, static_cast<size_t>(count));
  length = static_cast<int16_t>(length + count);
  return count;
}

int vesk_socket_buffer::fill_from_queue(vesk_socket_buffer *buffer, vesk_data_queue *queue) {
  if (queue->is_empty()) return 0;
  int got = queue->read_block(buffer->data + buffer->length, buffer->free_space());
  buffer->length = static_cast<int16_t>(buffer->length + got);
  return got;
}

int vesk_socket_buffer::try_write(vesk_socket_buffer *buffer, SSL *ssl, vesk_network_socket *socket) {
  for (int attempts = WRITE_ATTEMPTS; attempts > 0; attempts--) {
    int remaining = buffer->length - buffer->written;
    if (remaining == 0) {
      char text[128];
      std::snprintf(text, sizeof text, "Error in vesk_socket_buffer::try_write(), data size was zero?  xlen was %d.",
                    buffer->length);
      notify_server_socket(text, NOTIFY_SOFTFAIL);
      return 0;
    }
    const char *from = buffer->data + buffer->written;
    if (ssl) {
      ERR_clear_error();
      int put = SSL_write(ssl, from, remaining);
      // A negative result counts as nothing written, so written stays put and 1 is returned for
      // another try from the same byte.
      if (put < 0) put = 0;
      if (put == remaining) return 0;
      buffer->written = static_cast<int16_t>(buffer->written + put);
      return 1;
    }
    int put = socket->write(from, remaining);
    if (put == remaining) return 0;
    if (put >= 0) {
      buffer->written = static_cast<int16_t>(buffer->written + put);
      return 1;
    }
    // Only an interruption repeats the loop; the fifth one in a row falls out of it and gives -1.
    if (put == VESK_NET_INTERRUPTED) continue;
    if (put == VESK_NET_WOULD_BLOCK) return 1;
    if (put != VESK_NET_TIMEOUT && put != VESK_NET_HOST_UNREACHABLE && put != VESK_NET_CONNECTION_RESET &&
        put != VESK_NET_BROKEN_PIPE) {
      char text[128];
      std::snprintf(text, sizeof text,
                    "Error in vesk_socket_buffer::try_write(), write failed with vesk_network_socket error code %d.",
                    put);
      notify_server_socket(text, NOTIFY_PWARN);
    }
    return -1;
  }
  return -1;
}
