/*
 * Copies texts into bounded arrays, cutting and reporting what does not fit, and hands out heap
 * texts that the caller owns until they are released with free.
 */
#include "foundation/text_copy.h"

#include <cstdlib>
#include <cstring>

#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"

int safe_strcpy(char *destination, const char *source, int size) {
  if (!destination) {
    app_hook_library_notify("Error in safe_strcpy(), NULL dest.", NOTIFY_SANITY, NOTIFY_MODULE_VESK_CORE);
    return 0;
  }
  if (size < 1) {
    app_hook_library_notify("Error in safe_strcpy(), dest too short.", NOTIFY_SANITY,
                            NOTIFY_MODULE_VESK_CORE);
    return 0;
  }
  if (!source) {
    destination[0] = 0;
    app_hook_library_notify("Error in safe_strcpy(), NULL src.", NOTIFY_SANITY, NOTIFY_MODULE_VESK_CORE);
    return 0;
  }
  // The NUL is copied before it is tested, so leaving the loop means size bytes were filled
  // without one. With size 4, "abc" returns 1, while "abcd" falls through and is cut to "abc".
  for (int i = 0; i < size; i++) {
    destination[i] = source[i];
    if (!source[i]) return 1;
  }
  destination[size - 1] = 0;
  vesk_fixed_string report;
  // The source may be longer than the report can quote; that cut is expected, not a fault.
  report.set_no_overflow_warning(1);
  report.append("Error in safe_strcpy(), overflow of dest, size ");
  report.append_int(size);
  report.append(". String was: ->");
  report.append(source);
  report.append("<-");
  app_hook_library_notify(report.data(), NOTIFY_SANITY, NOTIFY_MODULE_VESK_CORE);
  return 0;
}

char *safe_strdup(const char *text) { return text ? strdup(text) : nullptr; }

void free_and_null(char **text) {
  if (!text || !*text) return;
  free(*text);
  *text = nullptr;
}

// The old text is freed before the new one is copied, so new_text must not point into it.
void replace_string(char **text, const char *new_text) {
  if (!text) return;
  free_and_null(text);
  *text = safe_strdup(new_text);
}
