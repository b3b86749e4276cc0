#include "client/settings/save_failure_notice.h"

#include <cstdio>

#include "client/settings/wendle_config_host.h"

void tell_settings_save_failed(const std::string &path, const std::string &why) {
  const std::string text = "Unable to save settings file '" + path + "': " + why;
  fprintf(stderr, "%s\n", text.c_str());
  fflush(stderr);
  wendle_config_get_host()->tell_player(text.c_str());
}
