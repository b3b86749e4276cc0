#include "toolkit/region_parts.h"

void vesk_region_parts::reset(size_t bytes) {
  size = bytes;
  parts.clear();
  head = 0;
}

size_t vesk_region_parts::in_use_end() const {
  if (parts.empty()) return 0;
  return parts.front().begin < head ? head : size;
}

void vesk_region_parts::server_past(unsigned long processed) {
  while (!parts.empty() && vesk_request_done(parts.front().serial, processed)) parts.pop_front();
  if (parts.empty()) head = 0;
}

void vesk_region_parts::begin_paint(size_t first_band) {
  // Only when the parts in use do not run round the end already: then all before the oldest
  // is free.
  if (!parts.empty() && parts.front().begin < head && first_band <= parts.front().begin) head = 0;
}

long vesk_region_parts::free_part(size_t bytes) const {
  if (bytes > size) return -1;
  if (parts.empty()) return 0;
  const size_t oldest = parts.front().begin;
  if (oldest > head) return head + bytes <= oldest ? static_cast<long>(head) : -1;
  if (oldest == head) return -1;  // the parts in use go all the way round
  if (head + bytes <= size) return static_cast<long>(head);
  return bytes <= oldest ? 0 : -1;
}

void vesk_region_parts::take(size_t offset, size_t bytes, unsigned long serial) {
  parts.push_back(part{offset, serial});
  head = offset + bytes;
}
