// Host values over arbitrary text (they come from the player's environment): a value is taken
// whole as "host" or "host:port" with a host of host-name characters only and a port from 1 to
// 65535, or refused with a reason and nothing changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/host_port.h"
#include "foundation/string_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.c_str();  // the environment holds no NUL
  char host[HOST_TEXT_SIZE];
  int port = -1;
  vesk_fixed_string why;
  if (!parse_host_value(text.c_str(), host, sizeof host, &port, why)) {
    if (host[0] || port != -1 || why.length() == 0) std::abort();
    return 0;
  }
  const size_t length = strlen(host);
  if (length == 0 || length > HOST_NAME_MAX_LENGTH || why.length() != 0) std::abort();
  if (strspn(host, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._") != length)
    std::abort();
  if (text.compare(0, length, host) != 0) std::abort();
  if (length == text.size()) {
    if (port != -1) std::abort();
    return 0;
  }
  int again = 0;
  if (text[length] != ':' || port < 1 || port > HOST_PORT_MAX ||
      !port_from_text(text.c_str() + length + 1, &again) || again != port)
    std::abort();
  return 0;
}
