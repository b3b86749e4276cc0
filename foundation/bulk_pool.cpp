/*
 * Supplies memory for fixed-size records in chunks, threading the free records into a list through
 * their own first word. When a pool's list is empty, grow() picks an allocator by chunk size, gets
 * a linked chunk and enters it in the pool's chunk list, which the destructor walks if chunks are
 * to be freed. Failure to get a whole chunk falls back to one record, then to ending the process.
 * The totals are shared by the pools and only rise.
 */
#include "foundation/bulk_pool.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "foundation/large_blocks.h"
#include "foundation/library_notify.h"

int bulk_pool_free_at_exit = 0;
// The destructor passes this memory to free(), so a replacement must return blocks that free()
// accepts, or null to signal failure.
void *(*vesk_bulk_malloc)(size_t bytes) = malloc;

namespace {

constexpr int RECORD_ALIGNMENT = 8;
constexpr int MESSAGE_BUFFER = 1000;

// Shared by every pool, and pools live on several threads (the main loop's, the keeper's, the
// updater's).
std::atomic<int64_t> total_bytes{0};
std::atomic<int> total_chunks{0};

// Three records of 16 bytes link as 0 to 16, 16 to 32, 32 to null. The link may be overwritten
// while a record is in use; release() writes it anew.
void *link_records(char *memory, int count, int size) {
  for (int i = 0; i < count; i++)
    *reinterpret_cast<void **>(memory + static_cast<size_t>(i) * size) =
        i + 1 < count ? memory + static_cast<size_t>(i + 1) * size : nullptr;
  return memory;
}

}  // namespace

int vesk_bulk_rounded_record_size(int record_size) {
  if (record_size < 1) return RECORD_ALIGNMENT;
  // Rounds up so that the records after the first stay aligned too: 20 becomes 24.
  return (record_size + RECORD_ALIGNMENT - 1) / RECORD_ALIGNMENT * RECORD_ALIGNMENT;
}

int vesk_bulk_records_per_chunk(int record_size, int chunk_bytes) {
  // Whole records only: 100 bytes hold four of 24. A record larger than the chunk still gets one,
  // so the chunk then exceeds chunk_bytes.
  int n = chunk_bytes / vesk_bulk_rounded_record_size(record_size);
  return n < 1 ? 1 : n;
}

namespace {

// vesk_bulk_allocate with the allocator given; *allocated gets the bytes it took.
void *allocate_chunk(int record_size, const char *type_name, int chunk_bytes,
                     void *(*allocate)(size_t), size_t *allocated) {
  const int size = vesk_bulk_rounded_record_size(record_size);
  const int n = vesk_bulk_records_per_chunk(record_size, chunk_bytes);
  const int64_t bytes = static_cast<int64_t>(n) * size;
  char message[MESSAGE_BUFFER];
  snprintf(message, sizeof message, "Allocating %6d objects of size %6d (%9lld bytes), type '%s'", n, size,
           static_cast<long long>(bytes), type_name);
  app_hook_library_notify(message, NOTIFY_INFO, NOTIFY_MODULE_VESK_BULK_ALLOCATE);

  char *memory = static_cast<char *>(allocate(static_cast<size_t>(bytes)));
  if (memory) {
    total_bytes += bytes;
    total_chunks++;
    *allocated = static_cast<size_t>(bytes);
    return link_records(memory, n, size);
  }
  snprintf(message, sizeof message,
           "Error in vesk_bulk_allocate(), malloc failed for %6d objects of size %6d (%9lld bytes), type '%s'.  "
           "Trying single object.",
           n, size, static_cast<long long>(bytes), type_name);
  app_hook_library_notify(message, NOTIFY_HARDFAIL, NOTIFY_MODULE_VESK_BULK_ALLOCATE);
  // Just this request shrinks; the next grow() tries a full chunk again.
  memory = static_cast<char *>(allocate(static_cast<size_t>(size)));
  if (!memory) {
    snprintf(message, sizeof message,
             "Error in vesk_bulk_allocate(), malloc failed for %6d objects of size %6d (%9d bytes), type '%s'.  "
             "Failing and exiting.",
             1, size, size, type_name);
    app_hook_library_notify(message, NOTIFY_HARDFAIL, NOTIFY_MODULE_VESK_BULK_ALLOCATE);
    // vesk_bulk_pool::allocate() reads the link in the new record without testing for null, so
    // this path must not return.
    exit(1);
  }
  total_bytes += size;
  total_chunks++;
  *allocated = static_cast<size_t>(size);
  return link_records(memory, 1, size);
}

}  // namespace

void *vesk_bulk_allocate(int record_size, const char *type_name, int chunk_bytes) {
  size_t allocated = 0;
  return allocate_chunk(record_size, type_name, chunk_bytes, vesk_bulk_malloc, &allocated);
}

void vesk_bulk_allocate_totals(int64_t *bytes, int *chunks) {
  if (bytes) *bytes = total_bytes.load();
  if (chunks) *chunks = total_chunks.load();
}

vesk_bulk_pool::vesk_bulk_pool(const char *type_name, int record_size, int chunk_bytes)
    : type_name_(type_name), chunk_bytes_(chunk_bytes), record_size_(record_size) {}

vesk_bulk_pool::~vesk_bulk_pool() {
  free_list_ = nullptr;
  type_name_ = nullptr;
  // When chunks are kept, records still in use stay valid after the pool is gone.
  if (!bulk_pool_free_at_exit) return;
  while (chunks_) {
    chunk_record *c = chunks_;
    chunks_ = c->next;
    // A chunk must go back to the allocator it came from, with the size really taken, which after
    // a fallback is a single record's.
    if (c->large)
      vesk_large_block_release(c->memory, c->bytes);
    else
      free(c->memory);
    free(c);
  }
}

void vesk_bulk_pool::grow() {
  // Linking the records touches every page of a chunk at once: a chunk of half a huge page or
  // more is mapped as huge pages, one fault for each instead of one for each 4 KB.
  const size_t chunk = static_cast<size_t>(vesk_bulk_records_per_chunk(record_size_, chunk_bytes_)) *
                       vesk_bulk_rounded_record_size(record_size_);
  const bool large = chunk >= VESK_LARGE_BLOCK_MAPPED;
  size_t allocated = 0;
  void *memory = allocate_chunk(record_size_, type_name_, chunk_bytes_,
                                large ? vesk_large_block_allocate : vesk_bulk_malloc, &allocated);
  chunk_record *c = static_cast<chunk_record *>(vesk_bulk_malloc(sizeof(chunk_record)));
  if (!c) {
    app_hook_library_notify("Error in vesk_bulk_pool::grow(), malloc failed for the chunk record.  Failing and exiting.",
                            NOTIFY_HARDFAIL, NOTIFY_MODULE_VESK_BULK_ALLOCATE);
    exit(1);
  }
  c->next = chunks_;
  c->memory = memory;
  c->bytes = allocated;
  c->large = large;
  chunks_ = c;
  // Replaces the list instead of joining it, so the pool must have run out first, as it has when
  // allocate() calls.
  free_list_ = memory;
}
