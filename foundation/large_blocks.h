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
// The block (of old_bytes, null for none) grown to new_bytes (not less than old_bytes), its
// contents kept; null when the memory cannot be had, and then the old block is untouched. A
// mapped block grows by moving its pages, never by copying them, so what it held is neither
// copied nor faulted in again.
void *vesk_large_block_grow(void *block, size_t old_bytes, size_t new_bytes);
