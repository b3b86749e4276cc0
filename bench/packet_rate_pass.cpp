// What the game connection's part of a main-loop pass (the read, input and write steps) costs
// while the server sends 100, 1,000 and 10,000 small packets a second, each in a TLS record of its
// own as a busy server's loop sends them. At 50 passes a second that is 2, 20 and 200 packets a
// pass. The connection is the library's RPC socket with the client's receive handlers and its
// tagged-text parser (a receiver that counts where the window would draw); the server is the
// library's server role in this process, and its work is not counted. Processor time of the
// pass, per pass and per packet taken in, and the packets still waiting after 10 s of passes (a
// pass that cannot keep up leaves them behind). The baseline is the pass of the same connection
// with nothing arriving: prints "ratio: <pass at 10,000 a second / idle pass>".
//
//   bench_packet_rate_pass [--benchmark_repetitions=N]   (figures of a run are their medians)
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client_interface/ambo_rpc_socket_generic.pb.h"
#include "client_interface/receive_handlers.h"
#include "client_interface/recording_receiver.h"
#include "foundation/string_buffer.h"
#include "net/keys/key_dir.h"
#include "net/keys/tolm.h"
#include "net/listening_socket.h"
#include "net/rpc/rpc_socket.h"
#include "net/server_socket.h"
#include "net/server_time.h"
#include "net/tls_context.h"

namespace {

constexpr int PASSES_A_SECOND = 50;
constexpr int SECONDS_OF_PASSES = 10;

// The source tree: this file's path, which the build gives relative to the build directory,
// the folder above the program's own.
std::string source_root() {
  std::string file = __FILE__;
  std::string root = file.substr(0, file.rfind("/bench/"));
  if (!root.empty() && root[0] == '/') return root;
  char program[4096];
  ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) return root;
  std::string build(program, static_cast<size_t>(length));
  build = build.substr(0, build.rfind('/'));
  return build.substr(0, build.rfind('/')) + "/" + root;
}

