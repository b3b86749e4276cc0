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

void *vesk_large_block_allocate(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes < VESK_LARGE_BLOCK_MAPPED || !vesk_large_blocks_mapped()) return malloc(bytes);
  const size_t size = mapped_size(bytes);
  if (size < bytes || size + VESK_LARGE_BLOCK_BYTES < size) return nullptr;
  // One huge page more than needed, then the unaligned ends given back: what stays starts on a
  // 2 MB boundary, so every 2 MB of it can be one huge page.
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

void vesk_large_block_release(void *block, size_t bytes) {
  if (!block) return;
  if (bytes == 0) bytes = 1;
  if (bytes < VESK_LARGE_BLOCK_MAPPED || !vesk_large_blocks_mapped()) {
    free(block);
    return;
  }
  munmap(block, mapped_size(bytes));
}
