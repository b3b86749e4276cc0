#include "client/own_files.h"

#include <sys/stat.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "client/boot.h"
#include "client/settings/character_config.h"
#include "client/settings/config_directory.h"
#include "foundation/logfile.h"
#include "sound/audio/soundpack.h"
#include "sound/update/updater.h"

namespace {

constexpr const char *kLogFile = "it is the client's own log file";
constexpr const char *kSettingsFile = "it is the client's own settings file";
constexpr const char *kUpdaterFile = "it is the soundpack updater's own file";

bool same_file(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether folder is the directory at path, relative to the working directory.
bool is_folder(const struct stat &folder, const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && same_file(folder, st);
}

bool ends_with(const char *text, const char *end) {
  const size_t length = strlen(text), end_length = strlen(end);
  return length >= end_length && strcmp(text + length - end_length, end) == 0;
}

bool is_one_of(const char *name, std::initializer_list<const char *> names) {
  for (const char *one : names)
    if (!strcmp(name, one)) return true;
  return false;
}

// The refusal of the files kept in the configuration directory; a log there counts when
// with_log is set.
const char *kept_file_refusal(int folder, const char *name, bool with_log) {
  struct stat here;
  if (!name || !vesk_client_get_config_directory() || fstat(folder, &here) != 0) return nullptr;
  if (is_folder(here, ".")) {
    if (with_log && !strcmp(name, kLogFileName)) return kLogFile;
    if (!strcmp(name, kSystemConfigFileName)) return kSettingsFile;
  }
  if (is_folder(here, kCharacterConfigDirectory) && ends_with(name, kCharacterConfigExtension))
    return kSettingsFile;
  const std::string soundpack = SOUNDPACK_DIRECTORY_NAME;
  if (is_folder(here, soundpack) &&
      is_one_of(name, {UPDATE_LOCK_FILE_NAME, UPDATE_MANIFEST_FILE_NAME, UPDATE_EXCLUDE_FILE_NAME}))
    return kUpdaterFile;
  const std::string work_file = UPDATE_TEMPORARY_FILE_NAME;
  const size_t slash = work_file.rfind('/');
  if (is_folder(here, soundpack + "/" + work_file.substr(0, slash)) &&
      !strcmp(name, work_file.c_str() + slash + 1))
    return kUpdaterFile;
  return nullptr;
}

}  // namespace

const char *client_own_file_refusal(int folder, const char *name) {
  if (!name) return nullptr;
  struct stat at_name, log;
  const int log_descriptor = global_logfile.descriptor();
  if (log_descriptor >= 0 && fstatat(folder, name, &at_name, 0) == 0 &&
      fstat(log_descriptor, &log) == 0 && S_ISREG(log.st_mode) && same_file(at_name, log))
    return kLogFile;
  return kept_file_refusal(folder, name, true);
}

const char *client_own_file_refusal_for_log(int folder, const char *name) {
  return kept_file_refusal(folder, name, false);
}
