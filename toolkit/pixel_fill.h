// Filling a block of 32-bit pixels with one pixel word, for the bitmap's primitives and the
// text painter. Pure memory work: no platform calls.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills count pixel words in each of rows rows, the first row at first and each next one stride
// bytes further. The first row is filled in wide stores and copied into the others: a copy
// from a row still in the cache runs at the speed of memset, where a word loop does not. A
// narrow block (a few words a row) is stored word by word.
void vesk_fill_rows(uint8_t *first, ptrdiff_t stride, int rows, int count, uint32_t word);
// Sets the bits of mask in count pixel words of each of rows rows (laid out as above), many
// words at a time.
void vesk_or_rows(uint8_t *first, ptrdiff_t stride, int rows, int count, uint32_t mask);
