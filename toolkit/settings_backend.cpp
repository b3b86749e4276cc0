/*
 * Selects GSettings' in-memory backend through the environment when no backend is named and no
 * session bus is found by address or socket.
 */
#include "toolkit/settings_backend.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

// A variable set to an empty string counts as unset.
bool set(const char *value) { return value && *value; }

// Whether a session bus listens in the runtime folder (GLib's default address when none is set).
bool bus_in(const char *runtime_folder) {
  if (!set(runtime_folder)) return false;
  const std::string socket = std::string(runtime_folder) + "/bus";
  struct stat st;
  return stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

const char *vesk_settings_backend_for(const settings_backend_environment &environment) {
  // Null leaves the environment alone; a backend already named wins even without a bus.
  if (set(environment.backend) || set(environment.bus_address) ||
      bus_in(environment.runtime_folder))
    return nullptr;
  return "memory";
}

// Must run before GSettings is first used, as GLib picks its default backend once, and before
// other threads read the environment, which setenv changes.
void vesk_settings_backend_choose() {
  settings_backend_environment environment;
  environment.bus_address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  environment.runtime_folder = std::getenv("XDG_RUNTIME_DIR");
  environment.backend = std::getenv("GSETTINGS_BACKEND");
  if (const char *backend = vesk_settings_backend_for(environment))
    setenv("GSETTINGS_BACKEND", backend, 1);
}
