// Bytes per second received through the socket world from a loopback TLS peer (the python3 ssl
// peer of the network tests streaming a fixed pattern), beside `openssl s_client` reading the
// same stream from the same peer. Prints "ratio: <ours / s_client>".
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/rpc/rpc_socket.h"
#include "net/server_socket.h"
#include "net/server_socket_writeable.h"
#include "net/server_time.h"
#include "net/tls_context.h"

namespace {

// The length is handed to the peer as an argument and compared with the received count afterwards,
// so both sides must use this one constant. 64 MiB is 67,108,864 bytes.
constexpr long STREAM_BYTES = 64L * 1024 * 1024;

// Cuts the compile-time path of this source at its last "/bench/", so
// "/work/bench/tls_receive.cpp" gives "/work". The build must therefore pass the compiler a path
// that contains "/bench/".
std::string source_root() {
  std::string file = __FILE__;
  return file.substr(0, file.rfind("/bench/"));
}

// The directory is made on the first call and its name kept, so the certificate written by main
// and the paths given to each peer agree. mkdtemp overwrites the X characters in place, which is
// why the pattern is a writable array.
std::string temp_dir() {
  static std::string dir = [] {
    char pattern[] = "/tmp/qm_bench_XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return dir;
}

// In both fields -1 means there is nothing to wait for or close, which finish checks.
struct child {
  pid_t pid = -1;
  int out = -1;
};

// Forks and runs argv, looked up on PATH. With capture, the child's stdout comes back through a
// pipe in out; otherwise it is discarded. Stdin and stderr are /dev/null either way.
child spawn(const std::vector<std::string> &argv, bool capture) {
  int pipe_fds[2] = {-1, -1};
  if (capture && pipe(pipe_fds) != 0) return {};
  child made;
  made.pid = fork();
  if (made.pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    dup2(capture ? pipe_fds[1] : null_fd, 1);
    dup2(null_fd, 2);
    dup2(null_fd, 0);
    std::vector<char *> args;
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which would otherwise run or be flushed twice.
    _exit(127);
  }
  if (capture) {
    // The parent must drop its copy of the write end, or a read would never see end of file after
    // the child dies, and start_stream_peer would hang.
    close(pipe_fds[1]);
    made.out = pipe_fds[0];
  }
  return made;
}

// Starts the streaming peer and returns its port (0 on failure).
int start_stream_peer(child *peer) {
  *peer = spawn({"python3", source_root() + "/tests/net/tls_peer.py", temp_dir() + "/cert.pem",
                 temp_dir() + "/key.pem", "stream", std::to_string(STREAM_BYTES)},
                true);
  // Reads a byte at a time up to the first newline. "port=40123" yields 40123 from offset 5; a
  // peer that exits without that line yields 0.
  std::string line;
  char c;
  while (read(peer->out, &c, 1) == 1 && c != '\n') line += c;
  return line.rfind("port=", 0) == 0 ? std::atoi(line.c_str() + 5) : 0;
}

// Waits before closing the pipe, so the peer can still write to its stdout until it exits by
// itself.
void finish(child *peer) {
  if (peer->pid > 0) waitpid(peer->pid, nullptr, 0);
  if (peer->out >= 0) close(peer->out);
}

// Adds up the received bytes and drops the data. Both the failed connection and the transport's
// close set ended, which is the only thing that stops the benchmark's loop.
class counting_socket : public vesk_server_socket_writeable {
 public:
  counting_socket() : vesk_server_socket_writeable(0, 1) {}
  const char *get_description() override { return "bench socket"; }
  const char *get_type_name() override { return "counting_socket"; }
  void process_input() override {}
  void per_second_update() override {}
  int write(const char *) override { return 0; }
  void do_delayed_close(const char *reason) override { vesk_server_socket_writeable::do_delayed_close(reason); }
  void do_transport_failed_close(const char *reason) override {
    ended = true;
    vesk_server_socket_writeable::do_transport_failed_close(reason);
  }
  void start_connection_success() override {}
  void start_connection_failed(const char *reason) override {
    ended = true;
    transport_failed(reason);
  }
  const char *get_fail_reason() override { return nullptr; }
  vesk_socket_buffer *get_next_outgoing_frame() override { return nullptr; }
  void read_fd_connected() override {
    // The game connection's read of a pass.
    static char buffer[RPC_SOCKET_PASS_BYTES];
    // The buffer is overwritten on every call because only the count matters. A zero or negative
    // result adds nothing.
    long got = read_fd_records(buffer, sizeof buffer);
    if (got > 0) bytes += got;
  }
  long bytes = 0;
  bool ended = false;
};

// Each iteration overwrites its rate, so main prints the last one. Zero means that the benchmark
// produced no figure.
double ours_rate = 0;
double s_client_rate = 0;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SocketWorldTlsReceive(benchmark::State &state) {
  for (auto _ : state) {
    child peer;
    int port = start_stream_peer(&peer);
    if (!port) {
      state.SkipWithError("peer did not start");
      return;
    }
    // The clock starts once the port is known, which keeps Python's startup out of the figure.
    // Connecting and the TLS handshake are included.
    auto start = std::chrono::steady_clock::now();
    auto *socket = new counting_socket;
    update_server_time();
    socket->start_connection("127.0.0.1", port);
    while (!socket->ended) {
      update_server_time();
      vesk_server_socket::read_sockets();
      vesk_server_socket::process_input_all();
      vesk_server_socket::write_sockets();
    }
    double seconds = seconds_since(start);
    // The count is copied out before the further read_sockets pass, so the socket is not touched
    // after it. The clock jump and that pass fall outside the measured time.
    long bytes = socket->bytes;
    server_time_seconds += 100;
    vesk_server_socket::read_sockets();
    finish(&peer);
    ours_rate = static_cast<double>(bytes) / seconds;
    state.SetIterationTime(seconds);
    state.counters["MB_per_s"] = ours_rate / 1e6;
    // A refused connection also ends the loop, so the byte count is what tells a full run from a
    // broken one.
    if (bytes != STREAM_BYTES) state.SkipWithError("stream incomplete");
  }
}
BENCHMARK(BM_SocketWorldTlsReceive)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpensslSClientBaseline(benchmark::State &state) {
  for (auto _ : state) {
    child peer;
    int port = start_stream_peer(&peer);
    if (!port) {
      state.SkipWithError("peer did not start");
      return;
    }
    auto start = std::chrono::steady_clock::now();
    // Stdin is /dev/null and reports end of file at once; -ign_eof keeps s_client reading until
    // the peer closes. Its process startup is part of the measured time.
    child reader = spawn({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-quiet",
                          "-ign_eof"},
                         false);
    waitpid(reader.pid, nullptr, 0);
    double seconds = seconds_since(start);
    finish(&peer);
    s_client_rate = static_cast<double>(STREAM_BYTES) / seconds;
    state.SetIterationTime(seconds);
    state.counters["MB_per_s"] = s_client_rate / 1e6;
  }
}
BENCHMARK(BM_OpensslSClientBaseline)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace


int main(int argc, char **argv) {
  // A write to a closed connection then returns an error instead of killing the process.
  signal(SIGPIPE, SIG_IGN);
  // The key has no passphrase (-nodes), so the peer can load it unattended. Both files must exist
  // before the first benchmark starts a peer.
  std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " +
                        temp_dir() + "/key.pem -out " + temp_dir() + "/cert.pem >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 || !init_ssl()) {
    std::printf("cannot set up TLS\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Skipped when a filter left the baseline out, which also avoids dividing by zero.
  if (s_client_rate > 0)
    std::printf("socket world %.1f MB/s, openssl s_client %.1f MB/s\nratio: %.2f\n", ours_rate / 1e6,
                s_client_rate / 1e6, ours_rate / s_client_rate);
  std::string cleanup = "rm -rf " + temp_dir();
  return std::system(cleanup.c_str()) == 0 ? 0 : 0;
}
