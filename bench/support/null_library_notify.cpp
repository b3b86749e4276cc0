// Benchmarks keep the library quiet: diagnostics are dropped.
#include "foundation/library_notify.h"

void app_hook_library_notify(const char *, int, int) {}
