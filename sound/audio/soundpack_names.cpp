/*
 * Judges a name by its text alone, without touching the file system, and stops at the first rule
 * it breaks, so at most one reason is appended. The second function rewrites a name for log output
 * and accepts null, which the check refuses as empty.
 */
#include "sound/audio/soundpack_names.h"

#include <cstdio>
#include <cstring>

#include "foundation/string_buffer.h"

namespace {
constexpr size_t kMaxNameLength = 1000;
}

int vesk_soundpack_name_is_safe(const char *name, vesk_string_buffer &reason) {
  if (!name || !*name) {
    reason.append("empty name");
    return 0;
  }
  if (name[0] == '/') {
    reason.append("absolute path");
    return 0;
  }
  size_t length = strlen(name);
  if (length > kMaxNameLength) {
    reason.append("name too long");
    return 0;
  }
  for (size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 32 || c == 127) {
      reason.append("control character");
      return 0;
    }
  }
  // ".." as a whole component: at the start or after '/', and followed by '/' or the end.
  for (size_t i = 0; i + 1 < length; i++) {
    // For example, "a/../b" is refused at i = 2, while "a..b" and "..." pass because their dots
    // are not a whole ".." component.
    if (name[i] == '.' && name[i + 1] == '.' && (i == 0 || name[i - 1] == '/') &&
        (i + 2 == length || name[i + 2] == '/')) {
      reason.append("'..' component");
      return 0;
    }
  }
  return 1;
}

void vesk_soundpack_append_printable(vesk_string_buffer &out, const char *name) {
  if (!name) {
    out.append("(null)");
    return;
  }
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; p++) {
    if (*p < 32 || *p > 126) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", *p);
      out.append(hex);
    } else {
      out.append_char(char(*p));
    }
  }
}
