#include "tests/toolkit/wx_test_environment.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/support/notify_capture.h"
#include "tests/support/private_display.h"
#include "tests/support/test_deadline.h"
#include "tests/toolkit/wx_state_probe.h"
#include "toolkit/wx_app.h"

namespace {

std::function<void()> test_boot;
int exit_count;

void run_test_boot() {
  if (test_boot) test_boot();
}

void count_program_exit() { exit_count++; }

class wx_environment : public ::testing::Environment {
 public:
  void SetUp() override {
    static char program[] = "toolkit_tests";
    static char *argv[] = {program, nullptr};
    int argc = 1;
    notify_capture_clear();
    vesk_wx_set_program_hooks(run_test_boot, count_program_exit);
    ASSERT_TRUE(start_private_display()) << "no X server of our own for the toolkit tests";
    wxApp::SetInstance(new vesk_wx);
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display for the toolkit tests";
    // As the program's start goes on: OnInit sets the GUI library's event modes and the locale
    // and takes the start-up's GDK_GL out of the environment. The tests find all of it done, and
    // one that calls OnInit again changes nothing for the next.
    ASSERT_TRUE(wxTheApp->CallOnInit());
    add_wx_state_probes();
  }
  void TearDown() override { wxEntryCleanup(); }
};

const auto *registered = ::testing::AddGlobalTestEnvironment(new wx_environment);

}  // namespace

void set_test_boot(std::function<void()> boot) { test_boot = std::move(boot); }

int test_program_exit_count() { return exit_count; }

void pump_gui_events() {
  if (!wxTheApp) return;
  // Outside a running loop the toolkit dispatches nothing: lend it one for the duration.
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (loop.Pending()) loop.Dispatch();
  wxTheApp->ProcessIdle();
}

bool pump_until(const std::function<bool()> &condition, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    pump_gui_events();
    wxMilliSleep(5);
  }
  return true;
}

std::string run_while_pumping(const std::string &command) {
  std::atomic<bool> done{false};
  std::string output;
  std::thread worker([&] {
    if (FILE *p = popen(command.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
      pclose(p);
    }
    done = true;
  });
  for (test_deadline limit; !done && !limit.passed();) {
    pump_gui_events();
    wxMilliSleep(5);
  }
  worker.join();
  return output;
}
