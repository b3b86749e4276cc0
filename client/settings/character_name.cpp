/*
 * Vets a name before it becomes a file name: the first rule broken sets the reason, and a null
 * name counts as empty.
 */
#include "client/settings/character_name.h"

#include <cstdio>
#include <cstring>

int character_name_is_safe(const char *name, char *why, int why_size) {
  const char *reason = nullptr;
  size_t length = name ? strlen(name) : 0;
  if (length == 0)
    reason = "empty name";
  else if (length > static_cast<size_t>(kCharacterNameMax))
    reason = "name longer than 99 characters";
  else if (name[0] == '.')
    reason = "name begins with '.'";
  else
    for (size_t i = 0; i < length && !reason; i++) {
      // Without the cast, bytes from 128 up (UTF-8 letters) would be negative where char is signed
      // and fail c < 32.
      unsigned char c = static_cast<unsigned char>(name[i]);
      if (c == '/' || c == '\\') reason = "name holds a path separator";
      else if (c < 32 || c == 127) reason = "name holds a control character";
    }
  if (!reason) return 1;
  if (why && why_size > 0) snprintf(why, why_size, "%s", reason);
  return 0;
}
