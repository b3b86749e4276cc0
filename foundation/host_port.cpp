#include "foundation/host_port.h"

#include <cstdlib>
#include <cstring>

int port_from_text(const char *text, int *port) {
  char *end = nullptr;
  const long value = strtol(text, &end, 10);
  if (end == text || *end || value < 1 || value > HOST_PORT_MAX) return 0;
  *port = static_cast<int>(value);
  return 1;
}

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
  if (colon) port_from_text(colon + 1, port);
}
