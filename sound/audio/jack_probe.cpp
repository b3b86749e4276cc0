#include "sound/audio/jack_probe.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstring>
#include <initializer_list>

namespace {

// JACK's option and status bits (jack/types.h), as the library defines them.
constexpr int kJackServerName = 0x04;
constexpr int kJackLoadName = 0x08;
constexpr int kJackLoadInit = 0x10;
constexpr int kJackSessionID = 0x20;
constexpr int kJackFailure = 0x01;
constexpr int kJackServerFailed = 0x10;

using jack_open_fn = void *(*)(const char *, int, int *, ...);

// The definition that the program's own stands before: the JACK library's (or null).
jack_open_fn library_open() {
  static const jack_open_fn open =
      reinterpret_cast<jack_open_fn>(dlsym(RTLD_NEXT, "jack_client_open"));
  return open;
}

}  // namespace

int jack_server_may_be_running(const char *folder) {
  DIR *dir = opendir(folder);
  if (!dir) return 0;
  int found = 0;
  while (const struct dirent *entry = readdir(dir)) {
    const char *name = entry->d_name;
    const bool socket_name = strncmp(name, "jack_", 5) == 0;
    const bool folder_name = strncmp(name, "jack-", 5) == 0;
    if (!socket_name && !folder_name) continue;
    struct stat st;
    if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // JACK 2's metadata folder ("jack_db-UID") comes from clients, with or without a server.
    if ((socket_name && S_ISSOCK(st.st_mode)) || (folder_name && S_ISDIR(st.st_mode))) {
      found = 1;
      break;
    }
  }
  closedir(dir);
  return found;
}

int jack_client_open_reaches_library() {
  const jack_open_fn open = library_open();
  if (!open) return 0;
  Dl_info info;
  if (dladdr(reinterpret_cast<void *>(open), &info) && info.dli_fname &&
      strstr(info.dli_fname, "pipewire"))
    return 1;
  return jack_server_may_be_running();
}

// The program's jack_client_open: the dynamic linker finds it before libjack's for every caller
// in the process (PortAudio, ALSA's jack plugin). See jack_probe.h.
extern "C" __attribute__((visibility("default"))) void *jack_client_open(const char *client_name,
                                                                         int options, int *status,
                                                                         ...) {
  if (!jack_client_open_reaches_library()) {
    if (status) *status = kJackFailure | kJackServerFailed;
    return nullptr;
  }
  // The arguments after status, one for each of these options that is set, in this order.
  const char *extra[4] = {};
  int count = 0;
  va_list arguments;
  va_start(arguments, status);
  for (int option : {kJackServerName, kJackLoadName, kJackLoadInit, kJackSessionID})
    if (options & option) extra[count++] = va_arg(arguments, const char *);
  va_end(arguments);
  return library_open()(client_name, options, status, extra[0], extra[1], extra[2], extra[3]);
}
