/*
 * Turns text, byte ranges, grid positions and single integers into 32-bit hashes. Apart from the
 * integer form, a hash begins at a start constant, takes its input through step one unit at a time
 * and ends with final_mix, all in wrapping unsigned arithmetic.
 */
#include "foundation/small_hash.h"

namespace {

constexpr uint32_t TEXT_HASH_START = 0x5D3B915Du;
constexpr uint32_t COORDINATE_HASH_START = 0x915D5D3Bu;

inline uint32_t step(uint32_t h, uint32_t v) {
  h += v;
  h += h << 10;
  h ^= h >> 6;
  return h;
}

inline uint32_t final_mix(uint32_t h) {
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

}  // namespace

uint32_t vesk_string_hash(const char *text) {
  uint32_t h = TEXT_HASH_START;
  uint32_t count = 0;
  if (text)
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++, count++) h = step(h, *p);
  // The character count goes in as four bytes, lowest first: 300 characters add 44, 1, 0, 0.
  for (int i = 0; i < 4; i++) h = step(h, (count >> (8 * i)) & 0xff);
  return final_mix(h);
}

uint32_t vesk_bytes_hash(const void *bytes, unsigned length) {
  uint32_t h = TEXT_HASH_START + length;
  const unsigned char *p = static_cast<const unsigned char *>(bytes);
  // A null pointer skips the loop, yet length still shapes the result through the start value.
  for (unsigned i = 0; p && i < length; i++) h = step(h, p[i]);
  return final_mix(h);
}

uint32_t vesk_coordinate_hash(int32_t x, int32_t y, int32_t z) {
  uint32_t h = COORDINATE_HASH_START;
  h = step(h, static_cast<uint32_t>(x) ^ 0x6026B8A4u);
  h = step(h, static_cast<uint32_t>(y) ^ 0x48C35AE3u);
  h = step(h, static_cast<uint32_t>(z) ^ 0x89A09372u);
  return final_mix(h);
}

uint32_t vesk_coordinate_hash(int32_t x, int32_t y) {
  // Added as unsigned because signed overflow would be undefined.
  return vesk_coordinate_hash(x, static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y)), y);
}

uint32_t vesk_int_hash(int32_t v) { return static_cast<uint32_t>(v) * 0xDEECE66Du + 0x789789F4u; }
