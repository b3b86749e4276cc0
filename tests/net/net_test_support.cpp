/*
 * Gives the network tests their peers, credentials and waiting loops. Process-wide things are
 * built on first use and kept: the certificate setup asks for its paths, which in turn ask for the
 * temporary directory. A peer runs as a child whose output gathers in one buffer, where the start
 * functions look for the line that says it is listening. The test's own connections move on
 * through the pump functions, whose passes take queued output from a recording_socket and leave
 * input and close reasons in its fields. Waiting is bounded by deadlines on a steady clock, so
 * changes of the wall clock do not matter.
 */
#include "tests/net/net_test_support.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "net/server_socket.h"
#include "net/server_time.h"
#include "net/tls_context.h"
#include "tests/support/process_state_guard.h"

namespace {

std::string make_temp_dir() {
  char pattern[] = "/tmp/qm_net_XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a pointer
  // to a literal.
  const char *made = mkdtemp(pattern);
  return made ? made : "/tmp";
}

struct temp_dir_holder {
  std::string path = make_temp_dir();
  ~temp_dir_holder() {
    std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) {
    }
  }
};

temp_dir_holder &temp_holder() {
  static temp_dir_holder holder;
  return holder;
}

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

const std::string &test_temp_dir() { return temp_holder().path; }

const std::string &test_certificate_path() {
  static std::string path = test_temp_dir() + "/cert.pem";
  return path;
}

const std::string &test_key_path() {
  static std::string path = test_temp_dir() + "/key.pem";
  return path;
}

int test_tls_ready() {
  // The initializer runs once and its result is kept, so a failure to make the certificate also
  // answers 0 to later calls, without another try.
  static int ready = [] {
    std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout '" +
                          test_key_path() + "' -out '" + test_certificate_path() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return 0;
    ssl_add_server_certificate_file(test_certificate_path().c_str());
    ssl_add_server_private_key_file(test_key_path().c_str());
    // The context lives as long as the process, and SIGPIPE stays ignored with it.
    int result = 0;
    run_process_wide_setup([&] { result = init_ssl(); });
    return result;
  }();
  return ready;
}

// Binding to port 0, left by the zeroed address, lets the kernel choose, and getsockname tells
// which port it chose. Closing the socket gives the port up again, so another process may take it
// before the caller does; start_openssl_rev_server tries again for that reason.
int free_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<struct sockaddr *>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

int refused_loopback_port() {
  // A socket bound to the port and never listening keeps it: connects to it are refused, and no
  // other process (tests run side by side) can start listening there. Held for the process.
  static const int port = [] {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A failure gives port 0, and the static keeps that answer for later calls too.
    if (fd < 0 || bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<struct sockaddr *>(&address), &length) != 0)
      return 0;
    return int(ntohs(address.sin_port));
  }();
  return port;
}

peer_process::~peer_process() {
  // wait_exit sets pid to -1 once the child is reaped. Without this test kill(-1) would signal
  // every process this user may signal. SIGKILL cannot be caught, so the waitpid without a timeout
  // is not left waiting on the child's good will.
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (out_fd >= 0) close(out_fd);
  if (in_fd >= 0) close(in_fd);
}

int peer_process::start(const std::vector<std::string> &argv, bool with_stdin) {
  int out_pipe[2], in_pipe[2] = {-1, -1};
  // Close-on-exec keeps the original pipe ends out of the started program, while the copies dup2
  // makes stay open there. Otherwise the child would hold the write end of its own input and never
  // see it end after close_stdin.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return 0;
  if (with_stdin && pipe2(in_pipe, O_CLOEXEC) != 0) return 0;
  pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 2);
    dup2(with_stdin ? in_pipe[0] : null_fd, 0);
    std::vector<char *> args;
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached when execvp fails. The child is a copy of the test process, and exit would run its
    // static destructors, which would remove the parent's temporary directory. start has returned
    // 1 by then or will, so a missing program shows only as exit code 127 from wait_exit.
    _exit(127);
  }
  // The parent has to drop its copy of the write end, or reads from out_fd would not see the end
  // of output when the child exits.
  close(out_pipe[1]);
  out_fd = out_pipe[0];
  if (with_stdin) {
    close(in_pipe[0]);
    in_fd = in_pipe[1];
  }
  return pid > 0;
}

void peer_process::close_stdin() {
  if (in_fd >= 0) close(in_fd);
  // Makes a second call do nothing, and keeps the destructor from closing a descriptor number that
  // may have been reused.
  in_fd = -1;
}

