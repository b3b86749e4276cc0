// A settings file that could not be saved is said, never only logged: the player's changes are
// lost with it. The text, "Unable to save settings file '<path>': <why>", goes to standard error,
// and into the main display while the window is up (through the settings host's tell_player).
// The file already on the disk stays as it was (foundation/whole_file.h).
//
// Threads: GUI thread only.
#pragma once

#include <string>

// path as the player knows the file (the configuration directory's path and the name in it);
// why the system's reason or what else is wrong.
void tell_settings_save_failed(const std::string &path, const std::string &why);
