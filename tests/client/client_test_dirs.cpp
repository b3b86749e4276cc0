/*
 * Builds the surroundings in which client tests read and write settings: a temporary folder,
 * helpers for whole files, and a configuration directory that is entered and left again. The
 * working directory and HOME belong to the whole process, so entered_config_directory notes the
 * old state before it changes either.
 */
#include "tests/client/client_test_dirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/settings/config_directory.h"
#include "foundation/string_buffer.h"

scratch_dir::scratch_dir() {
  const char *base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qm_client_test_XXXXXX";
  // mkdtemp fills in the XXXXXX in place. When it fails, dir stays empty and the destructor
  // removes nothing.
  if (mkdtemp(&pattern[0])) dir = pattern;
}

scratch_dir::~scratch_dir() {
  std::error_code ignored;
  if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}

const unreadable_in_place kUnreadableInPlace[2] = {
    {"a named pipe", [](const char *path) { return mkfifo(path, 0600); }},
    {"a folder", [](const char *path) { return mkdir(path, 0700); }},
};

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

int file_exists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

int file_mode(const std::string &path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return info.st_mode & 07777;
}

// before_ is opened ahead of enter, which changes the working directory; O_PATH needs no read
// permission on it.
entered_config_directory::entered_config_directory(const std::string &home)
    : home_("HOME", home), before_(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
  enter(home);
}

entered_config_directory::~entered_config_directory() {
  vesk_client_forget_config_directory_for_tests();
  if (before_ >= 0) {
    // Going on in the wrong directory would make later tests use relative paths there, so the
    // process stops.
    if (fchdir(before_) != 0) abort();
    close(before_);
  }
}

int entered_config_directory::enter(const std::string &home) {
  vesk_client_forget_config_directory_for_tests();
  home_.set(home);
  vesk_fixed_string reason;
  entered_ = before_ >= 0 && vesk_client_cd_to_config_directory("Quellmoor", reason);
  const char *path = vesk_client_get_config_directory();
  path_ = path ? path : "";
  return entered_;
}