int peer_process::wait_for_line(const std::string &fragment, int ms, std::string *line) {
  int64_t deadline = now_ms() + ms;
  // Start of the first line not yet examined. It begins at 0 in each call, so a line found by an
  // earlier call is found again. An unfinished line waits for its line feed: after "ab\npor" the
  // search stands at 3, and when "t=5\n" arrives the next candidate is "port=5".
  size_t searched = 0;
  for (;;) {
    size_t end;
    while ((end = output.find('\n', searched)) != std::string::npos) {
      std::string candidate = output.substr(searched, end - searched);
      searched = end + 1;
      if (candidate.find(fragment) != std::string::npos) {
        if (line) *line = candidate;
        return 1;
      }
    }
    int64_t left = deadline - now_ms();
    // Tested after the scan, so lines already read are found even when ms is 0.
    if (left <= 0) return 0;
    struct pollfd watch = {out_fd, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the deadline test above ends the
    // wait.
    if (poll(&watch, 1, static_cast<int>(left)) <= 0) continue;
    char piece[4096];
    ssize_t got = read(out_fd, piece, sizeof piece);
    // End of output or a read error: no further line can come, so the call gives up before its
    // deadline.
    if (got <= 0) return 0;
    output.append(piece, static_cast<size_t>(got));
  }
}

std::string peer_process::read_rest(int ms) {
  int64_t deadline = now_ms() + ms;
  for (;;) {
    // The deadline covers the whole call, so a child that keeps writing cannot extend it.
    int64_t left = deadline - now_ms();
    if (left <= 0) break;
    struct pollfd watch = {out_fd, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left)) <= 0) break;
    char piece[4096];
    ssize_t got = read(out_fd, piece, sizeof piece);
    if (got <= 0) break;
    output.append(piece, static_cast<size_t>(got));
  }
  return output;
}

// Polls, since waitpid has no timeout of its own. The status is raw: an exit with code 3 comes
// back as 768, and callers need WIFEXITED and WEXITSTATUS to read it. With ms 0 the child is not
// looked at and the result is -1. Output is not read meanwhile, so a child that fills its pipe
// stays blocked.
int peer_process::wait_exit(int ms) {
  int64_t deadline = now_ms() + ms;
  while (now_ms() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // The reaped pid may be given to another process, which the destructor must not kill. After
      // a timeout pid stays set, and the destructor still ends the child.
      pid = -1;
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

int start_python_peer(peer_process &peer, const std::vector<std::string> &mode, int *port) {
  std::vector<std::string> argv = {"python3", std::string(QM_SOURCE_DIR) + "/tests/net/tls_peer.py"};
  if (mode.empty() || mode[0] != "client") {
    if (!test_tls_ready()) return 0;
    argv.push_back(test_certificate_path());
    argv.push_back(test_key_path());
  }
  argv.insert(argv.end(), mode.begin(), mode.end());
  if (!peer.start(argv)) return 0;
  // A client peer listens on nothing and prints no port, so *port is left untouched.
  if (mode[0] == "client") return 1;
  std::string line;
  // The number is taken from the sixth character on, so the line has to begin with the fragment:
  // "port=40123" gives 40123.
  if (!peer.wait_for_line("port=", 60000, &line)) return 0;
  *port = std::atoi(line.c_str() + 5);
  return *port > 0;
}

int start_openssl_rev_server(peer_process &peer, int *port) {
  if (!test_tls_ready()) return 0;
  for (int attempt = 0; attempt < 5; attempt++) {
    *port = free_loopback_port();
    std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(*port),
                                     "-cert", test_certificate_path(), "-key", test_key_path(),
                                     "-rev", "-naccept", "1"};
    if (!peer.start(argv)) return 0;
    // A server that exits ends its output, which makes this return 0 at once instead of after the
    // full minute. It must then be reaped before the next start, which overwrites pid.
    if (peer.wait_for_line("ACCEPT", 60000)) return 1;
    // Another process took the port first: this server gives up, and the next tries another.
    peer.wait_exit(kTestWaitLimitMs);
  }
  return 0;
}

recording_socket::recording_socket(int ssl_capable) : vesk_server_socket_writeable(0, ssl_capable) {
  update_server_time();
}

recording_socket::~recording_socket() {
  // Only buffers still queued are released here; those handed out by get_next_outgoing_frame have
  // left the deque and belong to their taker.
  for (vesk_socket_buffer *buffer : outgoing) vesk_socket_buffer::release(buffer);
  if (alive_flag) *alive_flag = false;
}

int recording_socket::write(const char *text) {
  queue_output(text);
  return 1;
}

void recording_socket::queue_output(const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    vesk_socket_buffer *buffer = vesk_socket_buffer::get();
    buffer->reset();
    // append returns how many bytes it took, and the rest goes into further buffers: if one held
    // 1000 bytes, 2500 would fill three. Empty input queues nothing.
    done += static_cast<size_t>(buffer->append(bytes.data() + done, static_cast<int>(bytes.size() - done)));
    outgoing.push_back(buffer);
  }
}

