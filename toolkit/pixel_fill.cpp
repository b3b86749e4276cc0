#include "toolkit/pixel_fill.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Up to this many words a row, the words are stored row by row: a library copy per row would
// cost more than the few bytes it moves (a border column is one word in each of hundreds).
constexpr int kNarrowWords = 8;

}  // namespace

void vesk_fill_rows(uint8_t *first, ptrdiff_t stride, int rows, int count, uint32_t word) {
  if (rows <= 0 || count <= 0) return;
  if (count <= kNarrowWords) {
    for (int y = 0; y < rows; y++) {
      uint32_t *words = reinterpret_cast<uint32_t *>(first + y * stride);
      for (int i = 0; i < count; i++) words[i] = word;
    }
    return;
  }
  uint32_t *row = reinterpret_cast<uint32_t *>(first);
  int i = 0;
#ifdef __SSE2__
  const __m128i words = _mm_set1_epi32(static_cast<int>(word));
  for (; i + 4 <= count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i *>(row + i), words);
#endif
  for (; i < count; i++) row[i] = word;
  const size_t bytes = static_cast<size_t>(count) * 4;
  for (int y = 1; y < rows; y++) std::memcpy(first + y * stride, first, bytes);
}

void vesk_or_rows(uint8_t *first, ptrdiff_t stride, int rows, int count, uint32_t mask) {
  for (int y = 0; y < rows; y++) {
    uint32_t *row = reinterpret_cast<uint32_t *>(first + y * stride);
    int i = 0;
#ifdef __SSE2__
    const __m128i bits = _mm_set1_epi32(static_cast<int>(mask));
    for (; i + 4 <= count; i += 4) {
      __m128i *p = reinterpret_cast<__m128i *>(row + i);
      _mm_storeu_si128(p, _mm_or_si128(_mm_loadu_si128(p), bits));
    }
#endif
    for (; i < count; i++) row[i] |= mask;
  }
}
