/*
 * Formats RPC diagnostics in a stack buffer for the notify hook, and escapes peer text for use in
 * them.
 */
#include "net/rpc/rpc_log.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/library_notify.h"

namespace {
constexpr int kTextCapacity = 5999;
}

void rpc_notify(int level, int module_id, const char *format, ...) {
  char text[kTextCapacity + 1];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  app_hook_library_notify(text, level, module_id);
}

size_t rpc_escape_peer_text(char *dest, size_t size, const char *text) {
  if (!size) return 0;
  if (!text) text = "(null)";
  size_t n = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
    if (*p >= 32 && *p < 127 && *p != '\\') {
      if (n + 1 >= size) break;
      dest[n++] = static_cast<char>(*p);
    } else {
      // An escape is written whole or not at all: with size 5 it fits at n = 0, while at n = 1 the
      // loop stops.
      if (n + 4 >= size) break;
      snprintf(dest + n, 5, "\\x%02x", *p);
      n += 4;
    }
  }
  dest[n] = 0;
  return n;
}
