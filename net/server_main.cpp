#include "net/server_main.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "foundation/delayed_event.h"
#include "foundation/file_creation_mask.h"
#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "foundation/thread.h"
#include "net/fatal_signals.h"
#include "net/forked_process.h"
#include "net/server_main_app_hooks.h"
#include "net/server_socket.h"
#include "net/server_time.h"
#include "net/tls_context.h"

std::atomic<int> server_main_watchdog_counter{0};

namespace {

constexpr double NO_SHORTEST_YET = 1e15;

struct loop_window {
  int count = 0;
  double sum = 0;
  double longest = 0;
  double shortest = NO_SHORTEST_YET;
  double lag = 0;

  void reset() { *this = loop_window(); }
  void add(double interval, double lag_threshold) {
    if (interval < shortest) shortest = interval;
    if (interval > longest) longest = interval;
    sum += interval;
    if (interval > lag_threshold) lag += interval - lag_threshold;
    count++;
  }
  void read(double *shortest_out, double *longest_out, double *average_out, double *lag_out) {
    *shortest_out = shortest < longest ? shortest : longest;
    *longest_out = longest;
    *average_out = count ? sum / count : 0;
    *lag_out = lag;
    reset();
  }
};

long long boot_time = 0;
char boot_time_text[SERVER_TIME_TEXT_SIZE];
char last_pass_time_text[SERVER_TIME_TEXT_SIZE];
// The second last_pass_time_text shows: the text changes once a second, the passes come fifty
// times as often.
long long last_pass_text_second = 0;
long long last_processed_second = 0;
int running = 0;
double last_pass_start = 0;
double stall_threshold = 1.0;
double lag_threshold = 1.0;
loop_window window_1, window_2;

void notify_main(const char *text, int level) { app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_SERVER_MAIN); }

int64_t monotonic_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The start of the last pass, for the keeper (monotonic milliseconds).
std::atomic<int64_t> last_pass_begun_ms{0};

// The keeper's state. A start makes a new generation, a stop ends it: a thread runs for its own
// generation only, so that a thread still asleep from before a stop never acts for a later start.
struct keeper_state {
  std::mutex lock;  // started and the sleeps
  std::condition_variable wake;
  bool started = false;
  // Changed under the main loop's lock and this one, so that a thread that holds either sees it.
  std::atomic<int> generation{0};
  std::atomic<int> steps{0};
  std::atomic<int> held_up_ms{1000};
};
keeper_state &keeper() {
  // Never destroyed: the thread may still look at it while the process exits.
  static auto *state = new keeper_state;
  return *state;
}

void *keeper_thread(void *argument) {
  keeper_state &k = keeper();
  const int mine = int(reinterpret_cast<intptr_t>(argument));
  const int held_up_ms = k.held_up_ms.load();
  for (;;) {
    const auto nap = std::chrono::milliseconds(
        server_main_keeper_nap_ms(monotonic_ms() - last_pass_begun_ms.load(), held_up_ms));
    {
      std::unique_lock<std::mutex> sleeping(k.lock);
      if (k.wake.wait_for(sleeping, nap, [&] { return k.generation.load() != mine; }))
        return nullptr;
    }
    if (monotonic_ms() - last_pass_begun_ms.load() < held_up_ms) continue;
    std::unique_lock<std::recursive_mutex> hold(server_main_lock(), std::try_to_lock);
    // The loop's thread is inside a pass or a call into the sockets: its own work goes on.
    if (!hold.owns_lock()) continue;
    if (k.generation.load() != mine) return nullptr;
    if (monotonic_ms() - last_pass_begun_ms.load() < held_up_ms) continue;
    vesk_server_socket::keep_alive_all();
    k.steps++;
  }
}

// Every exit that runs the static destructors (an exit(1) at boot, the window toolkit's exit on
// a lost X connection, a failed allocation) ends the keeper first, before anything it uses goes.
void stop_keeper_at_exit() { server_main_stop_keeper(); }

double cached_seconds_as_double() { return static_cast<double>(server_time_useconds) / 1000000.0; }

}  // namespace

int server_main_startup(int argc, char **argv) {
  umask(VESK_FILE_CREATION_MASK);
  update_server_time();
  boot_time = server_time_seconds;
  server_time_text(boot_time_text);
  server_time_text(last_pass_time_text);
  last_pass_text_second = server_time_seconds;
  app_hook_pre_startup(argc, argv);
  if (!init_ssl()) {
    notify_main("Boot failed, SSL startup is broken.", NOTIFY_HARDFAIL);
    return 0;
  }
  signal(SIGPIPE, SIG_IGN);
  // The crash reports take a backtrace inside a signal handler; load the unwinder now.
  vesk_backtrace_prepare();
  install_fatal_signal_handlers();
  app_hook_startup();
  update_server_time();
  reset_loop_statistics();
  arm_watchdog();
  notify_main("Boot complete.  Entering main loop.", NOTIFY_INFO);
  running = 1;
  last_processed_second = server_time_seconds;
  return 1;
}

