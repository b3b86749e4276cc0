#include "sound/update/web_host.h"

#include <cstdio>
#include <cstring>

#include "foundation/host_port.h"

int split_web_authority(const char *authority, char *host_out, int host_size, int *port) {
  if (!authority || !*authority || host_size < 1) return 0;
  const char *colon = strrchr(authority, ':');
  int host_length = colon ? static_cast<int>(colon - authority) : static_cast<int>(strlen(authority));
  if (host_length < 1 || host_length >= host_size) return 0;
  int value = WEB_PORT_DEFAULT;
  if (colon && !port_from_text(colon + 1, &value)) return 0;
  memcpy(host_out, authority, host_length);
  host_out[host_length] = 0;
  *port = value;
  return 1;
}

void web_host_from_environment(char *host_out, int host_size, int *port) {
  host_and_port_from_environment(WEB_HOST_ENV, WEB_HOST_DEFAULT, host_out, host_size, port);
}

void web_authority_from_environment(char *out, int size) {
  char host[256];
  int port = WEB_PORT_DEFAULT;
  web_host_from_environment(host, sizeof host, &port);
  if (port == WEB_PORT_DEFAULT)
    snprintf(out, size, "%s", host);
  else
    snprintf(out, size, "%s:%d", host, port);
}
