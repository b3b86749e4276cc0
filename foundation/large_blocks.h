// Memory for stores that grow large and live long (the scrollback's text and its records).
//
// A block of half a huge page (VESK_LARGE_BLOCK_BYTES, 2 MB) or more is mapped on its own in
// whole huge pages, aligned to 2 MB and offered to the kernel for transparent huge pages:
// filling it then costs one page fault per 2 MB instead of one per 4 KB, which on a virtual
// machine is most of what a growing store costs. Smaller blocks come from malloc, so that a
// store that stays small stays small. Where the kernel offers no transparent huge pages at all,
// every block comes from malloc.
//
// Threads: any; the functions keep no state.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

constexpr size_t VESK_LARGE_BLOCK_BYTES = size_t(2) << 20;
// The smallest block that is mapped (in whole huge pages) rather than taken from malloc.
constexpr size_t VESK_LARGE_BLOCK_MAPPED = VESK_LARGE_BLOCK_BYTES / 2;

// 1 when blocks of VESK_LARGE_BLOCK_MAPPED bytes or more are mapped aligned for huge pages, 0
// when the kernel offers none and they come from malloc; fixed for the life of the process.
int vesk_large_blocks_mapped();
// Null when the memory cannot be had. bytes 0 counts as 1.
void *vesk_large_block_allocate(size_t bytes);
// Releases a block with the size it was asked for; null does nothing.
void vesk_large_block_release(void *block, size_t bytes);

// The same for standard containers: a vector that grows past 2 MB moves into huge pages.
template <class T>
struct vesk_large_block_allocator {
  using value_type = T;
  vesk_large_block_allocator() = default;
  template <class U>
  vesk_large_block_allocator(const vesk_large_block_allocator<U> &) {}
  T *allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void *p = vesk_large_block_allocate(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T *>(p);
  }
  void deallocate(T *p, size_t n) { vesk_large_block_release(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const vesk_large_block_allocator<U> &) const { return true; }
  template <class U>
  bool operator!=(const vesk_large_block_allocator<U> &) const { return false; }
};
