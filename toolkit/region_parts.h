// Which parts of the region shared with the X server a paint's bands may write: the parts the
// server may still read are known by the serials of the requests that read them, and are taken
// and given back in the order the requests go. A part is free once the connection has read
// something the server sent after it processed the part's request.
//
// The parts in use always lie in one stretch that may run round the region's end to its start.
// A paint starts again at the region's start whenever the server is past every part before the
// first part still in use, rather than after the last band put: so a small window's paints, the
// server a paint or two behind them, keep to the region's first few MB (and only those pages are
// ever written) instead of walking round all of a large screen's region.
//
// No X here: the painter tells it what the connection has learnt. Threads: GUI thread only.
#pragma once

#include <cstddef>
#include <deque>

// Whether the request with this serial has been processed, by the serial of the last request the
// connection has seen processed (serials wrap).
inline bool vesk_request_done(unsigned long serial, unsigned long processed) {
  return static_cast<long>(processed - serial) >= 0;
}

class vesk_region_parts {
 public:
  // A region of no bytes, or of bytes, all free.
  vesk_region_parts() = default;
  explicit vesk_region_parts(size_t bytes) : size(bytes) {}
  // Forgets every part: a region of bytes, all free.
  void reset(size_t bytes);

  size_t bytes() const { return size; }
  // Whether the server may still read some part.
  bool in_use() const { return !parts.empty(); }
  // The serial of the oldest request that may still read a part (in_use only).
  unsigned long oldest_serial() const { return parts.front().serial; }
  // The end of the last byte the server may still read (0 when none).
  size_t in_use_end() const;

  // The server has processed every request up to the serial processed: parts read by those
  // are free.
  void server_past(unsigned long processed);
  // A paint begins with a band of bytes: it goes to the region's start if the server is past
  // every part there.
  void begin_paint(size_t first_band);
  // The offset of bytes that are free (after the last band taken, or at the region's start
  // when there is no room before its end), or -1.
  long free_part(size_t bytes) const;
  // The bytes at offset (from free_part) are read by the request with the serial.
  void take(size_t offset, size_t bytes, unsigned long serial);

 private:
  struct part {
    size_t begin;
    unsigned long serial;
  };
  size_t size = 0;
  // Oldest first; between them they cover [parts.front().begin, head), running round the
  // region's end when head is not after it.
  std::deque<part> parts;
  size_t head = 0;
};
