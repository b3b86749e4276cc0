#include "client_interface/client_identity_key.h"

#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "net/keys/key_dir.h"
#include "net/keys/tolm.h"

namespace {

// Made once and kept for the life of the process; null until made.
tolm *cached_client_key = nullptr;

}  // namespace

tolm *get_client_key() {
  if (cached_client_key) return cached_client_key;
  vesk_fixed_string reason;
  cached_client_key = vesk_load_client_identity_key(reason);
  if (!cached_client_key && debug_level > 0)
    debug_printf("Error in get_client_key(), unable to load the client key: %s\n", reason.data());
  return cached_client_key;
}
