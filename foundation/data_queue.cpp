/*
 * Passes bytes through a singly linked chain of fixed-size blocks: writes fill the last block and
 * open another on demand, reads drain the head and recycle it once it is both full and used up. A
 * last block that is only partly filled stays linked after its data has been read, so later writes
 * continue in it; a head whose two positions are equal therefore means an empty queue. Only the
 * shared free list is locked, while the pointers and counters of a queue are touched without a
 * lock.
 */
#include "foundation/data_queue.h"

#include <cstdlib>
#include <cstring>

#include "foundation/library_notify.h"

private_socket_queue_buffer *data_queue_free_blocks = nullptr;
std::mutex data_queue_free_blocks_mutex;

namespace {

void report(const char *text) { app_hook_library_notify(text, NOTIFY_SANITY, NOTIFY_MODULE_VESK_SOCKET); }

}  // namespace

// Pops the free list under the lock but calls malloc after the lock is gone, so a slow heap call
// does not hold up other threads. A recycled block still contains old bytes; resetting the
// positions is enough because readers stop at write_end.
private_socket_queue_buffer *private_socket_queue_buffer::get_buffer() {
  private_socket_queue_buffer *block = nullptr;
  {
    std::lock_guard<std::mutex> lock(data_queue_free_blocks_mutex);
    if (data_queue_free_blocks) {
      block = data_queue_free_blocks;
      data_queue_free_blocks = block->next;
    }
  }
  if (!block) block = static_cast<private_socket_queue_buffer *>(malloc(DATA_QUEUE_BLOCK_ALLOCATION));
  if (!block) return nullptr;
  block->write_end = 0;
  block->read_position = 0;
  block->next = nullptr;
  block->data[0] = 0;
  return block;
}

void private_socket_queue_buffer::release_buffer(private_socket_queue_buffer *block) {
  std::lock_guard<std::mutex> lock(data_queue_free_blocks_mutex);
  block->next = data_queue_free_blocks;
  data_queue_free_blocks = block;
}

vesk_data_queue::~vesk_data_queue() { clear(); }

void vesk_data_queue::clear() {
  while (head_) {
    // The link has to be read first: release_buffer overwrites next with the free list's head.
    private_socket_queue_buffer *next = head_->next;
    private_socket_queue_buffer::release_buffer(head_);
    head_ = next;
  }
  tail_ = write_block_ = nullptr;
  block_count_ = 0;
  full_ = 0;
}

int vesk_data_queue::try_create_new_buffer() {
  // The limit counts linked blocks, not unread bytes. With a maximum of 2 and two blocks linked, a
  // new block is refused even if the head is almost read out; release_head makes the room.
  if (maximum_blocks_ >= 1 && block_count_ >= maximum_blocks_) {
    full_ = 1;
    return 0;
  }
  private_socket_queue_buffer *block = private_socket_queue_buffer::get_buffer();
  if (!block) {
    // A failed allocation leaves full_ as it was, so the flag tells a reached maximum apart from a
    // lack of memory.
    app_hook_library_notify(
        "Error in vesk_data_queue::try_create_new_buffer(), memory allocation fail in "
        "private_socket_queue_buffer::get_buffer().",
        NOTIFY_HARDFAIL, NOTIFY_MODULE_VESK_SOCKET);
    return 0;
  }
  full_ = 0;
  if (tail_)
    tail_->next = block;
  else
    head_ = block;
  tail_ = block;
  write_block_ = block;
  block_count_++;
  return 1;
}

int vesk_data_queue::write_byte(unsigned char byte) { return write_bytes(&byte, 1); }

int vesk_data_queue::write_bytes(const void *bytes, int length) {
  if (!bytes || length <= 0) return 0;
  const unsigned char *source = static_cast<const unsigned char *>(bytes);
  int stored = 0;
  while (stored < length) {
    // write_block_ is null for a new queue and also after a block has filled up, so a block is
    // opened only when a byte is waiting for it. Writing 5000 bytes to a new queue puts 4072 in
    // the first block and 928 in a second; with a maximum of 1 the loop ends here and 4072 is
    // returned.
    if (!write_block_ && !try_create_new_buffer()) break;
    private_socket_queue_buffer *block = write_block_;
    int run = DATA_QUEUE_BLOCK_DATA - block->write_end;
    if (run > length - stored) run = length - stored;
    memcpy(block->data + block->write_end, source + stored, static_cast<size_t>(run));
    block->write_end += run;
    stored += run;
    if (block->write_end >= DATA_QUEUE_BLOCK_DATA) write_block_ = nullptr;
  }
  return stored;
}

int vesk_data_queue::write_string(const char *text) {
  if (!text) return 0;
  return write_bytes(text, static_cast<int>(strlen(text)));
}

// Needs a non-null head_. Both tail_ and write_block_ may point at the block being given away, so
// they are cleared before another queue can take it from the free list. One block fewer also means
// the maximum no longer blocks writing.
void vesk_data_queue::release_head() {
  private_socket_queue_buffer *block = head_;
  head_ = block->next;
  if (!head_) tail_ = nullptr;
  if (write_block_ == block) write_block_ = nullptr;
  private_socket_queue_buffer::release_buffer(block);
  block_count_--;
  full_ = 0;
}

