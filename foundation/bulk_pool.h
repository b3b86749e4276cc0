// Named pools of fixed-size records for objects made and dropped at a high rate. A pool hands
// out raw records from a free list and grows by whole chunks; memory never goes back to the
// system. The pool neither constructs nor destroys what is stored in a record. Chunks of 1 MB
// or more come from vesk_large_block_allocate (huge pages), smaller ones from vesk_bulk_malloc.
//
// A pool is not locked: it belongs to one thread, or to threads that take turns under a lock of
// their own (the main loop's and its keeper's, net/main_loop_lock.h). The totals that every pool
// adds to (vesk_bulk_allocate_totals) may be updated from any thread. Releasing a record twice,
// or one from another pool, corrupts the free list.
#pragma once

#include <cstddef>
#include <cstdint>

class vesk_bulk_pool {
 public:
  // type_name names the record type in messages and must outlive the pool (a literal).
  vesk_bulk_pool(const char *type_name, int record_size, int chunk_bytes);
  // Chunks are freed only when bulk_pool_free_at_exit is set.
  ~vesk_bulk_pool();
  vesk_bulk_pool(const vesk_bulk_pool &) = delete;
  vesk_bulk_pool &operator=(const vesk_bulk_pool &) = delete;

  // A record of at least record_size bytes, aligned to 8. Never null: when even a single
  // record cannot be had, the process reports a hardfail and exits with code 1.
  void *allocate() {
    if (!free_list_) grow();
    void *record = free_list_;
    free_list_ = *static_cast<void **>(record);
    return record;
  }
  // Last released, first taken.
  void release(void *record) {
    *static_cast<void **>(record) = free_list_;
    free_list_ = record;
  }
  // Adds one chunk of records to the free list.
  void grow();

 private:
  struct chunk_record {
    chunk_record *next;
    void *memory;
    size_t bytes;
    bool large;  // from vesk_large_block_allocate
  };
  void *free_list_ = nullptr;
  const char *type_name_;
  int chunk_bytes_;
  int record_size_;
  chunk_record *chunks_ = nullptr;
};

// Allocates one chunk of chunk_bytes / rounded record size records (at least one), linked in
// address order through their first word, and returns the first. The record size is rounded up
// to a multiple of 8 (below 1 counts as 8). Notes the allocation (info, module 108, deferred to
// the next main-loop pass); on failure reports (hardfail, module 108) and falls back to a single
// record; when that fails too, reports again and exits with code 1.
void *vesk_bulk_allocate(int record_size, const char *type_name, int chunk_bytes);
// Total bytes and chunks allocated so far; null outputs are skipped.
void vesk_bulk_allocate_totals(int64_t *bytes, int *chunks);
// Records per chunk and rounded record size for a pool's parameters.
int vesk_bulk_rounded_record_size(int record_size);
int vesk_bulk_records_per_chunk(int record_size, int chunk_bytes);

// 0: pools keep their chunks at exit.
extern int bulk_pool_free_at_exit;

// The allocator behind the pools and pointer arrays; tests replace it to provoke failures.
extern void *(*vesk_bulk_malloc)(size_t bytes);
