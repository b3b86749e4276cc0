// A settings file that could not be saved is said, never only logged: the player's changes are
// lost with it. So is a save that parted a file from its other hard links. The text, "Unable to
// save settings file '<path>': <why>", goes to standard error, and into the main display while
// the window is up (through the settings host's tell_player). The file already on the disk stays
// as it was (foundation/whole_file.h).
//
// Threads: GUI thread only.
#pragma once

#include <string>

// Says text, a notice about a settings file, on standard error and in the main display (once
// the window is up).
void tell_settings_notice(const std::string &text);

// path as the player knows the file (the configuration directory's path and the name in it);
// why the system's reason or what else is wrong.
void tell_settings_save_failed(const std::string &path, const std::string &why);

// A settings file saved whole over one that had other hard links, which keep the earlier
// settings: "Settings file '<path>' had other hard links: it was saved whole, and they keep the
// earlier settings (a symbolic link to it keeps up with the changes)", said as above.
void tell_settings_links_broken(const std::string &path);
