// vesk_data_queue: the byte FIFO between the network and the protocol layers. Bytes live in a
// chain of fixed blocks taken from one process-wide free list and given back as soon as they
// are read, so a queue in steady use allocates nothing.
//
// Invariants: only the head block can have been partly read; only the last block can take
// writes; every block before the last is full.
//
// A queue belongs to one thread; the free list is shared by all queues of all threads and
// guarded by data_queue_free_blocks_mutex.
#pragma once

#include <mutex>

#include "foundation/string_buffer.h"

// Data bytes of one block, and the size of the one allocation that holds a block.
constexpr int DATA_QUEUE_BLOCK_DATA = 4072;
constexpr int DATA_QUEUE_BLOCK_ALLOCATION = 4088;

struct private_socket_queue_buffer {
  int write_end;      // bytes written, 0..DATA_QUEUE_BLOCK_DATA
  int read_position;  // bytes read, 0..write_end
  private_socket_queue_buffer *next;
  unsigned char data[DATA_QUEUE_BLOCK_DATA];

  // A cleared block from the free list, or a new one; null when the heap has none.
  static private_socket_queue_buffer *get_buffer();
  // Back to the free list (blocks are never given back to the heap).
  static void release_buffer(private_socket_queue_buffer *block);
};
static_assert(sizeof(private_socket_queue_buffer) == DATA_QUEUE_BLOCK_ALLOCATION,
              "a block is one 4088-byte allocation");

extern private_socket_queue_buffer *data_queue_free_blocks;
extern std::mutex data_queue_free_blocks_mutex;

class vesk_data_queue {
 public:
  // maximum_blocks below 1: no limit on writing.
  explicit vesk_data_queue(int maximum_blocks = -1) : maximum_blocks_(maximum_blocks) {}
  // Gives every block back to the free list.
  ~vesk_data_queue();
  vesk_data_queue(const vesk_data_queue &) = delete;
  vesk_data_queue &operator=(const vesk_data_queue &) = delete;

  // Opens a new write block at the end of the chain. 0 when the maximum is reached (sets the
  // full flag) or the heap has no block (hardfail, module 101).
  int try_create_new_buffer();
  // 1 stored, 0 refused (the maximum, or no memory); a refusal by the maximum is not reported.
  int write_byte(unsigned char byte);
  // Number of bytes stored, in order, stopping at the first refusal.
  int write_bytes(const void *bytes, int length);
  // The bytes of text without its NUL; number stored.
  int write_string(const char *text);
  // Copies up to length unread bytes into destination; number copied. Finished blocks go back
  // to the free list at once.
  int read_block(void *destination, int length);
  // Unread bytes.
  int get_available() const;
  // Bytes that may still be written: -1 for a queue without a maximum (unbounded).
  int get_remaining_space() const;
  // 1 when nothing is left to read.
  int is_empty() const;
  // Gives every block back; the maximum stays.
  void clear();
  // Moves one line into buffer (the line feed is consumed, not stored); returns the bytes taken
  // before it. A full buffer stops early (sanity, module 101) and leaves the rest queued; data
  // without a line feed is taken as a partial line.
  int get_line(vesk_string_buffer &buffer);
  // Copies all unread bytes into buffer without consuming them. 1 when all were copied; 0 on a
  // zero byte or a full buffer (sanity, module 101).
  int copy_text_without_remove(vesk_string_buffer &buffer) const;

  int block_count() const { return block_count_; }
  int full() const { return full_; }
  int maximum_blocks() const { return maximum_blocks_; }

 private:
  // Unlinks the finished head block and gives it back.
  void release_head();

  private_socket_queue_buffer *head_ = nullptr;
  private_socket_queue_buffer *write_block_ = nullptr;
  private_socket_queue_buffer *tail_ = nullptr;
  int maximum_blocks_;
  int block_count_ = 0;
  int full_ = 0;
};
