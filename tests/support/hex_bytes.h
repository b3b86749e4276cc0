// Byte vectors written as hex in the tests, as the wire formats' documentation gives them.
#pragma once

#include <string>

// "08 39 10 64" -> the four bytes; anything that is not a hex digit separates.
inline std::string hex(const char *text) {
  std::string out;
  int nibble = -1;
  for (const char *p = text; *p; p++) {
    int v;
    if (*p >= '0' && *p <= '9')
      v = *p - '0';
    else if (*p >= 'A' && *p <= 'F')
      v = *p - 'A' + 10;
    else if (*p >= 'a' && *p <= 'f')
      v = *p - 'a' + 10;
    else
      continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out += static_cast<char>(nibble * 16 + v);
      nibble = -1;
    }
  }
  return out;
}
