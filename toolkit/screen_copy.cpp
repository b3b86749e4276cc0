#include "toolkit/screen_copy.h"

#include <cairo.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/large_blocks.h"
#include "toolkit/pixel_access.h"

namespace {

// Changed rows at most this far apart go into one rectangle: the rows between the glyphs of
// two lines of text cost less to copy than a rectangle more to track.
constexpr int kJoinRows = 16;
// Pixels compared and converted at a time on the fast path.
constexpr int kRun = 64;

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

uint32_t load_word(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// out[i] := the opaque conversion of the RGBA pixel src[i]; alpha_and collects the alpha bytes
// (AND), difference any bit where out and dst differ (OR).
void swap_red_blue(const uint8_t *src, const uint32_t *dst, uint32_t *out, int n,
                   uint32_t *alpha_and, uint32_t *difference) {
  int i = 0;
#ifdef __SSE2__
  __m128i alphas = _mm_set1_epi32(-1);
  __m128i differs = _mm_setzero_si128();
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xff00ff00u));
  const __m128i low = _mm_set1_epi32(0xff);
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i * 4));
    alphas = _mm_and_si128(alphas, s);
    const __m128i c = _mm_or_si128(
        _mm_and_si128(s, keep),
        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(s, low), 16), _mm_and_si128(_mm_srli_epi32(s, 16), low)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), c);
    differs = _mm_or_si128(differs, _mm_xor_si128(c, _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i))));
  }
  uint32_t lanes[4];
  _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), alphas);
  *alpha_and &= lanes[0] & lanes[1] & lanes[2] & lanes[3];
  _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), differs);
  *difference |= lanes[0] | lanes[1] | lanes[2] | lanes[3];
#endif
  for (; i < n; i++) {
    const uint32_t s = load_word(src + i * 4);
    *alpha_and &= s;
    out[i] = (s & 0xff00ff00u) | ((s & 0xffu) << 16) | ((s >> 16) & 0xffu);
    *difference |= out[i] ^ dst[i];
  }
}

// dst[i] := the opaque conversion of the RGBA pixel src[i]; returns the AND of the source
// words, whose alpha byte is 0xff only when every pixel was opaque.
uint32_t convert_opaque(const uint8_t *src, uint32_t *dst, int n) {
  int i = 0;
  uint32_t all = 0xffffffffu;
#ifdef __SSE2__
  __m128i alphas = _mm_set1_epi32(-1);
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xff00ff00u));
  const __m128i low = _mm_set1_epi32(0xff);
  auto one = [&](const __m128i s) {
    alphas = _mm_and_si128(alphas, s);
    return _mm_or_si128(_mm_and_si128(s, keep),
                        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(s, low), 16),
                                     _mm_and_si128(_mm_srli_epi32(s, 16), low)));
  };
  for (; i + 8 <= n; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i * 4));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i * 4 + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), one(a));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i + 4), one(b));
  }
  uint32_t lanes[4];
  _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), alphas);
  all = lanes[0] & lanes[1] & lanes[2] & lanes[3];
#endif
  for (; i < n; i++) {
    const uint32_t s = load_word(src + i * 4);
    all &= s;
    dst[i] = (s & 0xff00ff00u) | ((s & 0xffu) << 16) | ((s >> 16) & 0xffu);
  }
  return all;
}

// Collects the rows that changed into rectangles.
class rect_joiner {
 public:
  explicit rect_joiner(std::vector<vesk_pixel_rect> &out) : out(out) {}
  ~rect_joiner() { flush(); }
  void row(int y, int x0, int x1) {
    if (open && y - bottom <= kJoinRows) {
      left = std::min(left, x0);
      right = std::max(right, x1);
      bottom = y;
      return;
    }
    flush();
    open = true;
    top = bottom = y;
    left = x0;
    right = x1;
  }

 private:
  void flush() {
    if (open) out.push_back(vesk_pixel_rect{left, top, right - left + 1, bottom - top + 1});
    open = false;
  }
  std::vector<vesk_pixel_rect> &out;
  bool open = false;
  int top = 0, bottom = 0, left = 0, right = 0;
};

