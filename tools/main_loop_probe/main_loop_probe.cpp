// main_loop_probe <mode> <log file>: starts the main-loop framework with its log in the file, runs
// passes 20 ms apart and then does what the mode asks:
//   term, hup, int, quit, abrt, bus   raise that signal (exit 6)
//   fpe                               raise SIGFPE (exit 7)
//   segv                              write through a null pointer (exit 2)
//   segv2                             as segv, and fault again inside the report (exit 3)
//   stall                             block one pass for three seconds, then finish (exit 0)
//   hang                              block for good; watchdog shortened to 4 ticks (exit 4)
//   hang2                             as hang, and the final report hangs too (exit 5)
//   eintr                             a 2500 ms blocking read that SIGALRM interrupts (exit 0)
//   keeper_exit                       starts the keeper (acting after 100 ms without a pass), lets
//                                     it act, then exits with exit(1); a static object's
//                                     destructor prints "keeper at static destruction: running=R
//                                     steps=S", S the steps it made while the destructor waited
//                                     300 ms (exit 1; 103 when the keeper never acted)
// The stall mode sets the locale from the environment (LC_ALL) first and prints the decimal point
// the locale uses.
#include <arpa/inet.h>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "net/crash_report.h"
#include "net/fatal_signals.h"
#include "net/server_main.h"
#include "net/server_main_app_hooks.h"
#include "net/tcp_socket.h"

namespace {

volatile sig_atomic_t fault_in_report = 0;
volatile sig_atomic_t hang_in_crash_dump = 0;
volatile sig_atomic_t block_seconds = 0;
bool keeper_mode = false;

// Made before main, so destroyed after whatever exit registers later: what it sees of the keeper
// is what every static destructor of the program would.
struct static_destruction_witness {
  ~static_destruction_witness() {
    if (!keeper_mode) return;
    const int running = server_main_keeper_running();
    const int before = server_main_keeper_steps();
    struct timespec pause = {0, 300 * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
    char line[128];
    const int length =
        std::snprintf(line, sizeof line, "keeper at static destruction: running=%d steps=%d\n",
                      running, server_main_keeper_steps() - before);
    if (write(1, line, size_t(length)) != length) {
    }
  }
} witness;

int64_t monotonic_ms() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Sleeps the whole time although SIGALRM interrupts the sleep every second.
void sleep_ms(int ms) {
  int64_t until = monotonic_ms() + ms;
  for (int64_t left; (left = until - monotonic_ms()) > 0;) {
    struct timespec pause = {static_cast<time_t>(left / 1000), static_cast<long>((left % 1000) * 1000000)};
    nanosleep(&pause, nullptr);
  }
}

void run_passes(int count) {
  for (int i = 0; i < count; i++) {
    server_main_loop_pass();
    sleep_ms(20);
  }
}

int eintr_probe() {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<struct sockaddr *>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<struct sockaddr *>(&address), &length);
  listen(listener, 4);
  vesk_tcp_socket client;
  if (client.blocking_connect(&address, ntohs(address.sin_port), 2000) != 1) return 1;
  char buffer[16];
  int64_t start = monotonic_ms();
  // Keep the watchdog quiet by running a pass between reads.
  server_main_loop_pass();
  int result = client.blocking_read(buffer, sizeof buffer, 2500);
  int64_t elapsed = monotonic_ms() - start;
  std::printf("read=%d elapsed_ms=%lld\n", result, static_cast<long long>(elapsed));
  client.close();
  close(listener);
  return 0;
}

}  // namespace

void app_hook_library_notify(const char *text, int level, int module_id) {
  library_code_notify(text, level, module_id);
}

void app_hook_pre_startup(int, char **) {}
void app_hook_startup() {
  crash_report_set_section("boot complete");
  if (keeper_mode) server_main_start_keeper(100);
}
void app_hook_main_loop_start() {}
void app_hook_after_command_parsing() {
  if (block_seconds > 0) {
    int seconds = block_seconds;
    block_seconds = 0;
    sleep_ms(seconds * 1000);
  } else if (block_seconds < 0) {
    for (;;) pause();
  }
}
void app_hook_per_second() {}
void app_hook_stall_select() {}
int app_hook_exit_code() { return 0; }
void app_hook_print_crash_info() {
  crash_report_write_info();
  if (fault_in_report) *static_cast<volatile int *>(nullptr) = 1;
}
void app_hook_crash_dump(int) {
  if (hang_in_crash_dump)
    for (;;) pause();
}
void app_hook_watchdog_tick() { crash_report_watchdog_tick(); }
void app_hook_stall_report(double seconds) { crash_report_stall_report(seconds); }

int main(int argc, char **argv) {
  if (argc < 3) return 100;
  std::string mode = argv[1];
  if (mode == "stall") {
    std::setlocale(LC_ALL, "");
    std::printf("decimal_point=%s\n", std::localeconv()->decimal_point);
    std::fflush(stdout);
  }
  if (!open_logfile(argv[2])) return 101;
  if (mode == "hang" || mode == "hang2") watchdog_set_timing_for_test(4, 1);
  keeper_mode = mode == "keeper_exit";
  if (!server_main_startup(0, nullptr)) return 102;
  run_passes(5);
  struct named_signal {
    const char *name;
    int number;
  };
  const named_signal signals[] = {{"term", SIGTERM}, {"hup", SIGHUP}, {"int", SIGINT}, {"quit", SIGQUIT},
                                  {"abrt", SIGABRT}, {"bus", SIGBUS},  {"fpe", SIGFPE}};
  for (const named_signal &entry : signals)
    if (mode == entry.name) raise(entry.number);
  if (mode == "segv" || mode == "segv2") {
    fault_in_report = mode == "segv2";
    *static_cast<volatile int *>(nullptr) = 1;
  }
  if (mode == "stall") {
    block_seconds = 3;
    run_passes(10);
  }
  if (mode == "hang" || mode == "hang2") {
    hang_in_crash_dump = mode == "hang2";
    block_seconds = -1;
    run_passes(1);
  }
  if (mode == "eintr") return eintr_probe();
  if (keeper_mode) {
    // No pass from here on: the keeper acts.
    for (int waited = 0; server_main_keeper_steps() < 2; waited += 10) {
      if (waited > 10000) return 103;
      sleep_ms(10);
    }
    std::printf("keeper acted\n");
    std::fflush(stdout);
    exit(1);
  }
  return server_main_shutdown();
}
