#include "net/server_main.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
// A test's function, called by the keeper before it tries the loop's lock.
std::atomic<void (*)()> keeper_lock_hook{nullptr};

// 1 while a pass runs; the output hook; set on the keeper's thread.
int pass_running = 0;
void (*output_hook)() = nullptr;
thread_local int on_keeper_thread = 0;

// The keeper's state. A start makes a new generation, a stop ends it: a thread runs for its own
// generation only, so that a thread still asleep from before a stop never acts for a later start.
struct keeper_state {
  std::mutex lock;  // started and the alarm
  bool started = false;
  // Changed under the main loop's lock and this one, so that a thread that holds either sees it.
  std::atomic<int> generation{0};
  std::atomic<int> steps{0};
  std::atomic<int> looks{0};
  std::atomic<int> held_up_ms{1000};
  // The running keeper's alarm (a timer descriptor; -1 while none runs), changed under the main
  // loop's lock and this one. The passes move it on, so that the keeper sleeps while they come.
  std::atomic<int> alarm_fd{-1};
  // When a pass last moved the alarm on (monotonic milliseconds); the loop's thread's own.
  int64_t alarm_moved_ms = 0;
};
keeper_state &keeper() {
  // Never destroyed: the thread may still look at it while the process exits.
  static auto *state = new keeper_state;
  return *state;
}

// One keeper thread's generation and alarm; the thread owns both and closes the alarm as it ends.
struct keeper_run {
  int generation;
  int alarm_fd;
};

// Sets the alarm to ring ms from now (at once for 0 or less).
void set_keeper_alarm(int fd, int64_t ms) {
  itimerspec when{};
  if (ms > 0) {
    when.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    when.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  } else {
    when.it_value.tv_nsec = 1;
  }
  timerfd_settime(fd, 0, &when, nullptr);
}

// The keeper sleeps on its alarm. Each pass moves the alarm to held_up_ms after itself (at most
// twice each held_up_ms: an alarm moved half of that ago still rings no earlier than half of it
// after the last pass, and the keeper then sleeps the rest), so while passes come it never wakes.
// Once it rings, the keeper looks at when the last pass began, as it would after a nap.
void *keeper_thread(void *argument) {
  keeper_state &k = keeper();
  on_keeper_thread = 1;
  const keeper_run run = *static_cast<keeper_run *>(argument);
  delete static_cast<keeper_run *>(argument);
  const int mine = run.generation;
  const int held_up_ms = k.held_up_ms.load();
  for (;;) {
    uint64_t rings = 0;
    if (read(run.alarm_fd, &rings, sizeof rings) != static_cast<ssize_t>(sizeof rings)) {
      // The thread takes no signals. Should the read fail all the same, the keeper waits a
      // quarter of held_up_ms by itself and looks, as it does once the loop is held up.
      if (k.generation.load() != mine) break;
      if (errno != EINTR) usleep(static_cast<useconds_t>(std::max(held_up_ms / 4, 1)) * 1000);
    }
    if (k.generation.load() != mine) break;
    k.looks++;
    if (monotonic_ms() - last_pass_begun_ms.load() >= held_up_ms) {
      if (void (*hook)() = keeper_lock_hook.load()) hook();
      std::unique_lock<std::recursive_mutex> hold(server_main_lock(), std::try_to_lock);
      // Not while the loop's thread is inside a pass or a call into the sockets: its own work
      // goes on.
      if (hold.owns_lock()) {
        if (k.generation.load() != mine) break;
        if (monotonic_ms() - last_pass_begun_ms.load() >= held_up_ms) {
          vesk_server_socket::keep_alive_all();
          k.steps++;
        }
      }
    }
    set_keeper_alarm(run.alarm_fd, server_main_keeper_nap_ms(
                                       monotonic_ms() - last_pass_begun_ms.load(), held_up_ms));
  }
  // A stop rings the alarm under the keeper's lock: it is closed only once that is done.
  { std::lock_guard<std::mutex> stopped(k.lock); }
  close(run.alarm_fd);
  return nullptr;
}

// A pass has begun at now_ms: the keeper's alarm moves on to held_up_ms after it, when it was
// last moved half of that ago or more. Under the loop's lock.
void move_keeper_alarm(int64_t now_ms) {
  keeper_state &k = keeper();
  const int fd = k.alarm_fd.load(std::memory_order_relaxed);
  if (fd < 0) return;
  const int held_up_ms = k.held_up_ms.load(std::memory_order_relaxed);
  if (now_ms - k.alarm_moved_ms < held_up_ms / 2) return;
  k.alarm_moved_ms = now_ms;
  set_keeper_alarm(fd, held_up_ms);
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
  const int64_t begun_ms = monotonic_ms();
  last_pass_begun_ms.store(begun_ms);
  move_keeper_alarm(begun_ms);
  update_server_time();
  if (server_time_seconds != last_pass_text_second) {
    server_time_text(last_pass_time_text);
    last_pass_text_second = server_time_seconds;
  }
  update_loop_statistics();
  server_main_watchdog_counter.store(0);
  pass_running = 1;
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
  pass_running = 0;
}

void server_main_output_queued() {
  if (on_keeper_thread || pass_running || !output_hook) return;
  output_hook();
}

void server_main_set_output_hook(void (*hook)()) { output_hook = hook; }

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
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  std::lock_guard<std::mutex> starting(k.lock);
  if (k.started) return 1;
  k.held_up_ms.store(std::max(held_up_ms, 1));
  const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  if (fd < 0) {
    char text[256];
    std::snprintf(text, sizeof text, "The main loop keeper was not started: no timer (%s).",
                  std::strerror(errno));
    notify_main(text, NOTIFY_SOFTFAIL);
    return 0;
  }
  const int64_t now_ms = monotonic_ms();
  last_pass_begun_ms.store(now_ms);
  k.alarm_moved_ms = now_ms;
  set_keeper_alarm(fd, k.held_up_ms.load());
  auto *run = new keeper_run{k.generation.load(), fd};
  if (!vesk_thread_create("main loop keeper", &keeper_thread, run)) {
    delete run;
    close(fd);
    return 0;
  }
  k.alarm_fd.store(fd);
  k.started = true;
  return 1;
}

void server_main_stop_keeper() {
  keeper_state &k = keeper();
  // A step under way ends before this returns; the next sees the new generation.
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  std::lock_guard<std::mutex> stopping(k.lock);
  if (!k.started) return;
  k.started = false;
  k.generation++;
  // The thread wakes, sees the new generation and closes its alarm; no pass moves it after this.
  const int fd = k.alarm_fd.exchange(-1);
  set_keeper_alarm(fd, 0);
}

int server_main_keeper_running() {
  keeper_state &k = keeper();
  std::lock_guard<std::mutex> asking(k.lock);
  return k.started ? 1 : 0;
}

int server_main_keeper_steps() { return keeper().steps.load(); }
void server_main_set_keeper_lock_hook(void (*hook)()) { keeper_lock_hook.store(hook); }
int server_main_keeper_looks() { return keeper().looks.load(); }

int64_t server_main_keeper_nap_ms(int64_t since_pass_ms, int held_up_ms) {
  // The loop cannot be held up before held_up_ms after the last pass began: the keeper sleeps
  // until then; once no pass has begun for so long, it looks every quarter of that.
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
