#include "foundation/byte_arena.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/large_blocks.h"
#include "foundation/library_notify.h"

namespace {

// Each block twice the size of the one before, from this size up to a whole huge page. Small,
// because many stores keep only a line or two (a chat channel nobody opens); a big one is a few
// doublings further on.
constexpr size_t kFirstBlockBytes = 512;

size_t next_block_size(size_t last) {
  const size_t doubled = last * 2;
  return doubled >= VESK_LARGE_BLOCK_MAPPED ? VESK_LARGE_BLOCK_BYTES : doubled;
}

}  // namespace

vesk_byte_arena::~vesk_byte_arena() { clear(); }

const char *vesk_byte_arena::store(const char *bytes, size_t length) {
  if (blocks.empty() || used + length > blocks.back().size) {
    const size_t grown = blocks.empty() ? kFirstBlockBytes : next_block_size(blocks.back().size);
    const size_t size = std::max(grown, length);
    char *data = static_cast<char *>(vesk_large_block_allocate(size));
    if (!data) {
      app_hook_library_notify("Error in vesk_byte_arena::store(), no memory for a block.  Failing and exiting.",
                              NOTIFY_HARDFAIL, NOTIFY_MODULE_VESK_BULK_ALLOCATE);
      exit(1);
    }
    blocks.push_back(block{data, size});
    used = 0;
  }
  char *dest = blocks.back().data + used;
  if (length) memcpy(dest, bytes, length);
  used += length;
  stored += static_cast<int64_t>(length);
  return dest;
}

void vesk_byte_arena::clear() {
  for (const block &b : blocks) vesk_large_block_release(b.data, b.size);
  blocks.clear();
  blocks.shrink_to_fit();
  used = 0;
  stored = 0;
}
