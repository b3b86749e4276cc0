/*
 * Keeps one host pointer for the process, starting at and falling back to stand_in.
 */
#include "panels/automap/automap_host.h"

namespace {
vesk_automap_host stand_in;
vesk_automap_host *installed = &stand_in;
}  // namespace

vesk_automap_host &vesk_automap_get_host() { return *installed; }

void vesk_automap_set_host(vesk_automap_host *host) { installed = host ? host : &stand_in; }
