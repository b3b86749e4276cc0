#include "tests/support/private_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/test_deadline.h"

namespace {

pid_t server_pid = -1;

void stop_server() {
  if (server_pid <= 0) return;
  kill(server_pid, SIGTERM);
  waitpid(server_pid, nullptr, 0);
  server_pid = -1;
}

}  // namespace

int start_private_display() {
  if (server_pid > 0) return 1;
  int fds[2];
  if (pipe(fds) != 0) {
    perror("start_private_display: pipe");
    return 0;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    perror("start_private_display: fork");
    close(fds[0]);
    close(fds[1]);
    return 0;
  }
  if (pid == 0) {
    // The server goes when the test process goes, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    close(fds[0]);
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    std::string fd_text = std::to_string(fds[1]);
    // -noreset: a server resets when its last client leaves, and refuses the clients that
    // connect meanwhile; a test's next window would fail to open the display.
    execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1280x1024x24",
           "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  struct pollfd wait_for{fds[0], POLLIN, 0};
  // Xvfb writes the display number and a line feed once it accepts connections; a busy
  // machine may take its time, bounded by the tests' shared limit.
  for (test_deadline limit; number.empty() || number.back() != '\n';) {
    int ready = poll(&wait_for, 1, 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      if (limit.passed()) break;
      continue;
    }
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    number += c;
  }
  close(fds[0]);
  if (number.size() < 2 || number.back() != '\n') {
    fprintf(stderr, "start_private_display: Xvfb did not report a display\n");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
  }
  number.pop_back();
  server_pid = pid;
  atexit(stop_server);
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return 1;
}
