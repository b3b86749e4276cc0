#include "toolkit/pixel_fill.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

void vesk_fill_rows(uint8_t *first, ptrdiff_t stride, int rows, int count, uint32_t word) {
  if (rows <= 0 || count <= 0) return;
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
