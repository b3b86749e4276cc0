// Loopback HTTP peers for the soundpack download tests: python3's http.server over a directory,
// and http_peer.py for the faulty answers. Each peer process is killed and reaped when its
// holder ends, so no test leaves a server behind. Scratch directories and file helpers are the
// sound fixtures' own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/sound/sound_test_support.h"

class loopback_peer {
 public:
  loopback_peer() = default;
  ~loopback_peer();
  loopback_peer(const loopback_peer &) = delete;
  loopback_peer &operator=(const loopback_peer &) = delete;

  // python3 -m http.server on 127.0.0.1, an ephemeral port, serving directory. 1 when it listens.
  int start_static(const std::string &directory);
  // http_peer.py over directory (see there for the paths it answers). 1 when it listens.
  int start_faulty(const std::string &directory);
  // Any program; 1 once its output holds marker (a number right after it is taken as the port).
  int start(const std::vector<std::string> &argv, const std::string &marker);
  // Output that arrives within ms (the server's request log, for http.server).
  std::string drain(int ms);
  // Kills and reaps the process (also done by the destructor).
  void stop();
  std::string authority() const { return "127.0.0.1:" + std::to_string(port); }

  pid_t pid = -1;
  int port = 0;

 private:
  int out_fd = -1;
};

// Files for the tests (written and read with write_bytes and read_bytes).
int file_exists(const std::string &path);
// Output of a shell command (for sha256sum, gzip, curl); the exit status in *status.
std::string run_command(const std::string &command, int *status = nullptr);
// The file's SHA-256 as sha256sum prints it.
std::string sha256sum_of(const std::string &path);
// gzip of text, made by the gzip program.
std::string gzip_bytes(const std::string &text, const std::string &scratch);
