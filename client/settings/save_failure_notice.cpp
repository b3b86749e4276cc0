/*
 * Words notices about settings files and passes each through one function, to standard error first
 * and then to the host's tell_player.
 */
#include "client/settings/save_failure_notice.h"

#include <cstdio>

#include "client/settings/wendle_config_host.h"

void tell_settings_notice(const std::string &text) {
  fprintf(stderr, "%s\n", text.c_str());
  // Pushes the line out before the host is called, even if stderr has been given a buffer.
  fflush(stderr);
  wendle_config_get_host()->tell_player(text.c_str());
}

void tell_settings_save_failed(const std::string &path, const std::string &why) {
  tell_settings_notice("Unable to save settings file '" + path + "': " + why);
}

void tell_settings_links_broken(const std::string &path) {
  tell_settings_notice("Settings file '" + path +
                       "' had other hard links: it was saved whole, and they keep the earlier "
                       "settings (a symbolic link to it keeps up with the changes)");
}
