#include "foundation/process_helpers.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/library_notify.h"
#include "foundation/regular_file.h"
#include "foundation/url_recognition.h"

extern char **environ;

int system_call_running = 0;

namespace {

void core_notify(const std::string &text, int level) {
  app_hook_library_notify(text.c_str(), level, NOTIFY_MODULE_VESK_CORE);
}

// Exit status texts shared by the server-role helpers.
std::string codes_text(const char *what, int result, int error, const char *path) {
  char buf[200];
  snprintf(buf, sizeof buf, "%s  Return code %d, error code %d.", what, result, error);
  return std::string(buf) + " Filename: " + path;
}

}  // namespace

int vesk_http_fork(const char *address) {
  if (!address || !*address) {
    core_notify("vesk_http_fork() refused an empty address.", NOTIFY_SOFTFAIL);
    return 0;
  }
  if (*address == '-') {
    core_notify(std::string("vesk_http_fork() refused address beginning with '-': ") + address, NOTIFY_SOFTFAIL);
    return 0;
  }
  // Only web pages: another scheme would start whatever the desktop's opener ties to it (a file
  // manager for ftp:// and file://, a mail program, ...).
  if (!is_web_address(address)) {
    core_notify(std::string("vesk_http_fork() refused address that is not http or https: ") +
                    address,
                NOTIFY_SOFTFAIL);
    return 0;
  }
  std::string url;
  if (!has_web_scheme(address)) url = "http://";
  url += address;

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The browser gets default signal handling and an empty mask whatever this process set up
  // (SIGPIPE ignored, for one), and a session of its own.
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef POSIX_SPAWN_SETSID
  flags |= POSIX_SPAWN_SETSID;
#endif
  posix_spawnattr_setflags(&attr, flags);

  system_call_running = 1;
  pid_t pid = 0;
  int error = ENOENT;
  for (const char *command : VESK_BROWSER_COMMANDS) {
    char *const argv[] = {const_cast<char *>(command), &url[0], nullptr};
    // glibc reports a program that cannot be executed (not on PATH, not executable) as the
    // result of the call itself: the next command is tried then.
    error = posix_spawnp(&pid, command, nullptr, &attr, argv, environ);
    if (error == 0) break;
  }
  system_call_running = 0;
  posix_spawnattr_destroy(&attr);
  if (error != 0) {
    core_notify("vesk_http_fork() failed with errno " + std::to_string(error) + ".", NOTIFY_SOFTFAIL);
    return 0;
  }
  // Reap the browser whenever it ends, without holding up the caller. Should no thread be
  // available, the browser still runs; it only stays a zombie after it ends.
  try {
    std::thread([pid] {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    core_notify("vesk_http_fork() could not start the thread that waits for the browser.", NOTIFY_SOFTFAIL);
  }
  return 1;
}

int vesk_browser_takes_address(const char *address) {
  return address && *address && *address != '-' && is_web_address(address);
}

int vesk_is_boot_file_bad(const char *path) {
  FILE *f = path ? vesk_fopen_regular_file(path, vesk_link_rule::follow_any) : nullptr;
  if (!f) {
    core_notify(std::string("vesk_is_boot_file_bad() - cannot open image file '") + (path ? path : "(null)") + "'.",
                NOTIFY_INFO);
    return 1;
  }
  fseek(f, 0, SEEK_END);
  const long size = ftell(f);
  fclose(f);
  if (size > 99) return 0;
  core_notify(std::string("vesk_is_boot_file_bad() - image '") + path + "' is too small to be valid.",
              NOTIFY_SOFTFAIL);
  return 1;
}

int vesk_fork_exec(const char *path, char *const argv[]) {
  if (!path) return 0;
  const int changed = chmod(path, 0700);
  if (changed != 0) {
    core_notify(codes_text("Error in vesk_fork_exec(), chmod failed.", changed, errno, path), NOTIFY_SOFTFAIL);
    return 0;
  }
  core_notify(std::string("vesk_fork_exec() - trying to run image '") + path + "'", NOTIFY_INFO);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    core_notify(codes_text("Error in vesk_fork_exec(), fork failed.", int(pid), errno, path), NOTIFY_SOFTFAIL);
    fflush(nullptr);
    return 0;
  }
  if (pid == 0) {
    setsid();
    execv(path, argv);
    core_notify(codes_text("Error in vesk_fork_exec(), exec failed.", 0, errno, path), NOTIFY_SOFTFAIL);
    fflush(nullptr);
    _exit(1);
  }
  return 1;
}

void vesk_boot_exec(const char *path, char *const argv[]) {
  if (!path) return;
  const int changed = chmod(path, 0700);
  if (changed != 0) {
    core_notify(codes_text("Error in vesk_boot_exec(), chmod failed.", changed, errno, path), NOTIFY_SOFTFAIL);
    return;
  }
  core_notify(std::string("vesk_boot_exec() - trying to boot image '") + path + "'", NOTIFY_INFO);
  fflush(nullptr);
  const int result = execv(path, argv);
  core_notify(codes_text("Error in vesk_boot_exec(), exec failed.", result, errno, path), NOTIFY_SOFTFAIL);
  fflush(nullptr);
}
