#include "tests/support/ordinary_user.h"

#include <sys/wait.h>
#include <unistd.h>

int run_as_ordinary_user(const std::function<std::string()> &call, std::string &out) {
  out.clear();
  int fds[2];
  if (pipe(fds) != 0) {
    out = "no pipe to the child";
    return 0;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (geteuid() == 0 && (setgid(kOrdinaryUserId) != 0 || setuid(kOrdinaryUserId) != 0)) _exit(3);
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
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 1;
  out = "child status " + std::to_string(status);
  return 0;
}
