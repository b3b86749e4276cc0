#include "tests/client_interface/game_session_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client_interface/rpc_socket.h"
#include "net/keys/authority_key.h"
#include "net/server_main.h"

extern char **environ;

std::string game_session_fixture::key_dir;

namespace {

constexpr int TEST_KEY_BITS = 1024;
// Passes run this far apart while waiting.
constexpr useconds_t PASS_INTERVAL_US = 2000;

double now_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

int run_program(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void remove_tree(const std::string &path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

int count_of(const std::string &text, const std::string &fragment) {
  int n = 0;
  for (size_t at = text.find(fragment); at != std::string::npos;
       at = text.find(fragment, at + fragment.size()))
    n++;
  return n;
}

std::string from_hex(const std::string &hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The client loads its identity key once per process: the keys are made once too, and go with
// the process.
void game_session_fixture::SetUpTestSuite() {
  if (!key_dir.empty()) return;
  char dir[] = "/tmp/qm_game_keys_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  key_dir = dir;
  std::atexit([] { remove_tree(key_dir); });
  const std::string tool = std::string(QM_BINARY_DIR) + "/bin/quellmoor-keytool";
  const std::string bits = std::to_string(TEST_KEY_BITS);
  ASSERT_EQ(run_program({tool, "make-authority", key_dir, "test-authority", bits}), 0);
  ASSERT_EQ(run_program({tool, "make-key", key_dir, "client", "test-client", key_dir, bits}), 0);
  ASSERT_EQ(run_program({tool, "make-key", key_dir, "server", "quellmoor-dev-server", key_dir, bits}), 0);
}

void game_session_fixture::SetUp() {
  key_dir_variable.emplace("QUELLMOOR_KEY_DIR", key_dir);
  free_authority_key();
  // The framework's start-up installs its signal handlers, arms the watchdog and sets the
  // file-creation mask for good; the holder takes all of it back when the test ends. Before the
  // log fixture, which clears what the start-up reported.
  framework_settings.emplace();
  ASSERT_EQ(server_main_startup(0, nullptr), 1);
  log_file_fixture::SetUp();
  char dir[] = "/tmp/qm_game_session_XXXXXX";
  work_dir = mkdtemp(dir);
}

void game_session_fixture::TearDown() {
  socket_helper *holder = rx.connection_holder();
  if (holder->socket) holder->socket->transport_failed("test teardown");
  run_passes(5);
  stop_server();
  game_host.set(nullptr);
  // The watchdog goes before the log closes: a lag report would open it again on standard output.
  framework_settings.reset();
  log_file_fixture::TearDown();
  if (!work_dir.empty()) remove_tree(work_dir);
  free_authority_key();
  key_dir_variable.reset();
}

int game_session_fixture::start_server(const std::string &script, const char *fault) {
  const std::string script_path = work_dir + "/session.txt";
  const std::string port_path = work_dir + "/port";
  // A file left by an earlier server of this test must not be taken for the new one's.
  unlink(port_path.c_str());
  unlink((work_dir + "/record.txt").c_str());
  {
    std::ofstream out(script_path, std::ios::binary);
    out << script;
  }
  const std::string server = std::string(QM_BINARY_DIR) + "/bin/quellmoor-testserver";
  std::vector<std::string> args = {server,      "--port",   "0",          "--port-file",
                                   port_path,   "--record", work_dir + "/record.txt",
                                   "--script",  script_path, "--fault",   fault,
                                   "--max-seconds", "120"};
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log_path = work_dir + "/server_log.txt";
  posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int spawned = posix_spawn(&server_pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return 0;
  for (test_deadline limit; !limit.passed();) {
    std::string text = read_file(port_path);
    if (!text.empty()) {
      server_port = atoi(text.c_str());
      std::string host = "127.0.0.1:" + std::to_string(server_port);
      game_host.set(host);
      return server_port > 0;
    }
    int status;
    if (waitpid(server_pid, &status, WNOHANG) == server_pid) {
      server_pid = -1;
      return 0;
    }
    // Passes go on meanwhile, so the main loop's watchdog sees no stall.
    run_passes(5);
  }
  return 0;
}

std::string game_session_fixture::stop_server() {
  if (server_pid > 0) {
    kill(server_pid, SIGTERM);
    int status;
    waitpid(server_pid, &status, 0);
    server_pid = -1;
  }
  return server_record();
}

std::string game_session_fixture::server_record() const {
  return read_file(work_dir + "/record.txt");
}

std::vector<std::string> game_session_fixture::server_packets() const {
  // The server writes a long line in pieces: a line without its line feed is still being
  // written, and a wait for n packets must see n whole ones.
  std::vector<std::string> lines;
  const std::string record = server_record();
  for (size_t start = 0, end; (end = record.find('\n', start)) != std::string::npos; start = end + 1)
    if (record.compare(start, 7, "packet ") == 0) lines.push_back(record.substr(start, end - start));
  return lines;
}

bool game_session_fixture::run_until(const std::function<bool()> &done, double max_seconds) {
  double deadline = now_seconds() + max_seconds;
  while (!done()) {
    if (now_seconds() > deadline) return false;
    server_main_loop_pass();
    usleep(PASS_INTERVAL_US);
  }
  return true;
}

void game_session_fixture::run_passes(int passes) {
  for (int i = 0; i < passes; i++) {
    server_main_loop_pass();
    usleep(PASS_INTERVAL_US);
  }
}

bool game_session_fixture::connect_and_authenticate() {
  rx.connect_to_server(0);
  return run_until([this] {
    return rx.history == "connected" || !rx.connection_holder()->socket;
  }) && rx.history == "connected";
}

bool game_session_fixture::wait_for_packets(size_t n) {
  return run_until([&] { return server_packets().size() >= n; });
}