// Copies at least this large are made of whole huge pages: see the constructor.
constexpr int64_t kLargeCopyBytes = int64_t(4) << 20;

const cairo_user_data_key_t large_block_key{};

struct large_block {
  void *data;
  size_t bytes;
};

void release_large_block(void *record) {
  auto *block = static_cast<large_block *>(record);
  vesk_large_block_release(block->data, block->bytes);
  delete block;
}

// An ARGB32 surface over a large block of its own, which goes back to the system with it; its
// pixels start transparent black.
cairo_surface_t *large_image(int w, int h) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  if (stride <= 0) return nullptr;
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(h);
  void *data = vesk_large_block_allocate(bytes);
  if (!data) return nullptr;
  // Fresh mapped pages are zero already; memory from malloc is not.
  if (!vesk_large_blocks_mapped()) std::memset(data, 0, bytes);
  auto *block = new large_block{data, bytes};
  cairo_surface_t *surface = cairo_image_surface_create_for_data(
      static_cast<unsigned char *>(data), CAIRO_FORMAT_ARGB32, w, h, stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &large_block_key, block, release_large_block) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    release_large_block(block);
    return nullptr;
  }
  return surface;
}

}  // namespace

void vesk_screen_words_opaque(const uint8_t *src, uint32_t *dst, int n) {
  if (convert_opaque(src, dst, n) >= 0xff000000u) return;
  for (int i = 0; i < n; i++) dst[i] |= 0xff000000u;
}

vesk_screen_copy::vesk_screen_copy(int width, int height)
    : w(std::max(width, 1)), h(std::max(height, 1)) {
  if (static_cast<int64_t>(w) * h * 4 >= kLargeCopyBytes) surface = large_image(w, h);
  if (!surface) surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    surface = nullptr;
    return;
  }
  data = cairo_image_surface_get_data(surface);
  stride = cairo_image_surface_get_stride(surface);
  // A new surface is transparent black.
  translucent = static_cast<long>(w) * h;
}

vesk_screen_copy::~vesk_screen_copy() {
  if (surface) cairo_surface_destroy(surface);
}

uint32_t vesk_screen_copy::pixel(int x, int y) const {
  if (!data || x < 0 || y < 0 || x >= w || y >= h) return 0;
  return reinterpret_cast<const uint32_t *>(data + static_cast<size_t>(y) * stride)[x];
}

int vesk_screen_copy::begin_update(const vesk_pixel_access &backing, const vesk_pixel_rect &area,
                                   int *x0, int *y0, int *x1, int *y1) {
  if (!data || !backing.ok() || !backing.has_alpha()) return 0;
  *x0 = std::max(area.x, 0);
  *y0 = std::max(area.y, 0);
  *x1 = std::min({area.x + area.w, w, backing.width});
  *y1 = std::min({area.y + area.h, h, backing.height});
  if (*x0 >= *x1 || *y0 >= *y1) return 0;
  cairo_surface_flush(surface);
  return 1;
}