int vesk_data_queue::read_block(void *destination, int length) {
  if (!head_ || !destination || length <= 0) return 0;
  // Full blocks are released the moment they are used up, so a drained head is legal only as the
  // last block.
  if (head_->read_position == head_->write_end) {
    if (head_->next) report("Warning in vesk_data_queue::read_block(), top buffer empty in list of other buffers.");
    return 0;
  }
  unsigned char *out = static_cast<unsigned char *>(destination);
  int copied = 0;
  while (copied < length) {
    private_socket_queue_buffer *block = head_;
    int run = block->write_end - block->read_position;
    if (run > length - copied) run = length - copied;
    memcpy(out + copied, block->data + block->read_position, static_cast<size_t>(run));
    block->read_position += run;
    copied += run;
    // Bytes left in the block mean that the request was met inside it.
    if (block->read_position < block->write_end) break;
    if (block->write_end < DATA_QUEUE_BLOCK_DATA) {
      // The partly written last block: the data is exhausted, the block stays for writing.
      if (block->next) report("Warning in vesk_data_queue::read_block(), more buffers in list than expected.");
      break;
    }
    // The block was full and is now read out. With 5000 bytes queued, a read of 4100 takes 4072
    // here, releases the block and takes 28 from the next, leaving 900.
    release_head();
    if (!head_) break;
  }
  return copied;
}

int vesk_data_queue::get_available() const {
  if (!head_) return 0;
  if (head_->read_position == head_->write_end && head_->next) {
    report("Warning in vesk_data_queue::get_available(), top buffer empty in list of other buffers.");
    return 0;
  }
  int total = 0;
  for (const private_socket_queue_buffer *b = head_; b; b = b->next) total += b->write_end - b->read_position;
  return total;
}

int vesk_data_queue::get_remaining_space() const {
  if (maximum_blocks_ < 1) return -1;
  // Widened before multiplying, since a large maximum such as 600000 blocks exceeds the int range;
  // the result is capped at the largest int.
  long long space = static_cast<long long>(maximum_blocks_) * DATA_QUEUE_BLOCK_DATA;
  // Subtracts bytes written, not bytes unread, because the read part of a block cannot be reused
  // until the block is released. With a maximum of 2 (8144 bytes), writing 5000 and then reading
  // 100 leaves 3144.
  for (const private_socket_queue_buffer *b = head_; b; b = b->next) space -= b->write_end;
  if (space < 0) {
    report("Warning in vesk_data_queue::get_remaining_space(), negative available space?");
    return 0;
  }
  return space > 0x7fffffff ? 0x7fffffff : static_cast<int>(space);
}

int vesk_data_queue::is_empty() const {
  return !head_ || (!head_->next && head_->read_position == head_->write_end);
}

// Returns 0 both for an empty line and when nothing is queued; buffer is cleared only in the first
// case.
int vesk_data_queue::get_line(vesk_string_buffer &buffer) {
  if (!head_) return 0;
  if (head_->read_position == head_->write_end) {
    if (head_->next) report("Warning in vesk_data_queue::get_line(), top buffer empty in list of other buffers.");
    return 0;
  }
  buffer.clear();
  int count = 0;
  while (head_) {
    private_socket_queue_buffer *block = head_;
    while (block->read_position < block->write_end) {
      unsigned char c = block->data[block->read_position++];
      int at_end = block->read_position == block->write_end;
      if (c == '\n') {
        // A line feed can be the last byte of a full block. Releasing the block here keeps a
        // drained head from staying in front of others, which the next call would report and
        // answer with 0.
        if (at_end && block->write_end >= DATA_QUEUE_BLOCK_DATA) release_head();
        return count;
      }
      buffer.append_char(static_cast<char>(c));
      count++;
      if (buffer.length() >= buffer.capacity()) {
        if (at_end && block->write_end >= DATA_QUEUE_BLOCK_DATA) release_head();
        report("Warning in vesk_data_queue::get_line(), dest buffer full.");
        return count;
      }
    }
    if (block->write_end < DATA_QUEUE_BLOCK_DATA) {
      if (block->next) report("Warning in vesk_data_queue::get_line(), more buffers in list than expected.");
      return count;
    }
    release_head();
  }
  return count;
}

int vesk_data_queue::copy_text_without_remove(vesk_string_buffer &buffer) const {
  if (!head_) return 1;
  if (head_->read_position == head_->write_end) {
    if (head_->next)
      report("Warning in vesk_data_queue::copy_text_without_remove(), top buffer empty in list of other buffers.");
    return 0;
  }
  buffer.clear();
  for (const private_socket_queue_buffer *b = head_; b; b = b->next) {
    // Walks with its own index, so read_position is untouched and the same bytes can still be read
    // later.
    for (int i = b->read_position; i < b->write_end; i++) {
      if (!b->data[i]) {
        report("Warning in vesk_data_queue::copy_text_without_remove(), bailing on data zero.");
        return 0;
      }
      buffer.append_char(static_cast<char>(b->data[i]));
      // Tested after the append, so text that exactly fills the buffer also returns 0.
      if (buffer.length() >= buffer.capacity()) {
        report("Warning in vesk_data_queue::copy_text_without_remove(), dest buffer full.");
        return 0;
      }
    }
  }
  return 1;
}
