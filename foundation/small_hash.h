// Small 32-bit hashes (one-at-a-time steps with a final mix) that place entries in the pointer
// containers, and a grid-position hash. Pure; any thread.
#pragma once

#include <cstdint>

// The key hash of vesk_void_pointer_map: "" gives 447547777, "abc" 0x4AF578A2.
uint32_t vesk_string_hash(const char *text);
// The hash of a byte range: "abc" gives 0x98E230CC, no bytes 0xC6B3FF46.
uint32_t vesk_bytes_hash(const void *bytes, unsigned length);
// (1, 2, 3) gives 0xAD49DBB3; the (x, y) form hashes (x, x + y, y).
uint32_t vesk_coordinate_hash(int32_t x, int32_t y, int32_t z);
uint32_t vesk_coordinate_hash(int32_t x, int32_t y);
// v * 0xDEECE66D + 0x789789F4 (mod 2^32).
uint32_t vesk_int_hash(int32_t v);
