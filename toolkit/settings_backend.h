// Where GTK keeps its own settings (GSettings: a file chooser's last folder and columns, its
// sort order). On a desktop they go through the desktop's settings service, reached over the
// session bus. Where no session bus can be reached, that back-end starts one each time it saves
// (dbus-launch), which fails on a machine without a desktop: the first file chooser of a run
// froze the window for more than a second, and every chooser wrote a dozen warnings to the
// terminal. There the settings are kept in memory for the run instead.
//
// Threads: program entry, before any other thread and before GTK starts.
#pragma once

// What the environment says: the session bus's address (null: unset), the runtime folder
// (XDG_RUNTIME_DIR; null: unset), and the back-end asked for already (GSETTINGS_BACKEND; null:
// unset).
struct settings_backend_environment {
  const char *bus_address = nullptr;
  const char *runtime_folder = nullptr;
  const char *backend = nullptr;
};

// The back-end to ask for: "memory" when none is asked for and no session bus can be reached (no
// address, and no socket named "bus" in the runtime folder, where a session bus listens); null
// to leave GLib's choice alone.
const char *vesk_settings_backend_for(const settings_backend_environment &environment);

// Asks for the back-end above in the process's environment. Call before GTK starts.
void vesk_settings_backend_choose();
