#include "client/own_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/boot.h"
#include "client/settings/character_config.h"
#include "client/settings/config_directory.h"
#include "foundation/logfile.h"
#include "foundation/regular_file.h"
#include "sound/audio/soundpack.h"
#include "sound/update/updater.h"

namespace {

constexpr const char *kLogFile = "it is the client's own log file";
constexpr const char *kSettingsFile = "it is the client's own settings file";
constexpr const char *kUpdaterFile = "it is the soundpack updater's own file";

bool same_file(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool ends_with(const char *text, const char *end) {
  const size_t length = strlen(text), end_length = strlen(end);
  return length >= end_length && strcmp(text + length - end_length, end) == 0;
}

// How the client writes one of its files: only at its name (never through a link there), or
// also through a link of the player's own at its name.
enum class written { at_name, through_players_link };

// One place where a file of the client's is, or will be made, and the file while it is there.
struct own_place {
  int owner = -1;  // one number for the places of one file (at its name, where its link leads)
  bool has_place = false;
  struct stat folder {};
  std::string name;
  bool has_file = false;
  struct stat file {};
  const char *why = nullptr;
};

// The client's own files as they are now, looked at afresh for each question: the player may
// have linked, moved or made any of them since the last.
class own_files {
 public:
  // with_open_log: the log open now, wherever it is (the GUI thread's alone to look at);
  // with_log_file: the default log in the configuration directory.
  own_files(bool with_open_log, bool with_log_file) {
    if (with_open_log) add_open_log();
    if (!vesk_client_get_config_directory()) return;
    if (with_log_file) add(kLogFileName, written::at_name, kLogFile);
    add(kSystemConfigFileName, written::through_players_link, kSettingsFile);
    add_character_files();
    const std::string soundpack = std::string(SOUNDPACK_DIRECTORY_NAME) + "/";
    add(soundpack + UPDATE_LOCK_FILE_NAME, written::at_name, kUpdaterFile);
    add(soundpack + UPDATE_MANIFEST_FILE_NAME, written::through_players_link, kUpdaterFile);
    add(soundpack + UPDATE_EXCLUDE_FILE_NAME, written::through_players_link, kUpdaterFile);
    add(soundpack + UPDATE_TEMPORARY_FILE_NAME, written::at_name, kUpdaterFile);
  }

  // skip_owner: the file whose places do not count (the one being written).
  const char *refusal(int folder, const char *name, int skip_owner = -1) const {
    struct stat here, at_name;
    if (!name || fstat(folder, &here) != 0) return nullptr;
    const bool is_file = fstatat(folder, name, &at_name, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISREG(at_name.st_mode);
    for (const own_place &own : places) {
      if (own.owner == skip_owner && skip_owner >= 0) continue;
      if (own.has_place && same_file(own.folder, here) && own.name == name) return own.why;
      if (is_file && own.has_file && same_file(own.file, at_name)) return own.why;
    }
    // A character's file not made yet is one too.
    if (has_character_folder && same_file(character_folder, here) &&
        ends_with(name, kCharacterConfigExtension))
      return kSettingsFile;
    return nullptr;
  }

  // The file one of whose places is the name in folder; -1 when none is.
  int owner_at(int folder, const char *name) const {
    struct stat here;
    if (!name || fstat(folder, &here) != 0) return -1;
    for (const own_place &own : places)
      if (own.has_place && same_file(own.folder, here) && own.name == name) return own.owner;
    return -1;
  }

  // Why the file open at descriptor is one of the files: the file itself, by its device and
  // inode (a file made just now at one of their places is among them, looked at after it).
  const char *refusal_of_open_file(int descriptor) const {
    struct stat opened;
    if (fstat(descriptor, &opened) != 0) return nullptr;
    for (const own_place &own : places)
      if (own.has_file && same_file(own.file, opened)) return own.why;
    return nullptr;
  }

 private:
  void add_open_log() {
    own_place log;
    const int descriptor = global_logfile.descriptor();
    if (descriptor < 0 || fstat(descriptor, &log.file) != 0 || !S_ISREG(log.file.st_mode)) return;
    log.has_file = true;
    log.why = kLogFile;
    places.push_back(log);
  }

  // path is relative to the configuration directory, the working directory.
  void add(const std::string &path, written how, const char *why) {
    owner_++;
    std::string unused;
    vesk_file_place at_name;
    if (at_name.find(path.c_str(), vesk_link_rule::refuse, unused))
      add_place(at_name.folder(), at_name.name(), why);
    vesk_file_place linked;
    if (how == written::through_players_link && linked.find_to_be(path.c_str(), unused))
      add_place(linked.folder(), linked.name(), why);
  }

  void add_place(int folder, const std::string &name, const char *why) {
    own_place own;
    if (fstat(folder, &own.folder) != 0) return;
    own.owner = owner_;
    own.has_place = true;
    own.name = name;
    own.has_file = fstatat(folder, name.c_str(), &own.file, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISREG(own.file.st_mode);
    own.why = why;
    places.push_back(own);
  }

  void add_character_files() {
    has_character_folder = stat(kCharacterConfigDirectory, &character_folder) == 0 &&
                           S_ISDIR(character_folder.st_mode);
    if (!has_character_folder) return;
    DIR *entries = opendir(kCharacterConfigDirectory);
    if (!entries) return;
    while (const dirent *entry = readdir(entries))
      if (ends_with(entry->d_name, kCharacterConfigExtension))
        add(std::string(kCharacterConfigDirectory) + "/" + entry->d_name,
            written::through_players_link, kSettingsFile);
    closedir(entries);
  }

  std::vector<own_place> places;
  int owner_ = -1;
  bool has_character_folder = false;
  struct stat character_folder {};
};

}  // namespace

const char *client_own_file_refusal(int folder, const char *name) {
  return own_files(true, true).refusal(folder, name);
}

const char *client_own_file_refusal_for_log(int folder, const char *name) {
  return own_files(false, false).refusal(folder, name);
}

const char *client_own_file_link_refusal(int folder, const char *name, int target_folder,
                                         const char *target_name) {
  const own_files own(false, true);
  return own.refusal(target_folder, target_name, own.owner_at(folder, name));
}

const char *client_log_refusal(int folder, const char *name, int descriptor) {
  const own_files own(false, false);
  if (const char *why = own.refusal(folder, name)) return why;
  return descriptor >= 0 ? own.refusal_of_open_file(descriptor) : nullptr;
}
