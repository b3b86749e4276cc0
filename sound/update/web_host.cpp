/*
 * Turns a web host value, given as text or set in the environment, into host and port, and joins
 * the two again into one authority text.
 */
#include "sound/update/web_host.h"

#include <cstdio>

#include "foundation/host_port.h"
#include "foundation/string_buffer.h"

int split_web_authority(const char *authority, char *host_out, int host_size, int *port) {
  if (!authority) return 0;
  int value = WEB_PORT_DEFAULT;
  vesk_fixed_string why;
  if (!parse_host_value(authority, host_out, host_size, &value, why)) return 0;
  *port = value;
  return 1;
}

int web_host_from_environment(char *host_out, int host_size, int *port) {
  return host_and_port_from_environment(WEB_HOST_ENV, WEB_HOST_DEFAULT, host_out, host_size, port);
}

int web_authority_from_environment(char *out, int size) {
  if (!out || size < 1) return 0;
  out[0] = 0;
  char host[HOST_TEXT_SIZE];
  // Starts at 80 because the call below leaves port alone when the text names none.
  int port = WEB_PORT_DEFAULT;
  if (!web_host_from_environment(host, sizeof host, &port)) return 0;
  const int n = port == WEB_PORT_DEFAULT ? snprintf(out, size, "%s", host)
                                         : snprintf(out, size, "%s:%d", host, port);
  // snprintf returns the full length it needed, so n == size already means a cut text:
  // "web.example:81" has 14 characters and needs size 15.
  if (n < 0 || n >= size) {
    out[0] = 0;
    return 0;
  }
  return 1;
}
