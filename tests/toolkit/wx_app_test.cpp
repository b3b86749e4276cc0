#include "toolkit/wx_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/evtloop.h>
#include <wx/frame.h>

#include "foundation/library_notify.h"
#include "tests/foundation/german_locale.h"
#include "tests/support/log_capture.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/gui_timer.h"

namespace {

class WxApp : public ::testing::Test {
 protected:
  void SetUp() override {
    app = vesk_wx_instance;
    ASSERT_NE(app, nullptr);
    app->set_timer_interval(0);
  }
  void TearDown() override {
    app->carry_ticks(nullptr);
    app->set_timer_interval(0);
    set_test_boot(nullptr);
  }
  void tick() {
    wxTimerEvent event(const_cast<wxTimer &>(app->get_tick_timer()));
    app->timer_handler(event);
  }
  vesk_wx *app = nullptr;
};

TEST_F(WxApp, OnInitWithoutIntervalLeavesTimerStopped) {
  int boots = 0;
  set_test_boot([&] { boots++; });
  EXPECT_TRUE(app->OnInit());
  EXPECT_EQ(boots, 1);
  EXPECT_FALSE(app->get_tick_timer().IsRunning());
  EXPECT_EQ(app->get_tick_timer().GetId(), kVeskWxTickTimerId);
  EXPECT_EQ(app->get_tick_timer().GetOwner(), app);
}

TEST_F(WxApp, OnInitKeepsTheIntervalThatTheBootAskedFor) {
  set_test_boot([] { vesk_wx_set_timer_interval(20); });
  EXPECT_TRUE(app->OnInit());
  EXPECT_TRUE(app->get_tick_timer().IsRunning());
  EXPECT_EQ(app->get_tick_timer().GetInterval(), 20);
  EXPECT_EQ(app->get_running_interval(), 20);
}

TEST_F(WxApp, OnInitKeepsCLocaleForNumbersAndTimes) {
  german_locale german;  // as GTK sets it from the user's environment
  if (!german.active()) GTEST_SKIP() << "cannot build a de_DE locale here";
  char text[64];
  snprintf(text, sizeof text, "%.3f", 3.012);
  ASSERT_STREQ(text, "3,012");
  EXPECT_TRUE(app->OnInit());
  snprintf(text, sizeof text, "%.3f", 3.012);
  EXPECT_STREQ(text, "3.012");
  struct tm monday = {};
  monday.tm_year = 126;
  monday.tm_mon = 11;
  monday.tm_mday = 14;
  monday.tm_wday = 1;
  strftime(text, sizeof text, "%A", &monday);
  EXPECT_STREQ(text, "Monday");
}

// The loop wakes fifty times a second; idle and update-UI events go only to the windows that
// ask for them, not to every window at every wake-up.
TEST_F(WxApp, IdleAndUpdateUiEventsReachOnlyWindowsThatAskForThem) {
  EXPECT_TRUE(app->OnInit());
  wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "idle events");
  wxWindow *windows[2] = {new wxWindow(frame, wxID_ANY), new wxWindow(frame, wxID_ANY)};
  windows[1]->SetExtraStyle(wxWS_EX_PROCESS_IDLE | wxWS_EX_PROCESS_UI_UPDATES);
  int idle[2] = {0, 0}, update_ui[2] = {0, 0};
  for (int i = 0; i < 2; i++) {
    windows[i]->Bind(wxEVT_IDLE, [&idle, i](wxIdleEvent &event) {
      idle[i]++;
      event.Skip();
    });
    windows[i]->Bind(wxEVT_UPDATE_UI, [&update_ui, i](wxUpdateUIEvent &event) {
      update_ui[i]++;
      event.Skip();
    }, windows[i]->GetId());
  }
  frame->Show();
  ASSERT_TRUE(pump_until([&] { return windows[1]->IsShownOnScreen(); }));
  for (int i = 0; i < 3; i++) app->ProcessIdle();
  EXPECT_EQ(idle[0], 0);
  EXPECT_EQ(update_ui[0], 0);
  EXPECT_GE(idle[1], 3);
  EXPECT_GE(update_ui[1], 1);
  frame->Destroy();
  pump_gui_events();
}

