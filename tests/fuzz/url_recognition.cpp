// Lines of chat text from the server, clicked at every position.
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/string_buffer.h"
#include "foundation/url_recognition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  const std::string line(reinterpret_cast<const char *>(data), size);
  // Measured up to the first zero byte, which is all that the search gets to see.
  const int length = int(strlen(line.c_str()));
  // Positions -1 and length lie just outside the line, so a URL reported there fails the range
  // check below.
  for (int position = -1; position <= length; position++) {
    vesk_fixed_string out;
    int first = -1, last = -1;
    if (find_url_at_position(out, line.c_str(), position, &first, &last)) {
      if (first < 0 || last < first || last >= length || position < first || position > last)
        __builtin_trap();
      // last is inclusive: first 4 and last 9 mean six characters.
      if (out.length() != last - first + 1 || memcmp(out.data(), line.c_str() + first, size_t(out.length())) != 0)
        __builtin_trap();
    }
  }
  return 0;
}
