#include "net/keys/key_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/file_helpers.h"
#include "foundation/library_notify.h"
#include "foundation/regular_file.h"
#include "net/keys/key_envelope.h"
#include "net/keys/tolm.h"

namespace {
bool is_directory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder the program was started from, taken while the program loads, before anything can
// change the working directory (the client makes its configuration directory the working
// directory at start-up). Without it (deleted, or its path longer than the system takes) the
// path is empty and error says why.
struct start_folder_state {
  std::string path;
  int error;
};
start_folder_state folder_at_load() {
  char path[PATH_MAX];
  if (getcwd(path, sizeof path)) return {path, 0};
  // Only a path longer than the system takes does not fit.
  return {std::string(), errno == ERANGE ? ENAMETOOLONG : errno};
}
const start_folder_state start_folder = folder_at_load();

std::string program_directory() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return std::string();
  path[n] = 0;
  char *slash = strrchr(path, '/');
  if (!slash) return std::string();
  *slash = 0;
  return path;
}
}  // namespace

int vesk_key_dir(vesk_string_buffer &out, vesk_string_buffer &error) {
  const char *env = getenv(VESK_KEY_DIR_ENV);
  if (env && *env) {
    // A relative name is relative to the folder the user started the program from, as any path
    // the user types is; without that folder it names nothing, and is never looked up elsewhere.
    if (env[0] != '/' && start_folder.path.empty()) {
      error.set("key directory named by QUELLMOOR_KEY_DIR is relative to a start folder that "
                "cannot be read (");
      error.append(strerror(start_folder.error));
      error.append("): ");
      error.append(vesk_shown_path(env).c_str());
      return 0;
    }
    const std::string path = env[0] == '/' ? std::string(env) : start_folder.path + "/" + env;
    struct stat st;
    const int looked = stat(path.c_str(), &st) == 0;
    const int failure = looked ? (S_ISDIR(st.st_mode) ? 0 : ENOTDIR) : errno;
    if (failure == ENOENT) {
      error.set("key directory named by QUELLMOOR_KEY_DIR does not exist: ");
      error.append(vesk_shown_path(path.c_str()).c_str());
      return 0;
    }
    if (failure) {
      error.set("key directory named by QUELLMOOR_KEY_DIR cannot be used: ");
      error.append(vesk_shown_path(path.c_str()).c_str());
      error.append(": ");
      error.append(strerror(failure));
      return 0;
    }
    out.set(path.c_str());
    return 1;
  }
  std::string base = program_directory();
  if (base.empty()) {
    error.set("unable to find the program's directory");
    return 0;
  }
  static const char *const candidates[] = {"data/keys", "../data/keys", "../../data/keys",
                                           "../share/quellmoor/keys"};
  for (const char *candidate : candidates) {
    std::string path = base + "/" + candidate;
    if (is_directory(path)) {
      out.set(path.c_str());
      return 1;
    }
  }
  error.set("no key directory found near the program in ");
  error.append(base.c_str());
  return 0;
}

int vesk_key_dir_path(const char *file_name, std::string &out, vesk_string_buffer &error) {
  // A directory the system takes fits; the file's name may take its path past that length.
  vesk_fixed_string dir;
  if (!vesk_key_dir(dir, error)) return 0;
  out = std::string(dir.data()) + "/" + file_name;
  return 1;
}

namespace {
// The whole text of a file in the key directory; `path` receives the full path for later error
// texts.
bool read_key_file(const char *file_name, std::string &path, std::string &text,
                   vesk_string_buffer &error) {
  if (!vesk_key_dir_path(file_name, path, error)) return false;
  vesk_fixed_string reason;
  if (!vesk_read_regular_file(path.c_str(), VESK_KEY_FILE_MAX_BYTES, text, reason)) {
    error.set("unable to read key file ");
    error.append(vesk_shown_path(path.c_str()).c_str());
    error.append(": ");
    error.append(reason.data());
    return false;
  }
  return true;
}
}  // namespace