int app_idle_events = 0;
void count_app_idle(wxIdleEvent &event) {
  app_idle_events++;
  event.Skip();
}

// Runs the toolkit's own loop (timers, input, idle passes) for ms milliseconds. Unlike
// pump_gui_events it leaves the idle passes to the loop (asking whether events are pending
// would drop the one that is due).
// With done given it returns as soon as done() holds: a slow build (sanitizers) may take longer
// than a tick to make a frame.
void run_loop_for(int ms, const std::function<bool()> &done = nullptr) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (std::chrono::steady_clock::now() < until && !(done && done())) loop.DispatchTimeout(5);
}

// The tick's handler needs no idle pass, so the loop runs none after a tick; what a tick leaves
// for the idle pass is still done although no input arrives to wake the loop: a frame destroyed
// in one tick is deleted, a call posted in another runs.
TEST_F(WxApp, TicksRunNoIdlePassButWhatTheyLeaveForOneIsDone) {
  set_test_boot([] { vesk_wx_set_timer_interval(20); });
  EXPECT_TRUE(app->OnInit());
  enum { NOTHING, DESTROY_A_FRAME, POST_A_CALL };
  struct tick_work {
    int ticks = 0;
    int leave = NOTHING;
    int posted_calls = 0;
    bool frame_deleted = false;
  } work;
  vesk_gui_timer *timer = gui_timer_create();
  timer->context = &work;
  timer->callback = [](void *context, vesk_gui_timer *) {
    auto *w = static_cast<tick_work *>(context);
    w->ticks++;
    if (w->leave == DESTROY_A_FRAME) {
      auto *frame = new wxFrame(nullptr, wxID_ANY, "deleted in a tick");
      frame->Bind(wxEVT_DESTROY, [w](wxWindowDestroyEvent &event) {
        w->frame_deleted = true;
        event.Skip();
      });
      frame->Destroy();
    } else if (w->leave == POST_A_CALL) {
      wxTheApp->CallAfter([w] { w->posted_calls++; });
    }
    w->leave = NOTHING;
  };
  gui_timer_start_forever(timer, 20);
  app->Bind(wxEVT_IDLE, count_app_idle);
  // An event that earlier tests left to come (a late notice of the X server's about one of their
  // windows) is input, and input is followed by an idle pass: a span with one is looked at
  // again. Ticks that asked for idle passes would bring one in every span.
  int quiet_ticks = 0, quiet_idles = 0;
  for (int span = 0; span < 5 && (span == 0 || quiet_idles > 0); span++) {
    app_idle_events = 0;
    const int ticks_before = work.ticks;
    run_loop_for(180);
    quiet_ticks = work.ticks - ticks_before;
    quiet_idles = app_idle_events;
  }
  work.leave = DESTROY_A_FRAME;
  run_loop_for(5000, [&] { return work.frame_deleted; });
  const bool frame_deleted = work.frame_deleted;
  work.leave = POST_A_CALL;
  run_loop_for(5000, [&] { return work.posted_calls > 0; });
  run_loop_for(100);  // a second run of the call would show here
  app->Unbind(wxEVT_IDLE, count_app_idle);
  gui_timer_free(timer);
  app->set_timer_interval(0);
  ASSERT_GE(quiet_ticks, 4);
  EXPECT_EQ(quiet_idles, 0);
  EXPECT_EQ(work.leave, NOTHING);
  EXPECT_TRUE(frame_deleted);
  EXPECT_EQ(work.posted_calls, 1);
}

// GDK is asked not to load the GL driver while it opens the display; programs the client starts
// later (the browser) get the environment the user gave it.
TEST_F(WxApp, OnInitTakesOutTheGlSwitchSetForGdk) {
  std::ifstream initial("/proc/self/environ");
  std::string entry;
  while (std::getline(initial, entry, '\0'))
    if (entry.rfind("GDK_GL=", 0) == 0) GTEST_SKIP() << "started with GDK_GL set";
  EXPECT_TRUE(app->OnInit());
  EXPECT_EQ(getenv("GDK_GL"), nullptr);
}

