#include "foundation/large_blocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Where the kernel offers no huge pages, a mapping of its own only costs more faults than
// malloc, which reuses what was freed: then every block comes from malloc.
int read_huge_pages_offered() {
  FILE *f = fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
  if (!f) return 0;
  char line[128] = {};
  const int ok = fgets(line, sizeof line, f) != nullptr;
  fclose(f);
  return ok && !strstr(line, "[never]");
}

size_t mapped_size(size_t bytes) {
  return (bytes + VESK_LARGE_BLOCK_BYTES - 1) / VESK_LARGE_BLOCK_BYTES * VESK_LARGE_BLOCK_BYTES;
}

}  // namespace

int vesk_large_blocks_mapped() {
  static const int offered = read_huge_pages_offered();
  return offered;
}

namespace {

// size bytes (a whole number of huge pages) mapped on a 2 MB boundary, so that every 2 MB of it
// can be one huge page; null when they cannot be had.
void *map_aligned(size_t size) {
  if (size + VESK_LARGE_BLOCK_BYTES < size) return nullptr;
  // One huge page more than needed, then the unaligned ends given back.
  const size_t span = size + VESK_LARGE_BLOCK_BYTES;
  void *mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + VESK_LARGE_BLOCK_BYTES - 1) & ~(VESK_LARGE_BLOCK_BYTES - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const uintptr_t end = start + span;
  if (end > aligned + size) munmap(reinterpret_cast<void *>(aligned + size), end - (aligned + size));
  void *block = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
  // Only a request: without huge pages the block works the same, page by page.
  madvise(block, size, MADV_HUGEPAGE);
#endif
  return block;
}

int is_mapped(size_t bytes) { return bytes >= VESK_LARGE_BLOCK_MAPPED && vesk_large_blocks_mapped(); }

}  // namespace

void *vesk_large_block_allocate(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (!is_mapped(bytes)) return malloc(bytes);
  const size_t size = mapped_size(bytes);
  if (size < bytes) return nullptr;
  return map_aligned(size);
}

void *vesk_large_block_grow(void *block, size_t old_bytes, size_t new_bytes) {
  if (!block) return vesk_large_block_allocate(new_bytes);
  if (old_bytes == 0) old_bytes = 1;
  if (new_bytes < old_bytes) new_bytes = old_bytes;
  if (!is_mapped(new_bytes)) return realloc(block, new_bytes);
  const size_t size = mapped_size(new_bytes);
  if (size < new_bytes) return nullptr;
  if (!is_mapped(old_bytes)) {
    // From malloc into huge pages: the one copy, of less than a huge page.
    void *grown = map_aligned(size);
    if (!grown) return nullptr;
    memcpy(grown, block, old_bytes);
    free(block);
    return grown;
  }
  const size_t old_size = mapped_size(old_bytes);
  if (size == old_size) return block;
  // In place where the addresses after the block are free...
  void *grown = mremap(block, old_size, size, 0);
  if (grown != MAP_FAILED) {
#ifdef MADV_HUGEPAGE
    madvise(static_cast<char *>(block) + old_size, size - old_size, MADV_HUGEPAGE);
#endif
    return block;
  }
  // ...otherwise the old pages move to the start of a new aligned mapping: page tables move,
  // the bytes stay where they are in memory.
  void *target = map_aligned(size);
  if (!target) return nullptr;
  grown = mremap(block, old_size, old_size, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (grown == MAP_FAILED) {
    munmap(target, size);
    return nullptr;
  }
  return grown;
}

void vesk_large_block_release(void *block, size_t bytes) {
  if (!block) return;
  if (bytes == 0) bytes = 1;
  if (!is_mapped(bytes)) {
    free(block);
    return;
  }
  munmap(block, mapped_size(bytes));
}