vesk_socket_buffer *recording_socket::get_next_outgoing_frame() {
  if (outgoing.empty()) return nullptr;
  vesk_socket_buffer *buffer = outgoing.front();
  outgoing.pop_front();
  return buffer;
}

void recording_socket::read_fd_connected() {
  std::vector<char> buffer(static_cast<size_t>(read_size));
  int got = read_fd_records(buffer.data(), read_size);
  // A result of zero or less adds nothing. The explicit length keeps NUL bytes in the received
  // data.
  if (got > 0) received.append(buffer.data(), static_cast<size_t>(got));
}

void recording_socket::do_delayed_close(const char *reason) {
  // Recorded before the base class acts on the close. A null reason is stored as "(null)", because
  // a std::string cannot be built from a null pointer.
  delayed_reasons.push_back(reason ? reason : "(null)");
  vesk_server_socket_writeable::do_delayed_close(reason);
}

void recording_socket::do_transport_failed_close(const char *reason) {
  transport_reasons.push_back(reason ? reason : "(null)");
  vesk_server_socket_writeable::do_transport_failed_close(reason);
}

void recording_socket::start_connection_failed(const char *reason) {
  failed_reasons.push_back(reason ? reason : "(null)");
  // With the flag off the failure is only recorded, and the test decides what happens to the
  // socket.
  if (close_on_connect_failure) transport_failed(reason);
}

bool pump_until(const std::function<bool()> &done, int ms) {
  int64_t deadline = now_ms() + ms;
  // The condition is tested before the deadline, so one met by the last pass still counts, and one
  // that already holds runs no pass at all.
  while (!done()) {
    if (now_ms() > deadline) return false;
    // The clock comes first so that the passes work with the current time, and writing comes last
    // so that output queued while input is processed can leave in the same round.
    update_server_time();
    vesk_server_socket::read_sockets();
    vesk_server_socket::process_input_all();
    vesk_server_socket::write_sockets();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

// Rounds run back to back without a sleep, so a peer gets no set time to answer; waiting for one
// is the work of pump_until.
void pump_rounds(int rounds) {
  for (int i = 0; i < rounds; i++) {
    update_server_time();
    vesk_server_socket::read_sockets();
    vesk_server_socket::process_input_all();
    vesk_server_socket::write_sockets();
  }
}

bool pump_until_write_steps_idle(int ms) {
  return pump_until(
      [] {
        // The walk starts afresh at each check, because the passes in between may change the list.
        // A single socket with a step due keeps the pump going.
        for (vesk_server_socket_writeable *socket = first_writeable_socket(); socket;
             socket = next_writeable_socket(socket))
          if (socket->write_step_due()) return false;
        return true;
      },
      ms);
}

int open_descriptor_count() {
  int count = 0;
  DIR *dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  // Skips "." and "..". With descriptors 0, 1 and 2 open the listing also shows the one opendir
  // uses, so 4 entries give 3.
  while (struct dirent *entry = readdir(dir))
    if (entry->d_name[0] != '.') count++;
  closedir(dir);
  return count - 1;  // the directory's own descriptor
}

int wait_until_readable_bytes(int fd, int bytes) {
  int64_t deadline = now_ms() + kTestWaitLimitMs;
  for (;;) {
    int waiting = 0;
    // FIONREAD counts the waiting bytes without consuming them, so the code under test still finds
    // them all.
    if (ioctl(fd, FIONREAD, &waiting) != 0) return 0;
    if (waiting >= bytes) return 1;
    if (now_ms() > deadline) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

int wait_until_sent_out(int fd) {
  int64_t deadline = now_ms() + kTestWaitLimitMs;
  for (;;) {
    int unsent = 0;
    // For a TCP socket this counts bytes the peer has not acknowledged, sent or not. Zero means
    // they reached the peer's system, not that its program has read them.
    if (ioctl(fd, SIOCOUTQ, &unsent) != 0) return 0;
    if (unsent == 0) return 1;
    if (now_ms() > deadline) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}
