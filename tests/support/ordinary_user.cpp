#include "tests/support/ordinary_user.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "tests/support/test_deadline.h"

namespace {

// How long the test's process waits for a child to end: above the longest wait a call makes
// (kTestWaitLimitMs), so that only a child that hangs is ended.
constexpr int kChildLimitMs = kTestWaitLimitMs + 30000;

// Runs call in a child process that first runs prepare (a status other than 0 ends the child
// with it), and meanwhile, if given, in the test's process while the child runs; out as
// run_as_ordinary_user gives it. A child still running after kChildLimitMs is killed.
int run_in_child(const std::function<int()> &prepare, const std::function<std::string()> &call,
                 std::string &out, const std::function<void()> &meanwhile = nullptr) {
  out.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    out = "no pipe to the child";
    return 0;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (const int status = prepare()) _exit(status);
    const std::string text = call();
    // _exit: the child runs no exit handlers of the test program, nor its tests' teardown.
    _exit(write(fds[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 4);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    out = "no child";
    return 0;
  }
  if (meanwhile) meanwhile();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kChildLimitMs);
  int hung = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&p, 1, int(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      hung = 1;
      break;
    }
    char buffer[512];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, size_t(n));
  }
  close(fds[0]);
  if (hung) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (hung) {
    out = "the child was still running after " + std::to_string(kChildLimitMs / 1000) +
          " s, and was killed";
    return 0;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 1;
  out = "child status " + std::to_string(status);
  return 0;
}

int write_text(const char *path, const std::string &text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  return close(fd) == 0 && written;
}

// The status that tells the parent the namespace could not be had.
constexpr int kNoNamespace = 5;

}  // namespace

int run_as_ordinary_user(const std::function<std::string()> &call, std::string &out,
                         const std::function<void()> &meanwhile) {
  return run_in_child(
      [] {
        return geteuid() == 0 && (setgid(kOrdinaryUserId) != 0 || setuid(kOrdinaryUserId) != 0) ? 3
                                                                                             : 0;
      },
      call, out, meanwhile);
}

namespace {

// A file with the text, mounted over target for this process's mount namespace alone; the file
// itself is gone again once mounted. 1 when done.
int mount_text_over(const std::string &text, const char *target) {
  char path[] = "/tmp/qm_database_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const int written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  const int mounted = written && chmod(path, 0644) == 0 &&
                      mount(path, target, nullptr, MS_BIND, nullptr) == 0;
  unlink(path);
  return mounted;
}

}  // namespace

int run_as_ordinary_user_among(const std::string &passwd, const std::string &group,
                               const std::function<std::string()> &call, std::string &out) {
  if (geteuid() != 0) {
    out = "needs root";
    return 0;
  }
  return run_in_child(
      [&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !mount_text_over(passwd, "/etc/passwd") || !mount_text_over(group, "/etc/group"))
          return 6;
        return setgid(kOrdinaryUserId) != 0 || setuid(kOrdinaryUserId) != 0 ? 3 : 0;
      },
      call, out);
}

int run_in_user_namespace(const std::function<std::string()> &call, std::string &out) {
  const uid_t user = geteuid();
  const gid_t group = getegid();
  const int ran = run_in_child(
      [&] {
        // The map is written once the namespace exists; the group map only after setgroups is
        // refused, as the kernel asks of an unprivileged map.
        if (unshare(CLONE_NEWUSER) != 0 || !write_text("/proc/self/setgroups", "deny") ||
            !write_text("/proc/self/uid_map", std::to_string(kNamespaceUserId) + " " + std::to_string(user) + " 1") ||
            !write_text("/proc/self/gid_map", std::to_string(kNamespaceUserId) + " " + std::to_string(group) + " 1"))
          return kNoNamespace;
        return 0;
      },
      call, out);
  if (!ran && out == "child status " + std::to_string(kNoNamespace << 8))
    out = "no user namespace on this machine";
  return ran;
}
