#include "tests/support/process_state_guard.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <utility>
#include <vector>

#include "foundation/library_notify.h"
#include "foundation/logfile.h"

extern char **environ;

namespace {

struct probe {
  std::string name;
  std::function<std::string()> describe;
};

std::vector<probe> &probes() {
  static std::vector<probe> all;
  return all;
}

std::string signal_dispositions() {
  std::ostringstream out;
  for (int number = 1; number < NSIG; number++) {
    struct sigaction action {};
    if (sigaction(number, nullptr, &action) != 0) continue;
    if (action.sa_handler == SIG_DFL && !(action.sa_flags & SA_SIGINFO)) continue;
    out << "signal " << number << " (" << strsignal(number) << "): ";
    if (action.sa_handler == SIG_IGN && !(action.sa_flags & SA_SIGINFO))
      out << "ignored";
    else
      out << "handler " << reinterpret_cast<void *>(action.sa_handler) << " flags 0x" << std::hex
          << action.sa_flags << std::dec;
    out << "\n";
  }
  return out.str();
}

std::string blocked_signals() {
  sigset_t blocked;
  sigemptyset(&blocked);
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  std::ostringstream out;
  for (int number = 1; number < NSIG; number++)
    if (sigismember(&blocked, number) == 1) out << number << " ";
  return out.str();
}

std::string interval_timer() {
  struct itimerval timer {};
  getitimer(ITIMER_REAL, &timer);
  bool armed = timer.it_value.tv_sec || timer.it_value.tv_usec;
  bool repeats = timer.it_interval.tv_sec || timer.it_interval.tv_usec;
  return armed ? (repeats ? "armed, repeating" : "armed") : "not armed";
}

std::string file_creation_mask() {
  mode_t mask = umask(022);
  umask(mask);
  char text[16];
  std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mask));
  return text;
}

std::string working_directory() {
  char path[4096];
  return getcwd(path, sizeof path) ? path : "(unknown)";
}

std::string environment() {
  std::vector<std::string> entries;
  for (char **entry = environ; entry && *entry; entry++) entries.emplace_back(*entry);
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const std::string &entry : entries) out += entry + "\n";
  return out;
}

std::string locales() {
  const char *c_locale = std::setlocale(LC_ALL, nullptr);
  return std::string("C library ") + (c_locale ? c_locale : "(null)") + ", C++ " + std::locale().name();
}

std::string log_settings() {
  std::ostringstream out;
  out << "debug_level " << debug_level << ", echo " << library_echo_enabled << ", echo mask "
      << library_echo_mask << ", log ";
  if (!global_logfile.is_open())
    out << "closed";
  else if (global_logfile.name())
    out << "open on " << global_logfile.name();
  else
    out << "open on standard output";
  const char *auto_name = global_logfile.auto_open_name();
  out << ", auto-open name " << (auto_name ? auto_name : "(none)");
  return out.str();
}

// The process ids of this process's children: each thread's children file lists the children
// that thread forked (a finished child stays listed until it is reaped). Reading the process's own
// files costs the same however many processes the machine runs. Where the kernel has no such
// files, every process's parent is read instead.
std::vector<long> child_ids() {
  std::vector<long> ids;
  DIR *tasks = opendir("/proc/self/task");
  bool listed = false;
  if (tasks) {
    while (struct dirent *task = readdir(tasks)) {
      if (task->d_name[0] < '0' || task->d_name[0] > '9') continue;
      std::ifstream in(std::string("/proc/self/task/") + task->d_name + "/children");
      if (!in) continue;
      listed = true;
      for (long id; in >> id;) ids.push_back(id);
    }
    closedir(tasks);
  }
  if (listed) return ids;
  const long self = static_cast<long>(getpid());
  DIR *dir = opendir("/proc");
  if (!dir) return ids;
  while (struct dirent *entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
    std::string stat;
    std::getline(in, stat);
    size_t close = stat.rfind(')');
    long parent = 0;
    if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %*c %ld", &parent) == 1 &&
        parent == self)
      ids.push_back(std::atol(entry->d_name));
  }
  closedir(dir);
  return ids;
}

