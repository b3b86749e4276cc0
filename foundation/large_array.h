// A growing array of plain records for stores that only grow (the scrollback's lines and its
// record of runs). It lives in large blocks and grows with vesk_large_block_grow: once it is
// in huge pages, a doubling moves page tables rather than copying the records, so what it
// already holds is neither copied nor faulted in a second time. A standard vector's doubling
// touches every record again in fresh memory, which on a virtual machine costs about as much as
// the first time.
//
// Records must be trivially copyable (they are moved as bytes). Growth that cannot get its
// memory throws std::bad_alloc, as a standard vector does.
//
// Threads: as a standard vector (one writer, no reader meanwhile).
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "foundation/large_blocks.h"

template <class T>
class vesk_large_array {
  static_assert(std::is_trivially_copyable<T>::value, "records are moved as bytes");

 public:
  using value_type = T;
  using iterator = T *;
  using const_iterator = const T *;

  vesk_large_array() = default;
  ~vesk_large_array() { vesk_large_block_release(items, capacity * sizeof(T)); }
  vesk_large_array(const vesk_large_array &) = delete;
  vesk_large_array &operator=(const vesk_large_array &) = delete;

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  T &operator[](size_t index) { return items[index]; }
  const T &operator[](size_t index) const { return items[index]; }
  T &back() { return items[count - 1]; }
  const T &back() const { return items[count - 1]; }
  T *begin() { return items; }
  T *end() { return items + count; }
  const T *begin() const { return items; }
  const T *end() const { return items + count; }

  void push_back(const T &value) {
    if (count == capacity) grow(count + 1);
    items[count++] = value;
  }
  template <class... Args>
  T &emplace_back(Args &&...args) {
    if (count == capacity) grow(count + 1);
    T *slot = new (items + count) T{std::forward<Args>(args)...};
    count++;
    return *slot;
  }
  // New records are value-initialised.
  void resize(size_t n) {
    if (n > capacity) grow(n);
    for (size_t i = count; i < n; i++) new (items + i) T();
    count = n;
  }
  void clear() { count = 0; }
  // Gives the memory back when the array is empty (the only shrinking the stores do).
  void shrink_to_fit() {
    if (count != 0) return;
    vesk_large_block_release(items, capacity * sizeof(T));
    items = nullptr;
    capacity = 0;
  }

 private:
  void grow(size_t need) {
    if (need > static_cast<size_t>(-1) / 2 / sizeof(T)) throw std::bad_alloc();
    size_t want = capacity < 16 ? 16 : capacity * 2;
    if (want < need) want = need;
    void *grown = vesk_large_block_grow(items, capacity * sizeof(T), want * sizeof(T));
    if (!grown) throw std::bad_alloc();
    items = static_cast<T *>(grown);
    capacity = want;
  }

  T *items = nullptr;
  size_t count = 0;
  size_t capacity = 0;
};
