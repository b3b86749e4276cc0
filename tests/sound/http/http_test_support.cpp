#include "tests/sound/http/http_test_support.h"
#include "tests/support/test_deadline.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

loopback_peer::~loopback_peer() { stop(); }

void loopback_peer::stop() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  if (out_fd >= 0) close(out_fd);
  out_fd = -1;
}

int loopback_peer::start(const std::vector<std::string> &argv, const std::string &marker) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  out_fd = fds[0];
  std::string output;
  for (test_deadline limit; !limit.passed();) {
    pollfd p{out_fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[512];
    ssize_t n = read(out_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, n);
    size_t at = output.find(marker);
    if (at != std::string::npos && output.find('\n', at) != std::string::npos) {
      port = atoi(output.c_str() + at + marker.size());
      return 1;
    }
  }
  stop();
  return 0;
}

int loopback_peer::start_static(const std::string &directory) {
  return start({"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                directory},
               "port ");
}

int loopback_peer::start_faulty(const std::string &directory) {
  return start({"python3", "-u", QM_SOURCE_DIR "/tests/sound/http/http_peer.py", directory}, "port=");
}

std::string loopback_peer::drain(int ms) {
  std::string output;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (out_fd >= 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out_fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(out_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, n);
  }
  return output;
}

int file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

std::string run_command(const std::string &command, int *status) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int st = pclose(pipe);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string sha256sum_of(const std::string &path) {
  return run_command("sha256sum '" + path + "' 2>/dev/null | cut -c1-64 | tr -d '\\n'");
}

std::string gzip_bytes(const std::string &text, const std::string &scratch) {
  std::string plain = scratch + "/gzip_input";
  write_bytes(plain, text);
  run_command("gzip -nf '" + plain + "'");
  std::string out = read_bytes(plain + ".gz");
  unlink((plain + ".gz").c_str());
  return out;
}