int vesk_key_dir_read_line(const char *file_name, vesk_string_buffer &out,
                           vesk_string_buffer &error) {
  std::string path;
  std::string text;
  if (!read_key_file(file_name, path, text, error)) return 0;
  // The key tool reads pass files by the same rule.
  out.set(vesk_key_file_first_line(text).c_str());
  return 1;
}

int vesk_key_dir_read_envelope(const char *file_name, std::vector<unsigned char> &out,
                               vesk_string_buffer &error) {
  out.clear();
  std::string path;
  std::string text;
  if (!read_key_file(file_name, path, text, error)) return 0;
  // The key tool reads envelope files by the same rule.
  vesk_fixed_string reason;
  if (!vesk_key_decode_envelope_file(text, out, reason)) {
    error.set("unable to open the key in ");
    error.append(vesk_shown_path(path.c_str()).c_str());
    error.append(": ");
    error.append(reason.data());
    return 0;
  }
  return 1;
}

tolm *vesk_key_dir_load_private_key(const char *key_file, const char *pass_file,
                                    vesk_string_buffer &error) {
  vesk_fixed_string pass;
  if (!vesk_key_dir_read_line(pass_file, pass, error)) return nullptr;
  std::vector<unsigned char> envelope;
  if (!vesk_key_dir_read_envelope(key_file, envelope, error)) return nullptr;
  std::unique_ptr<tolm> key(new tolm());
  if (!key->importv2(envelope.data(), int(envelope.size()), pass.data())) {
    error.set("unable to open or import the key in ");
    error.append(key_file);
    return nullptr;
  }
  return key.release();
}

tolm *vesk_load_client_identity_key(vesk_string_buffer &error) {
  return vesk_key_dir_load_private_key(VESK_CLIENT_KEY_FILE, VESK_CLIENT_PASS_FILE, error);
}

tolm *vesk_load_server_key(vesk_string_buffer &error) {
  return vesk_key_dir_load_private_key(VESK_SERVER_KEY_FILE, VESK_SERVER_PASS_FILE, error);
}

namespace {
// Whether the key directory surely holds nothing by the name: only "no such file" and "not a
// directory" say so. A file that is there but cannot be read, such as a named pipe or a link to
// nothing, is there all the same; so may be one whose state cannot be looked at (no search
// permission on the directory, say).
bool key_dir_lacks(const char *file_name) {
  std::string path;
  vesk_fixed_string error;
  if (!vesk_key_dir_path(file_name, path, error)) return false;
  struct stat st;
  return lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}
}  // namespace

void vesk_expected_server_name(vesk_string_buffer &out) {
  vesk_fixed_string error;
  const bool read = vesk_key_dir_read_line(VESK_SERVER_NAME_FILE, out, error);
  if (read && out.length()) return;
  out.set(VESK_DEFAULT_SERVER_KEY_NAME);
  // A packaged client without the file talks only to servers of the built-in name: say so. A
  // file that is there but cannot be read is named with the reason, as any other key file is,
  // and an empty one as empty: its deployment would otherwise be told that the file is absent.
  std::string why;
  vesk_fixed_string dir;
  vesk_fixed_string dir_error;
  if (!vesk_key_dir(dir, dir_error)) {
    // No key directory at all: the warning says why there is none, not that a file is missing.
    why = dir_error.data();
  } else if (read) {
    std::string path;
    vesk_key_dir_path(VESK_SERVER_NAME_FILE, path, error);
    why = "key file " + vesk_shown_path(path.c_str()) + " is empty";
  } else if (key_dir_lacks(VESK_SERVER_NAME_FILE)) {
    why = "no server_name in the key directory";
  } else {
    why = error.data();
  }
  const std::string text = "Warning in vesk_expected_server_name(), " + why +
                           ", expecting the server key name '" + VESK_DEFAULT_SERVER_KEY_NAME +
                           "'.";
  // Each connection asks again: the same warning is given once, a new one when the cause changes.
  static std::mutex lock;
  static std::string last_warning;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (text == last_warning) return;
    last_warning = text;
  }
  app_hook_library_notify(text.c_str(), NOTIFY_FWARN, NOTIFY_MODULE_VESK_RPC_AUTH_CHANNEL);
}
