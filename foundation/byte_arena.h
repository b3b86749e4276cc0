// An append-only store of byte strings: each copy stays where it was put until the arena is
// cleared or destroyed, so records may point into it. The blocks grow from small ones to large
// ones (vesk_large_block_allocate), so a store that stays small costs little and a big one
// fills huge pages.
//
// Threads: one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class vesk_byte_arena {
 public:
  vesk_byte_arena() = default;
  ~vesk_byte_arena();
  vesk_byte_arena(const vesk_byte_arena &) = delete;
  vesk_byte_arena &operator=(const vesk_byte_arena &) = delete;

  // A copy of length bytes (not terminated); where it lies. When no memory can be had the
  // process reports a hardfail and exits with code 1, as the bulk pools do.
  const char *store(const char *bytes, size_t length);
  // Drops every copy and gives the blocks back.
  void clear();
  // Bytes stored so far.
  int64_t bytes_stored() const { return stored; }

 private:
  struct block {
    char *data;
    size_t size;
  };
  std::vector<block> blocks;
  size_t used = 0;  // of the last block
  int64_t stored = 0;
};
