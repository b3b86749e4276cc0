#include "client/settings/config_directory.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/file_helpers.h"
#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"

namespace {

// Kept for the life of the process once set.
std::string *config_directory = nullptr;
// The folder the last set-up accepted, as it was checked, until the client enters it.
int accepted_directory = -1;
// The candidates the last set-up passed over before the one it took, each with why.
std::vector<std::pair<std::string, std::string>> passed_over;
// Runs between the check and the entering (tests only).
std::function<void()> before_entering;

void tell(const vesk_fixed_string &text, int level) {
  app_hook_library_notify(text.data(), level, NOTIFY_MODULE_VESK_CLIENT_CONFIGDIR);
}

void tell(const char *text, int level) {
  app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_CLIENT_CONFIGDIR);
}

void forget_accepted_directory() {
  if (accepted_directory >= 0) close(accepted_directory);
  accepted_directory = -1;
}

// One candidate checked and its line logged, shown as shown: the descriptor of the directory
// that passed, or -1 with why.
int check_directory(const char *path, const std::string &shown, std::string *why_out) {
  vesk_fixed_string why;
  const int directory = vesk_open_checked_writeable_directory(path, 0700, nullptr, &why);
  // Built whole, never cut: the verdict and its reason end the line whatever the path's length
  // (one longer than the system takes is shown cut, and fails as too long).
  std::string line = "Checking config directory: " + vesk_shown_path(shown.c_str());
  if (directory < 0) line += std::string(" [FAIL] (") + why.data() + ")";
  tell(line.c_str(), NOTIFY_INFO);
  if (why_out) *why_out = why.data();
  return directory;
}

}  // namespace

int vesk_client_check_config_subdirectory(const char *name, std::string &why) {
  const char *base = vesk_client_get_config_directory();
  const int directory =
      check_directory(name, std::string(base ? base : "(null)") + "/" + (name ? name : ""), &why);
  if (directory < 0) return 0;
  close(directory);
  return 1;
}

int vesk_client_set_up_config_directory(const char *base_name) {
  if (!base_name) return 0;
  if (config_directory) {
    tell("Error in vesk_client_set_up_config_directory(), attempt to change config directory path "
         "after initial configuration.",
         NOTIFY_SANITY);
    vesk_fixed_string note;
    note.append("Old path '");
    note.append(config_directory->c_str());
    note.append("', new base name '");
    note.append(base_name);
    note.append("'");
    tell(note, NOTIFY_INFO);
  }

  // An empty HOME names no folder either: "" + "/.Quellmoor" would be a folder at the top of
  // the file system.
  const char *home = getenv("HOME");
  if (!home || !*home) {
    tell("Error in vesk_client_set_up_config_directory(), unable to fetch home directory - please "
         "set HOME environment variable and restart.",
         NOTIFY_SANITY);
    return 0;
  }

  // Whole names, whatever HOME's length: a cut one would name some other folder.
  const std::string base = base_name;
  const std::string candidates[] = {std::string(home) + "/." + base, "." + base, "/tmp/" + base, base};
  passed_over.clear();
  for (const std::string &candidate : candidates) {
    std::string why;
    const int directory = check_directory(candidate.c_str(), candidate, &why);
    if (directory < 0) {
      passed_over.emplace_back(candidate, why);
      continue;
    }
    forget_accepted_directory();
    accepted_directory = directory;
    if (config_directory)
      *config_directory = candidate;
    else
      config_directory = new std::string(candidate);
    const std::string note =
        "vesk_client_set_up_config_directory() - got final config directory '" + candidate + "'";
    tell(note.c_str(), NOTIFY_INFO);
    return 1;
  }
  tell("vesk_client_set_up_config_directory() - Giving up.  Cannot create config directory.",
       NOTIFY_FERR);
  return 0;
}

int vesk_client_cd_to_config_directory(const char *base_name, vesk_string_buffer &reason) {
  if (!vesk_client_set_up_config_directory(base_name)) {
    reason.append("unable to get at system config directory");
    return 0;
  }
  if (before_entering) before_entering();
  // The folder that was checked is entered, not its name once more: a name on the way (a link,
  // a folder renamed since) could lead somewhere else by now. From here on every file of the
  // client is named relative to it.
  const int entered = fchdir(accepted_directory);
  const int error = errno;
  forget_accepted_directory();
  if (entered == 0) {
    // A fallback in the starting directory is relative to where we were; the path shown for
    // the directory from now on is where it is.
    if ((*config_directory)[0] != '/') {
      char here[4096];
      if (getcwd(here, sizeof here)) *config_directory = here;
    }
    return 1;
  }
  switch (error) {
    case EACCES:
      tell("Error in vesk_client_cd_to_config_directory(), failed due to access permissions.",
           NOTIFY_SANITY);
      break;
    case ENOTDIR:
      tell("Error in vesk_client_cd_to_config_directory(), target path is not a directory.",
           NOTIFY_SANITY);
      break;
    case ENOENT:
      tell("Error in vesk_client_cd_to_config_directory(), target path does not exist.",
           NOTIFY_SANITY);
      break;
    default:
      break;
  }
  reason.append("unable to access / cd to config working directory");
  return 0;
}

const char *vesk_client_get_config_directory() {
  return config_directory ? config_directory->c_str() : nullptr;
}

std::string vesk_client_config_directory_notice() {
  if (!config_directory || passed_over.empty()) return std::string();
  std::string text;
  for (const auto &folder : passed_over)
    text += "Settings folder '" + vesk_shown_path(folder.first.c_str()) + "' could not be used (" +
            folder.second + ").\n";
  return text + "Settings are kept in '" + *config_directory + "' instead.";
}

void vesk_client_forget_config_directory_for_tests() {
  forget_accepted_directory();
  delete config_directory;
  config_directory = nullptr;
  passed_over.clear();
}

void vesk_client_before_entering_config_directory_for_tests(std::function<void()> call) {
  before_entering = std::move(call);
}