std::string temp_dir() {
  static std::string dir = [] {
    char pattern[] = "/tmp/qm_bench_XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return dir;
}

double thread_seconds() {
  struct timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// Counts the packets and the text the parser hands over, and records nothing.
class counting_receiver : public vesk_recording_receiver {
 public:
  long packets = 0;
  size_t text_bytes = 0;
  void process_rx_text_command(const char *bytes, int length) override {
    packets++;
    vesk_game_receiver::process_rx_text_command(bytes, length);
  }
  void begin_rx_text_batch() override {}
  void end_rx_text_batch() override {}
  void output_rx_text(const char *, int count) override { text_bytes += static_cast<size_t>(count); }
  void process_tagged_data(const char *, const char *, int) override {}
};

counting_receiver receiver;
int client_ready = 0;
int server_ready = 0;

void client_status(vesk_server_rpc_socket *socket, const char *, const char *fail) {
  if (fail) return;
  wendle_register_receive_handlers(&socket->ci, &receiver);
  client_ready = 1;
}

void server_status(vesk_server_rpc_socket *, const char *, const char *fail) {
  if (!fail) server_ready = 1;
}

tolm *server_key = nullptr;
vesk_server_rpc_socket *server_side = nullptr;
vesk_server_rpc_socket *client_side = nullptr;

struct listener : vesk_listening_socket {
  vesk_server_socket_writeable *make_connection_socket() override {
    server_side = new vesk_server_rpc_socket(0, server_key, RPC_CHANNEL_SERVER, &server_status);
    return server_side;
  }
};

void pass() {
  update_server_time();
  vesk_server_socket::read_sockets();
  vesk_server_socket::process_input_all();
  vesk_server_socket::write_sockets();
}

// A connected, authenticated pair; 1 when it stands.
int connect_pair() {
  vesk_fixed_string error;
  server_key = vesk_load_server_key(error);
  tolm *client_key = vesk_load_client_identity_key(error);
  if (!server_key || !client_key) {
    std::printf("cannot load the keys: %s\n", error.data());
    return 0;
  }
  auto *listening = new listener;
  char reason[256];
  if (!listening->open("127.0.0.1", 0, reason, sizeof reason)) return 0;
  client_side = new vesk_server_rpc_socket(0, client_key, RPC_CHANNEL_CLIENT, &client_status);
  update_server_time();
  client_side->start_connection("127.0.0.1", listening->port);
  for (int i = 0; i < 100000 && !(client_ready && server_ready); i++) {
    pass();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (!client_ready || !server_ready) return 0;
  // Each record goes out when it is written, not held until the last is acknowledged.
  int on = 1;
  return setsockopt(server_side->net_socket.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

long sent = 0;

// The server sends one packet in a record of its own.
void send_packet() {
  vesk_client_rpc::text_block message;
  message.set_text("Line " + std::to_string(sent) + " of the battle: the wolf snarls at you.\n");
  server_side->ci.tx_send_packet("text_block", &message);
  server_side->process_input();
  server_side->write_fd();
  sent++;
}

// Bytes through the descriptor of a TLS object's read or write side.
uint64_t descriptor_bytes(BIO *side, bool written) {
  BIO *descriptor = BIO_find_type(side, BIO_TYPE_SOCKET);
  if (!descriptor) return 0;
  return written ? BIO_number_written(descriptor) : BIO_number_read(descriptor);
}

// Until the bytes the server has written have reached the client's side: read, or waiting to be
// read (at most 50 ms: on a busy machine the system may take its time).
void wait_sent_out() {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  const uint64_t written = descriptor_bytes(SSL_get_wbio(server_side->ssl), true);
  for (;;) {
    int waiting = 0;
    ioctl(client_side->net_socket.fd, FIONREAD, &waiting);
    if (descriptor_bytes(SSL_get_rbio(client_side->ssl), false) + static_cast<uint64_t>(waiting) >= written) return;
    if (std::chrono::steady_clock::now() > end) return;
  }
}

// Passes until the client has what was sent, as far as it can take it; the next run starts clean.
void catch_up() {
  for (int i = 0; i < 1000000 && receiver.packets < sent; i++) pass();
}

// Each run's figures by rate; with repetitions the summary gives their medians.
std::map<int, std::vector<double>> pass_seconds;
std::map<int, std::vector<double>> behind;

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_PassAtPacketsASecond(benchmark::State &state) {
  const int rate = static_cast<int>(state.range(0));
  catch_up();
  const long received_before = receiver.packets;
  const long sent_before = sent;
  double total = 0;
  for (auto _ : state) {
    for (int i = 0; i < rate / PASSES_A_SECOND; i++) send_packet();
    wait_sent_out();
    double start = thread_seconds();
    pass();
    double seconds = thread_seconds() - start;
    total += seconds;
    state.SetIterationTime(seconds);
  }
  const long packets = sent - sent_before;
  const long taken = receiver.packets - received_before;
  const long left = packets - taken;
  behind[rate].push_back(static_cast<double>(left));
  pass_seconds[rate].push_back(total / static_cast<double>(state.iterations()));
  state.counters["packets_a_pass"] = rate / PASSES_A_SECOND;
  state.counters["us_per_packet_taken"] = taken ? total / static_cast<double>(taken) * 1e6 : 0;
  state.counters["behind_after_10s"] = static_cast<double>(left);
}
BENCHMARK(BM_PassAtPacketsASecond)
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(PASSES_A_SECOND * SECONDS_OF_PASSES)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  signal(SIGPIPE, SIG_IGN);
  std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " +
                        temp_dir() + "/key.pem -out " + temp_dir() + "/cert.pem >/dev/null 2>&1";
  ssl_add_server_certificate_file((temp_dir() + "/cert.pem").c_str());
  ssl_add_server_private_key_file((temp_dir() + "/key.pem").c_str());
  setenv(VESK_KEY_DIR_ENV, (source_root() + "/data/keys").c_str(), 0);
  int ready = std::system(command.c_str()) == 0 && init_ssl() && connect_pair();
  std::string cleanup = "rm -rf " + temp_dir();
  if (std::system(cleanup.c_str()) != 0) std::printf("cannot remove %s\n", temp_dir().c_str());
  if (!ready) {
    std::printf("cannot set up the connection\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double idle = median(pass_seconds[0]);
  if (idle > 0) {
    std::printf("pass (median of %zu runs): idle %.1f us; 100 packets a second %.1f us (%.0f behind after %d s),"
                " 1,000 %.1f us (%.0f), 10,000 %.1f us (%.0f)\n",
                pass_seconds[0].size(), idle * 1e6, median(pass_seconds[100]) * 1e6, median(behind[100]),
                SECONDS_OF_PASSES, median(pass_seconds[1000]) * 1e6, median(behind[1000]),
                median(pass_seconds[10000]) * 1e6, median(behind[10000]));
    std::printf("ratio: %.2f (pass at 10,000 packets a second / idle pass)\n", median(pass_seconds[10000]) / idle);
  }
  return 0;
}