void vesk_screen_copy::update(const vesk_pixel_access &backing, const vesk_pixel_rect &area,
                              std::vector<vesk_pixel_rect> &changed) {
  int x0, y0, x1, y1;
  if (!begin_update(backing, area, &x0, &y0, &x1, &y1)) return;
  rect_joiner joiner(changed);
  uint32_t converted[kRun];
  for (int y = y0; y < y1; y++) {
    const uint8_t *src = backing.at(x0, y);
    uint32_t *dst = reinterpret_cast<uint32_t *>(data + static_cast<size_t>(y) * stride) + x0;
    int first = -1, last = -1;
    for (int x = x0; x < x1;) {
      const int n = std::min(kRun, x1 - x);
      // Opaque runs (nearly all of them) swap red and blue in whole words, in one pass that
      // the compiler does many pixels at a time; the rest take the exact premultiplication.
      uint32_t alpha_and = 0xff000000u, difference = 0;
      swap_red_blue(src, dst, converted, n, &alpha_and, &difference);
      if (!kLittleEndian || alpha_and != 0xff000000u) {
        difference = 0;
        for (int i = 0; i < n; i++) {
          const uint8_t *p = src + i * 4;
          converted[i] = vesk_screen_pixel(p[0], p[1], p[2], p[3]);
          difference |= converted[i] ^ dst[i];
        }
      }
      if (difference) {
        int a = 0;
        while (converted[a] == dst[a]) a++;
        int b = n - 1;
        while (converted[b] == dst[b]) b--;
        for (int i = a; i <= b; i++)
          translucent += int(converted[i] < 0xff000000u) - int(dst[i] < 0xff000000u);
        std::memcpy(dst + a, converted + a, static_cast<size_t>(b - a + 1) * 4);
        if (first < 0) first = x + a;
        last = x + b;
      }
      src += n * 4;
      dst += n;
      x += n;
    }
    if (first >= 0) joiner.row(y, first, last);
  }
  cairo_surface_mark_dirty(surface);
}

void vesk_screen_copy::replace(const vesk_pixel_access &backing, const vesk_pixel_rect &area,
                               std::vector<vesk_pixel_rect> &changed) {
  // The count of translucent pixels needs the old pixels while there are any; without them
  // every old pixel was opaque and only the new ones count.
  if (!kLittleEndian || translucent != 0) return update(backing, area, changed);
  int x0, y0, x1, y1;
  if (!begin_update(backing, area, &x0, &y0, &x1, &y1)) return;
  for (int y = y0; y < y1; y++) {
    const uint8_t *src = backing.at(x0, y);
    uint32_t *dst = reinterpret_cast<uint32_t *>(data + static_cast<size_t>(y) * stride) + x0;
    if (convert_opaque(src, dst, x1 - x0) >= 0xff000000u) continue;
    for (int i = 0; i < x1 - x0; i++) {
      const uint8_t *p = src + i * 4;
      if (p[3] == 255) continue;
      dst[i] = vesk_screen_pixel(p[0], p[1], p[2], p[3]);
      translucent++;
    }
  }
  cairo_surface_mark_dirty(surface);
  changed.push_back(vesk_pixel_rect{x0, y0, x1 - x0, y1 - y0});
}

void vesk_screen_copy::take_whole(const vesk_pixel_access &backing,
                                  std::vector<vesk_pixel_rect> &changed) {
  // Every pixel is written: what the old ones were no longer counts.
  translucent = 0;
  replace(backing, vesk_pixel_rect{0, 0, w, h}, changed);
}

uint8_t *vesk_screen_copy::begin_direct(int *row_bytes) {
  if (!data) return nullptr;
  cairo_surface_flush(surface);
  *row_bytes = stride;
  return data;
}

// Opaque pixels over opaque ones leave the count of translucent pixels as it was; a drawer
// that covers translucent ones would only make a paint blend where it could copy.
void vesk_screen_copy::end_direct(int covered_whole) {
  if (!surface) return;
  if (covered_whole) translucent = 0;
  cairo_surface_mark_dirty(surface);
}

int vesk_screen_copy::paint(cairo_t *context) const {
  if (!surface || !context) return 1;
  if (translucent == 0) {
    // Over opaque pixels, copying is the same as blending: the rows go to the screen as they are.
    const size_t stride_bytes = static_cast<size_t>(stride);
    return vesk_paint_rows(context, vesk_pixel_rect{0, 0, w, h}, [&](int x, int y, int n, uint32_t *words) {
      std::memcpy(words, data + static_cast<size_t>(y) * stride_bytes + static_cast<size_t>(x) * 4,
                  static_cast<size_t>(n) * 4);
    });
  }
  cairo_save(context);
  cairo_set_source_surface(context, surface, 0, 0);
  cairo_paint(context);
  cairo_restore(context);
  return 1;
}
