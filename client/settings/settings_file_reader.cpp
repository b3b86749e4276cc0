#include "client/settings/settings_file_reader.h"

#include <cerrno>
#include <cstdio>

#include "client/settings/wendle_config_host.h"
#include "foundation/regular_file.h"
#include "foundation/string_buffer.h"

settings_file_read read_settings_file(const char *name, const std::string &shown_path,
                                      std::string &content, std::string &why) {
  vesk_fixed_string reason;
  int error = 0;
  why.clear();
  // Read where a save writes it: through a link of the player's own, never another user's.
  if (vesk_read_regular_file(name, kSettingsFileMaxBytes, content, reason, &error,
                             vesk_link_rule::follow_trusted))
    return SETTINGS_FILE_READ;
  if (error == ENOENT) return SETTINGS_FILE_MISSING;
  why = reason.data();
  tell_settings_read_failed(shown_path, why);
  return SETTINGS_FILE_UNREADABLE;
}

void tell_settings_read_failed(const std::string &path, const std::string &why) {
  const std::string text = "Unable to read settings file '" + path + "': " + why +
                           " (left as it is: this run's changes to it are not saved)";
  fprintf(stderr, "%s\n", text.c_str());
  fflush(stderr);
  wendle_config_get_host()->tell_player(text.c_str());
}