// Children still running, and finished ones that nobody reaped.
std::string child_processes() {
  std::vector<std::string> children;
  for (long id : child_ids()) {
    std::ifstream in("/proc/" + std::to_string(id) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // pid (command) state ppid ...; the command may hold spaces and parentheses.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;  // reaped meanwhile
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c", &state) != 1) continue;
    // A sanitizer's runtime starts its symbolizer the first time it reads a stack (also for a
    // report it then suppresses) and keeps it for the life of the process: no test's doing.
    if (stat.find("(llvm-symbolizer)") != std::string::npos && state != 'Z') continue;
    children.push_back(stat.substr(0, close + 1) + (state == 'Z' ? " not reaped" : " running"));
  }
  std::sort(children.begin(), children.end());
  std::string out;
  for (const std::string &child : children) out += child + "\n";
  return out;
}

struct registered_basics {
  registered_basics() {
    add_process_state_probe("signal handlers", signal_dispositions);
    add_process_state_probe("blocked signals", blocked_signals);
    add_process_state_probe("interval timer (alarm)", interval_timer);
    add_process_state_probe("file-creation mask", file_creation_mask);
    add_process_state_probe("working directory", working_directory);
    add_process_state_probe("environment", environment);
    add_process_state_probe("locale", locales);
    add_process_state_probe("log file and debug switches", log_settings);
    add_process_state_probe("child processes", child_processes);
  }
};

using line_set = std::vector<std::string>;  // sorted
using snapshot = std::vector<line_set>;    // one per probe, in the order of probes()

line_set lines_of(const std::string &text) {
  line_set lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

snapshot take_snapshot() {
  snapshot all;
  for (const probe &p : probes()) all.push_back(lines_of(p.describe()));
  return all;
}

line_set minus(const line_set &a, const line_set &b) {
  line_set out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// Carries a change from `from` to `to` over into `base`.
void apply_change(snapshot &base, const snapshot &from, const snapshot &to) {
  for (size_t i = 0; i < base.size() && i < from.size() && i < to.size(); i++) {
    line_set kept = minus(base[i], minus(from[i], to[i]));
    line_set added = minus(to[i], from[i]);
    kept.insert(kept.end(), added.begin(), added.end());
    std::sort(kept.begin(), kept.end());
    base[i] = kept;
  }
}

// Fails the current test (or the suite, between tests) once for every probe whose state moved.
void report_changes(const snapshot &before, const snapshot &after, const char *what) {
  for (size_t i = 0; i < after.size() && i < before.size(); i++) {
    if (after[i] == before[i]) continue;
    std::string lines;
    for (const std::string &line : minus(before[i], after[i])) lines += "  - " + line + "\n";
    for (const std::string &line : minus(after[i], before[i])) lines += "  + " + line + "\n";
    ADD_FAILURE() << what << " left the process changed: " << probes()[i].name << "\n" << lines;
  }
}

class process_state_guard : public ::testing::EmptyTestEventListener {
 public:
  void OnTestSuiteStart(const ::testing::TestSuite &) override { suite_before_ = take_snapshot(); }
  void OnTestStart(const ::testing::TestInfo &) override { test_before_ = take_snapshot(); }
  // Listeners hear of an end in reverse order: this one, added after the result printer, reports
  // before the printer writes the verdict, so a leak fails the test that made it.
  void OnTestEnd(const ::testing::TestInfo &) override { report_changes(test_before_, take_snapshot(), "The test"); }
  void OnTestSuiteEnd(const ::testing::TestSuite &) override {
    report_changes(suite_before_, take_snapshot(), "The test suite (its SetUpTestSuite or TearDownTestSuite)");
  }

  void accept(const snapshot &from, const snapshot &to) {
    apply_change(suite_before_, from, to);
    apply_change(test_before_, from, to);
  }

 private:
  snapshot suite_before_;
  snapshot test_before_;
};

const registered_basics basics;
process_state_guard *const guard = [] {
  auto *listener = new process_state_guard;
  ::testing::UnitTest::GetInstance()->listeners().Append(listener);
  return listener;
}();

}  // namespace

void add_process_state_probe(const char *name, std::function<std::string()> describe) {
  probes().push_back({name, std::move(describe)});
}

void run_process_wide_setup(const std::function<void()> &setup) {
  snapshot from = take_snapshot();
  setup();
  guard->accept(from, take_snapshot());
}
