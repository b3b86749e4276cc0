#include "client/settings/settings_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "client/settings/save_failure_notice.h"
#include "foundation/file_creation_mask.h"
#include "foundation/regular_file.h"
#include "foundation/string_buffer.h"
#include "foundation/whole_file.h"

namespace {

constexpr const char *kLeftAsItIs = "(left as it is: this run's changes to it are not saved)";

// The copy is as private as the settings files themselves, which the client writes as ordinary
// files under the mask it runs with: in a folder that others may read (a checkout of dotfiles,
// mode 0755) nobody else may change the copy the player may restore from. (A copy made at start
// is made before that mask is set.)
constexpr int kDamagedCopyMode = VESK_ORDINARY_FILE_MODE & ~int(VESK_FILE_CREATION_MASK);

}  // namespace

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

int settings_file_is_missing(const char *name) {
  vesk_file_place place;
  std::string why;
  int error = 0;
  if (!place.find(name, vesk_link_rule::follow_trusted, why, &error)) return error == ENOENT;
  struct stat st;
  return fstatat(place.folder(), place.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
         errno == ENOENT;
}

std::string settings_file_damage(const std::string &content, const std::string &reader_damage) {
  if (content.empty()) return "it is empty";
  // Zeros where a file had text: a crash or a disk fault, whatever else the reader made of it.
  if (content.find('\0') != std::string::npos) return "it holds NUL bytes";
  return reader_damage;
}

int keep_damaged_settings_file(const char *name, const std::string &shown_path,
                               const std::string &content, const std::string &what) {
  std::string why;
  for (int n = 1; n <= kDamagedCopyNames; n++) {
    const std::string suffix = ".damaged" + (n > 1 ? "." + std::to_string(n) : std::string());
    vesk_whole_file copy;
    std::string error;
    if (!copy.open((std::string(name) + suffix).c_str(), kDamagedCopyMode,
                   vesk_whole_file_rule::make_new, error)) {
      why = copy.reason();
      if (errno == EEXIST) continue;
      break;
    }
    fwrite(content.data(), 1, content.size(), copy.file());
    if (!copy.commit(error)) {
      why = copy.reason();
      break;
    }
    tell_settings_notice("Settings file '" + shown_path + "' is damaged (" + what +
                         "): a copy is kept as '" + shown_path + suffix +
                         "', and the settings that could not be read start afresh");
    return 1;
  }
  tell_settings_notice("Settings file '" + shown_path + "' is damaged (" + what +
                       "), and no copy of it can be kept (" + why + ") " + kLeftAsItIs);
  return 0;
}

void tell_settings_read_failed(const std::string &path, const std::string &why) {
  tell_settings_notice("Unable to read settings file '" + path + "': " + why + " " + kLeftAsItIs);
}
