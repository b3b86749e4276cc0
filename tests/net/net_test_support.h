// Shared pieces of the network tests: a per-process temporary directory, a test certificate made
// with `openssl req` at test time, loopback peer processes (openssl s_server, a python3 ssl
// server), a connection socket that records what happens to it, and a pump that runs the socket
// world's passes until a condition holds.
#pragma once

#include <sys/types.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "net/server_socket_writeable.h"
#include "tests/support/test_deadline.h"

// A directory of this test process, removed at exit.
const std::string &test_temp_dir();
// The RSA 2048 certificate and key of this process (made once), registered as the server
// credentials before init_ssl. 1 when the TLS context is ready.
int test_tls_ready();
const std::string &test_certificate_path();
const std::string &test_key_path();

// A port on 127.0.0.1 that was free a moment ago.
int free_loopback_port();
// A port on 127.0.0.1 where nothing listens (connects are refused), the same one for the whole
// process.
int refused_loopback_port();

// A child process with its standard output on a pipe; killed and reaped on destruction.
class peer_process {
 public:
  peer_process() = default;
  ~peer_process();
  peer_process(const peer_process &) = delete;
  peer_process &operator=(const peer_process &) = delete;
  // Starts the program (argv[0] looked up in PATH); 1 on success.
  int start(const std::vector<std::string> &argv, bool with_stdin = false);
  // Reads output lines until one contains the fragment (or ms pass); 1 when found.
  int wait_for_line(const std::string &fragment, int ms, std::string *line = nullptr);
  // Everything read from the output so far, plus what arrives until end of output or ms.
  std::string read_rest(int ms);
  // Waits for the exit; the exit status as waitpid gives it, -1 when not within ms.
  int wait_exit(int ms);
  void close_stdin();
  pid_t pid = -1;

 private:
  int out_fd = -1;
  int in_fd = -1;
  std::string output;
};

// The python3 ssl peer (see tls_peer.py in the test directory). Modes:
//   close_notify  send "bye\n", then close_notify and close
//   abrupt        send "bye\n", then close the TCP connection without close_notify
//   rst           reset the TCP connection right after the handshake (no session tickets first)
//   sink          read until the end, then print "bytes=N clean=C" (C 1 for close_notify)
//   stream N      send N bytes of the pattern, then close_notify
//   hangup        close the TCP connection before the handshake
//   client PORT   connect to PORT as a TLS client, send "ping\n", print what comes back
// Prints "port=P" once it listens. Returns 1 on success and the port.
int start_python_peer(peer_process &peer, const std::vector<std::string> &mode, int *port);
// openssl s_server on 127.0.0.1 in -rev mode (lines come back reversed), one connection.
int start_openssl_rev_server(peer_process &peer, int *port);

// Test connection: records every event of the socket.
class recording_socket : public vesk_server_socket_writeable {
 public:
  // Refreshes the cached clock first, as a pass would: a peer may have taken seconds to start,
  // and a connect deadline taken from a stale clock would already have passed.
  explicit recording_socket(int ssl_capable = 1);
  ~recording_socket() override;
  const char *get_description() override { return "recording socket"; }
  const char *get_type_name() override { return "recording_socket"; }
  void process_input() override {}
  void per_second_update() override {}
  int write(const char *text) override;
  void do_delayed_close(const char *reason) override;
  void do_transport_failed_close(const char *reason) override;
  void report_connection_accepted() override { accepted++; }
  void start_connection_success() override { connected++; }
  void start_connection_failed(const char *reason) override;
  const char *get_fail_reason() override { return nullptr; }
  vesk_socket_buffer *get_next_outgoing_frame() override;
  // Exactly while the queue below holds a buffer (get_fail_reason gives none).
  int output_pending() override { return outgoing.empty() ? 0 : 1; }
  void read_fd_connected() override;

  // Queues bytes for sending in socket buffers.
  void queue_output(const std::string &bytes);

  // Most bytes a pass takes in (the bound given to read_fd_records).
  int read_size = 32768;
  std::string received;
  std::vector<std::string> failed_reasons;      // start_connection_failed
  std::vector<std::string> transport_reasons;   // do_transport_failed_close
  std::vector<std::string> delayed_reasons;     // do_delayed_close
  int connected = 0;
  int accepted = 0;
  bool close_on_connect_failure = true;
  // Set while the socket lives; cleared by its destructor.
  bool *alive_flag = nullptr;
  std::deque<vesk_socket_buffer *> outgoing;
};

// Runs update_server_time and the read, input and write passes until done() or ms pass.
// Returns done().
bool pump_until(const std::function<bool()> &done, int ms = kTestWaitLimitMs);
// Runs n rounds of passes.
void pump_rounds(int rounds);
// Runs passes until no connection in the world has anything for its write step (the sockets an
// earlier test left connecting or closing have ended by then), so that the selects a test counts
// are its own. Returns whether that came.
bool pump_until_write_steps_idle(int ms = kTestWaitLimitMs);
// Number of open descriptors of this process.
int open_descriptor_count();
// Waits (bounded) until the descriptor has bytes bytes waiting to be read; 1 when it has.
int wait_until_readable_bytes(int fd, int bytes);
// Waits (bounded) until every byte written to the TCP socket has reached its peer; 1 when so.
int wait_until_sent_out(int fd);
