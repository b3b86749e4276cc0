/*
 * Runs a Python helper as a child process whose standard output comes back through a pipe. The
 * constructor waits for the helper's first line and sets owns from it, so a test can check owns
 * straight after construction. From then on output() gathers whatever has arrived, and the
 * destructor closes the pipe, then ends and reaps the child.
 */
#include "tests/toolkit/selection_owner_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

selection_owner_process::selection_owner_process(std::vector<std::string> arguments) {
  int out[2];
  if (pipe(out) != 0) return;
  std::vector<std::string> args = {"python3",
                                   QM_SOURCE_DIR "/tests/programs/lib/selection_owner.py"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  if (posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go, or read below would never see the end of output
  // when the child exits early.
  close(out[1]);
  from = out[0];
  // Its first line says that it owns the selection; the end of its output, that it failed.
  std::string first;
  char c = 0;
  while (pid > 0 && read(from, &c, 1) == 1 && c != '\n') first += c;
  owns = pid > 0 && first == "owner";
  // From here on an empty pipe makes read return -1, so the loop in output() stops instead of
  // waiting.
  fcntl(from, F_SETFL, fcntl(from, F_GETFL) | O_NONBLOCK);
}

selection_owner_process::~selection_owner_process() {
  if (from >= 0) close(from);
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

const std::string &selection_owner_process::output() {
  char buffer[256];
  ssize_t n = 0;
  while (from >= 0 && (n = read(from, buffer, sizeof buffer)) > 0) lines.append(buffer, size_t(n));
  return lines;
}

void selection_owner_process::release() {
  if (pid > 0) kill(pid, SIGUSR1);
}
