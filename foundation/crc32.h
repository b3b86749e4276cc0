// CRC-32 as in ISO-HDLC, IEEE 802.3 and zlib's crc32 (polynomial 0x04C11DB7, reflected,
// initial and final XOR 0xFFFFFFFF): "123456789" gives 0xCBF43926. The line framer puts it in
// every block header. Tables are built once per process (thread-safe); any thread.
#pragma once

#include <cstdint>

// 0 for a length of 0 or less.
uint32_t vesk_crc32(const void *bytes, int length);
// 0 for a null or empty text.
uint32_t vesk_crc32_string(const char *text);
// The table-driven form with the same values, used where the processor lacks carry-less
// multiplication; exposed so both forms can be checked against each other.
uint32_t vesk_crc32_portable(const void *bytes, int length);