TEST_F(WxApp, OnExitWritesTheExitBanner) {
  int before = test_program_exit_count();
  EXPECT_EQ(app->OnExit(), 0);
  EXPECT_EQ(test_program_exit_count(), before + 1);
}

TEST_F(WxApp, SetTimerIntervalTable) {
  struct row {
    int ms;
    bool result;
    bool running;
    int interval;  // of the wxTimer when running
    int running_interval;
  };
  const row rows[] = {
      {20, true, true, 20, 20},
      {20, false, true, 20, 20},   // same value: left alone
      {50, true, true, 50, 50},    // new value: restarted with the new period
      {0, false, false, 0, 0},     // stops at once
      {0, false, false, 0, 0},
      {30, true, true, 30, 30},
  };
  for (const row &r : rows) {
    EXPECT_EQ(app->set_timer_interval(r.ms), r.result) << r.ms;
    EXPECT_EQ(app->get_tick_interval(), r.ms);
    EXPECT_EQ(app->get_tick_timer().IsRunning(), r.running) << r.ms;
    if (r.running) {
      EXPECT_EQ(app->get_tick_timer().GetInterval(), r.interval);
    }
    EXPECT_EQ(app->get_running_interval(), r.running_interval);
  }
}

struct interval_changer {
  int calls = 0;
  int ticks_seen = 0;
};

void change_interval(void *context, vesk_gui_timer *) {
  auto *c = static_cast<interval_changer *>(context);
  c->calls++;
  vesk_wx_set_timer_interval(40);
}

TEST_F(WxApp, CallbackChangingIntervalTakesEffectAtEndOfSameTick) {
  app->set_timer_interval(20);
  interval_changer changer;
  vesk_gui_timer *timer = gui_timer_create();
  timer->context = &changer;
  timer->callback = change_interval;
  gui_timer_start(timer, 1, 20);
  tick();
  EXPECT_EQ(changer.calls, 1);
  EXPECT_EQ(app->get_tick_interval(), 40);
  EXPECT_EQ(app->get_running_interval(), 40);
  EXPECT_EQ(app->get_tick_timer().GetInterval(), 40);
  EXPECT_TRUE(app->get_tick_timer().IsRunning());
  gui_timer_free(timer);
  tick();
}

void count_call(void *context, vesk_gui_timer *) { (*static_cast<int *>(context))++; }

// A software timer that counts its calls in *calls.
vesk_gui_timer *counting_timer(int *calls) {
  vesk_gui_timer *timer = gui_timer_create();
  timer->context = calls;
  timer->callback = count_call;
  return timer;
}

TEST_F(WxApp, TickAdvancesSoftwareTimersByNominalInterval) {
  app->set_timer_interval(50);
  int calls = 0;
  vesk_gui_timer *timer = counting_timer(&calls);
  gui_timer_start_forever(timer, 100);
  for (int i = 0; i < 5; i++) tick();  // 50 ms per tick: calls at ticks 1, 3, 5
  EXPECT_EQ(calls, 3);
  gui_timer_free(timer);
  tick();
}

TEST_F(WxApp, TickWithZeroIntervalStopsTimerAndAdvancesNothing) {
  int calls = 0;
  vesk_gui_timer *timer = counting_timer(&calls);
  gui_timer_start_forever(timer, 20);
  tick();
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(app->get_tick_timer().IsRunning());
  gui_timer_free(timer);
  gui_timer_tick_all(20);
}

// A carrier as the main window's pass timer is one: its tick ends with the carried tick.
struct carrier_timer : vesk_loop_timer {
  int ticks = 0;
  carrier_timer() {
    set_tick(
        [](void *carrier) {
          static_cast<carrier_timer *>(carrier)->ticks++;
          vesk_wx_carried_tick();
        },
        this);
  }
  ~carrier_timer() {
    stop();
    vesk_wx_release_ticks(this);
  }
};

