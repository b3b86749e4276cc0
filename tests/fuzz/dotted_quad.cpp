// Dotted-quad recognition and parsing over arbitrary text (addresses come from the connect
// command and from configuration): the two must agree, and a parsed address must print back as
// the same numbers.
#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/dns_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  struct in_addr address {};
  int parsed = parse_dotted_quad(text.c_str(), &address);
  if (parsed != is_dotted_quad(text.c_str())) std::abort();
  if (parsed) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&address.s_addr);
    unsigned values[4];
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &values[0], &values[1], &values[2], &values[3]) != 4) std::abort();
    for (int i = 0; i < 4; i++)
      if (values[i] != bytes[i]) std::abort();
  }
  return 0;
}
