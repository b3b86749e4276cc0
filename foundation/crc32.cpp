#include "foundation/crc32.h"

#include <cstring>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#define VESK_CRC32_CARRYLESS 1
#endif

namespace {

// The reflected form of 0x04C11DB7: the same values as the most-significant-bit-first
// description, computed least significant bit first so no bit reversal is needed.
constexpr uint32_t REFLECTED_POLYNOMIAL = 0xEDB88320u;
constexpr int SLICES = 16;

// table[k][b]: the CRC contribution of byte b followed by k zero bytes. Processing 16 bytes
// per round keeps one lookup per byte but breaks the dependency chain of the byte-wise loop.
uint32_t table[SLICES][256];

void build_tables() {
  for (uint32_t b = 0; b < 256; b++) {
    uint32_t c = b;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ REFLECTED_POLYNOMIAL : c >> 1;
    table[0][b] = c;
  }
  for (uint32_t b = 0; b < 256; b++)
    for (int s = 1; s < SLICES; s++) table[s][b] = (table[s - 1][b] >> 8) ^ table[0][table[s - 1][b] & 0xff];
}

std::once_flag tables_built;

inline uint32_t load32(const unsigned char *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// The register after n bytes, without the initial and final inversion.
uint32_t update_with_tables(uint32_t c, const unsigned char *p, size_t n) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  while (n >= 16) {
    uint32_t w0 = load32(p) ^ c, w1 = load32(p + 4), w2 = load32(p + 8), w3 = load32(p + 12);
    c = table[15][w0 & 0xff] ^ table[14][(w0 >> 8) & 0xff] ^ table[13][(w0 >> 16) & 0xff] ^ table[12][w0 >> 24] ^
        table[11][w1 & 0xff] ^ table[10][(w1 >> 8) & 0xff] ^ table[9][(w1 >> 16) & 0xff] ^ table[8][w1 >> 24] ^
        table[7][w2 & 0xff] ^ table[6][(w2 >> 8) & 0xff] ^ table[5][(w2 >> 16) & 0xff] ^ table[4][w2 >> 24] ^
        table[3][w3 & 0xff] ^ table[2][(w3 >> 8) & 0xff] ^ table[1][(w3 >> 16) & 0xff] ^ table[0][w3 >> 24];
    p += 16;
    n -= 16;
  }
#endif
  while (n--) c = (c >> 8) ^ table[0][(c ^ *p++) & 0xff];
  return c;
}

#ifdef VESK_CRC32_CARRYLESS
// Folding with carry-less multiplication: four 128-bit lanes are each multiplied forward by
// x^512 (or x^128 when lanes merge) modulo the polynomial and XORed into the data 64 bytes
// further on. What remains is a 16-byte block with the same CRC residue as everything folded,
// which the tables finish together with the tail. The constants are x^(512+-32) and
// x^(128+-32) mod P in the reflected domain.
constexpr long long FOLD_512_LOW = 0x154442bd4LL, FOLD_512_HIGH = 0x1c6e41596LL;
constexpr long long FOLD_128_LOW = 0x1751997d0LL, FOLD_128_HIGH = 0x0ccaa009eLL;
constexpr size_t CARRYLESS_MINIMUM = 64;

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k, __m128i data) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), data);
}

__attribute__((target("pclmul,sse2"))) uint32_t update_carryless(uint32_t c, const unsigned char *p, size_t n) {
  const __m128i k512 = _mm_set_epi64x(FOLD_512_HIGH, FOLD_512_LOW);
  const __m128i k128 = _mm_set_epi64x(FOLD_128_HIGH, FOLD_128_LOW);
  auto load = [](const unsigned char *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  p += 64;
  n -= 64;
  while (n >= 64) {
    x1 = fold(x1, k512, load(p));
    x2 = fold(x2, k512, load(p + 16));
    x3 = fold(x3, k512, load(p + 32));
    x4 = fold(x4, k512, load(p + 48));
    p += 64;
    n -= 64;
  }
  x1 = fold(x1, k128, x2);
  x1 = fold(x1, k128, x3);
  x1 = fold(x1, k128, x4);
  while (n >= 16) {
    x1 = fold(x1, k128, load(p));
    p += 16;
    n -= 16;
  }
  unsigned char rest[16];
  _mm_storeu_si128(reinterpret_cast<__m128i *>(rest), x1);
  return update_with_tables(update_with_tables(0, rest, 16), p, n);
}

bool has_carryless = false;
#endif

}  // namespace

namespace {
void prepare() {
  build_tables();
#ifdef VESK_CRC32_CARRYLESS
  __builtin_cpu_init();
  has_carryless = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
#endif
}
}  // namespace

uint32_t vesk_crc32(const void *bytes, int length) {
  if (length <= 0 || !bytes) return 0;
  std::call_once(tables_built, prepare);
  const unsigned char *p = static_cast<const unsigned char *>(bytes);
  size_t n = static_cast<size_t>(length);
#ifdef VESK_CRC32_CARRYLESS
  if (has_carryless && n >= CARRYLESS_MINIMUM) return update_carryless(0xFFFFFFFFu, p, n) ^ 0xFFFFFFFFu;
#endif
  return update_with_tables(0xFFFFFFFFu, p, n) ^ 0xFFFFFFFFu;
}

uint32_t vesk_crc32_string(const char *text) {
  if (!text || !*text) return 0;
  return vesk_crc32(text, static_cast<int>(strlen(text)));
}

uint32_t vesk_crc32_portable(const void *bytes, int length) {
  if (length <= 0 || !bytes) return 0;
  std::call_once(tables_built, prepare);
  return update_with_tables(0xFFFFFFFFu, static_cast<const unsigned char *>(bytes), static_cast<size_t>(length)) ^
         0xFFFFFFFFu;
}