// The carrier running at the ticks' period, carrying them.
void carry_at_their_period(vesk_wx *app, carrier_timer *carrier) {
  carrier->start(20);
  app->carry_ticks(carrier);
  app->set_timer_interval(20);
}

TEST_F(WxApp, CarrierBringsTheTicksWhileItRunsAtTheirPeriod) {
  int calls = 0;
  vesk_gui_timer *timer = counting_timer(&calls);
  gui_timer_start_forever(timer, 20);
  {
    carrier_timer carrier;
    carrier.start(20);
    app->carry_ticks(&carrier);
    EXPECT_FALSE(app->set_timer_interval(20));
    // One timer wakes the loop: the own one stays stopped, and each carrier tick is one tick.
    EXPECT_FALSE(app->get_tick_timer().IsRunning());
    EXPECT_EQ(app->get_running_interval(), 20);
    for (int i = 0; i < 3; i++) carrier.notify();
    EXPECT_EQ(calls, 3);

    // Another period: the own timer brings the ticks, and the carrier's bring none.
    EXPECT_TRUE(app->set_timer_interval(40));
    EXPECT_TRUE(app->get_tick_timer().IsRunning());
    EXPECT_EQ(app->get_tick_timer().GetInterval(), 40);
    carrier.notify();
    EXPECT_EQ(calls, 3);
    tick();
    EXPECT_EQ(calls, 4);  // 40 ms: twice the timer's period

    // Back to the carrier's period: the own timer stops again.
    EXPECT_FALSE(app->set_timer_interval(20));
    EXPECT_FALSE(app->get_tick_timer().IsRunning());
    carrier.notify();
    EXPECT_EQ(calls, 5);
  }
  // The carrier gone, the own timer runs at the period asked for.
  EXPECT_EQ(app->get_carrier(), nullptr);
  EXPECT_TRUE(app->get_tick_timer().IsRunning());
  EXPECT_EQ(app->get_tick_timer().GetInterval(), 20);
  EXPECT_EQ(app->get_running_interval(), 20);
  gui_timer_free(timer);
}

// As the loop runs, each of the carrier's ticks is one tick of the software timers, and the own
// timer brings none.
TEST_F(WxApp, CarrierInTheLoopBringsOneTickEachPeriod) {
  int calls = 0;
  vesk_gui_timer *timer = counting_timer(&calls);
  gui_timer_start_forever(timer, 20);
  carrier_timer carrier;
  carry_at_their_period(app, &carrier);
  run_loop_for(kTestWaitLimitMs, [&] { return carrier.ticks >= 5; });
  const int carried = carrier.ticks;
  gui_timer_free(timer);
  ASSERT_GE(carried, 5);
  EXPECT_EQ(calls, carried);
  EXPECT_FALSE(app->get_tick_timer().IsRunning());
}

TEST_F(WxApp, CarriedTickChangingIntervalStartsTheOwnTimer) {
  carrier_timer carrier;
  carry_at_their_period(app, &carrier);
  interval_changer changer;
  vesk_gui_timer *timer = gui_timer_create();
  timer->context = &changer;
  timer->callback = change_interval;
  gui_timer_start(timer, 1, 20);
  carrier.notify();
  EXPECT_EQ(changer.calls, 1);
  EXPECT_EQ(app->get_running_interval(), 40);
  EXPECT_TRUE(app->get_tick_timer().IsRunning());
  EXPECT_EQ(app->get_tick_timer().GetInterval(), 40);
  gui_timer_free(timer);
}

TEST_F(WxApp, StoppedCarrierHandsTheTicksBack) {
  carrier_timer carrier;
  carry_at_their_period(app, &carrier);
  EXPECT_FALSE(app->get_tick_timer().IsRunning());
  carrier.stop();
  vesk_wx_release_ticks(&carrier);
  EXPECT_TRUE(app->get_tick_timer().IsRunning());
  EXPECT_EQ(app->get_tick_timer().GetInterval(), 20);
  // A timer that carries nothing releases nothing.
  carrier_timer other;
  app->carry_ticks(&carrier);
  vesk_wx_release_ticks(&other);
  EXPECT_EQ(app->get_carrier(), &carrier);
}

