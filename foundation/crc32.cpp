#include "foundation/crc32.h"

#include <cstring>
#include <mutex>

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

}  // namespace

uint32_t vesk_crc32(const void *bytes, int length) {
  if (length <= 0 || !bytes) return 0;
  std::call_once(tables_built, build_tables);
  const unsigned char *p = static_cast<const unsigned char *>(bytes);
  size_t n = static_cast<size_t>(length);
  uint32_t c = 0xFFFFFFFFu;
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
  return c ^ 0xFFFFFFFFu;
}

uint32_t vesk_crc32_string(const char *text) {
  if (!text || !*text) return 0;
  return vesk_crc32(text, static_cast<int>(strlen(text)));
}
