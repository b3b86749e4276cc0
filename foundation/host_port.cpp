#include "foundation/host_port.h"

#include <cstdlib>
#include <cstring>

void host_and_port_from_environment(const char *variable, const char *fallback, char *host_out,
                                    int host_size, int *port) {
  if (host_size < 1) return;
  const char *text = getenv(variable);
  if (!text || !*text) text = fallback;
  const char *colon = strrchr(text, ':');
  int host_length = colon ? static_cast<int>(colon - text) : static_cast<int>(strlen(text));
  if (host_length >= host_size) host_length = host_size - 1;
  memcpy(host_out, text, host_length);
  host_out[host_length] = 0;
  if (colon) {
    char *end = nullptr;
    long value = strtol(colon + 1, &end, 10);
    if (end != colon + 1 && *end == 0 && value > 0 && value <= HOST_PORT_MAX)
      *port = static_cast<int>(value);
  }
}