// The array is made once per process, so every case is one argument of the same call.
TEST_F(WxApp, ArgumentsComeBackWithOneUnderscorePerCharacterAbove127) {
  struct argument_case {
    const char *given;
    const char *expected;
  };
  static const argument_case cases[] = {
      {"/usr/bin/quellmoor", "/usr/bin/quellmoor"},
      {"-l", "-l"},
      {"v1\xc3\xa4\xc2\xbd", "v1__"},                   // two letters of two bytes each
      {"1.2\xc3\xa9x", "1.2_x"},
      {"\xe2\x82\xac" "5 \xf0\x9f\x98\x80!", "_5 _!"},  // three and four bytes
      // Not UTF-8: each stray byte or cut sequence is one character, and no ASCII byte is lost.
      {"\xc3\xa9t\xe9", "_t_"},                         // a Latin-1 letter at the end
      {"\xe9t\xe9", "_t_"},                             // a lead byte before ASCII
      {"\x80\xbfz", "__z"},                             // continuation bytes alone
      {"\xe2\x82" "A", "_A"},                           // a cut sequence
      {"\xc3\xa9\xa9", "__"},                           // one continuation byte too many
      {"\xc1\x81\xc0\x80z", "__z"},                     // overlong 'A' and NUL stay masked
      {"\xff\xfe", "__"},
      {"", ""},
  };
  constexpr int count = int(sizeof(cases) / sizeof(cases[0]));
  static char *argv[count + 1];
  static std::string storage[count];
  for (int i = 0; i < count; i++) {
    storage[i] = cases[i].given;
    argv[i] = &storage[i][0];
  }
  argv[count] = nullptr;
  vesk_wx_set_program_args(count, argv);
  EXPECT_EQ(vesk_wx_get_argc(), count);
  char **got = vesk_wx_get_argv();
  ASSERT_NE(got, nullptr);
  for (int i = 0; i < count; i++) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(got[i], cases[i].expected);
    EXPECT_STREQ(argv[i], cases[i].given);  // the caller's strings are not touched
  }
  EXPECT_EQ(got[count], nullptr);
  EXPECT_EQ(vesk_wx_get_argv(), got);
}

TEST_F(WxApp, IconsAreNullUntilOneIsAdded) {
  EXPECT_EQ(vesk_wx_get_app_icons(), nullptr);
  EXPECT_EQ(vesk_wx_get_app(), app);
}

// A failed assertion of the GUI library (here: non-ASCII text given to its ASCII conversion, as
// a login name once was) writes one line into the log and returns; a dialog would never return
// here.
TEST_F(WxApp, FailedAssertionsWriteOneLogLineEachAndCarryOn) {
  const int saved_level = debug_level;
  debug_level = 1;
  std::string text;
  {
    log_capture log;
    const wxString converted = wxString::FromAscii("Player \xe9");
    wxFAIL_MSG("first line\nsecond line");
    std::thread([] { wxFAIL_MSG("from a worker thread"); }).join();
    app->OnAssertFailure(wxT("file.cpp"), 7, wxT("f"), wxT("cond"), wxT("by hand"));
    text = log.text();
    EXPECT_FALSE(converted.empty());
  }
  debug_level = 0;
  {
    log_capture log;
    wxFAIL_MSG("not written at level 0");
    EXPECT_EQ(log.text(), "");
  }
  debug_level = saved_level;
  const std::string prefix = "Warning in vesk_wx::OnAssertFailure(), GUI library assertion failed at ";
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  ASSERT_EQ(lines.size(), 4u) << text;
  for (const std::string &line : lines) EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
  EXPECT_NE(lines[0].find("Non-ASCII"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("first line second line"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("from a worker thread"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], prefix + "file.cpp:7 in f(): by hand (cond).");
}

}  // namespace