void server_main_loop_pass() {
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  last_pass_begun_ms.store(monotonic_ms());
  update_server_time();
  if (server_time_seconds != last_pass_text_second) {
    server_time_text(last_pass_time_text);
    last_pass_text_second = server_time_seconds;
  }
  update_loop_statistics();
  server_main_watchdog_counter.store(0);
  app_hook_main_loop_start();
  vesk_server_socket::read_sockets();
  vesk_server_socket::process_input_all();
  app_hook_after_command_parsing();
  if (last_processed_second != server_time_seconds) {
    long long before = last_processed_second;
    vesk_server_socket::per_second_update_all();
    app_hook_per_second();
    last_processed_second++;
    if (last_processed_second != server_time_seconds) {
      char text[1024];
      std::snprintf(text, sizeof text, "Server main loop lag detect - time skip of %d seconds.",
                    static_cast<int>(server_time_seconds - before));
      notify_main(text, NOTIFY_INFO);
      last_processed_second = server_time_seconds;
    }
  }
  vesk_run_events_and_timers();
  vesk_server_socket::write_sockets();
  app_hook_stall_select();
  server_reap_children();
}

int server_main_shutdown() {
  server_main_stop_keeper();
  std::fflush(nullptr);
  return app_hook_exit_code();
}

int server_main(int argc, char **argv) {
  if (!server_main_startup(argc, argv)) return 1;
  while (running) server_main_loop_pass();
  std::fflush(nullptr);
  return app_hook_exit_code();
}

void server_main_stop() { running = 0; }

int server_main_start_keeper(int held_up_ms) {
  keeper_state &k = keeper();
  static std::once_flag at_exit;
  // Registered before the first thread starts, so that it runs before the destructors of
  // everything made until then.
  std::call_once(at_exit, [] { atexit(stop_keeper_at_exit); });
  std::lock_guard<std::mutex> starting(k.lock);
  if (k.started) return 1;
  k.held_up_ms.store(std::max(held_up_ms, 1));
  last_pass_begun_ms.store(monotonic_ms());
  const int generation = k.generation.load();
  if (!vesk_thread_create("main loop keeper", &keeper_thread,
                          reinterpret_cast<void *>(intptr_t(generation))))
    return 0;
  k.started = true;
  return 1;
}

void server_main_stop_keeper() {
  keeper_state &k = keeper();
  {
    // A step under way ends before this returns; the next sees the new generation.
    std::lock_guard<std::recursive_mutex> hold(server_main_lock());
    std::lock_guard<std::mutex> stopping(k.lock);
    if (!k.started) return;
    k.started = false;
    k.generation++;
  }
  k.wake.notify_all();
}

int server_main_keeper_running() {
  keeper_state &k = keeper();
  std::lock_guard<std::mutex> asking(k.lock);
  return k.started ? 1 : 0;
}

int server_main_keeper_steps() { return keeper().steps.load(); }

int64_t server_main_keeper_nap_ms(int64_t since_pass_ms, int held_up_ms) {
  // While passes come, the loop cannot be held up before held_up_ms after the last one began:
  // the keeper sleeps until then (once a second where it looked four times); once no pass has
  // begun for so long, it looks every quarter of that.
  // (A pass may begin between the reading of the clock and that of its start.)
  if (since_pass_ms < 0) since_pass_ms = 0;
  if (since_pass_ms < held_up_ms) return held_up_ms - since_pass_ms;
  return std::max(held_up_ms / 4, 1);
}
int server_main_running() { return running; }

void server_main_destroy_all_sockets() { vesk_server_socket::destroy_all_sockets(); }
void server_main_destroy_listening_sockets() { vesk_server_socket::destroy_listening_sockets(); }

const char *server_main_boot_time_text() { return boot_time_text; }
const char *server_main_last_pass_time_text() { return last_pass_time_text; }
long long server_main_boot_time() { return boot_time; }

void reset_loop_statistics() {
  window_1.reset();
  window_2.reset();
  last_pass_start = cached_seconds_as_double();
}

void update_loop_statistics() {
  double now = cached_seconds_as_double();
  double interval = now - last_pass_start;
  if (interval > stall_threshold || interval < -stall_threshold) app_hook_stall_report(interval);
  window_1.add(interval, lag_threshold);
  window_2.add(interval, lag_threshold);
  last_pass_start = now;
}

void server_main_set_stall_threshold(double seconds) { stall_threshold = seconds; }
void server_main_set_lag_threshold(double seconds) { lag_threshold = seconds; }

void read_loop_statistics_1(double *shortest, double *longest, double *average, double *lag) {
  window_1.read(shortest, longest, average, lag);
}
void read_loop_statistics_2(double *shortest, double *longest, double *average, double *lag) {
  window_2.read(shortest, longest, average, lag);
}
