// The pass statistics and the crash texts, without starting the framework (no handlers, no
// alarm in this process).
#include <gtest/gtest.h>

#include <string>

#include "net/crash_report.h"
#include "net/server_main.h"
#include "net/server_time.h"
#include "tests/net/test_app_hooks.h"
#include "tests/support/log_capture.h"

namespace {

class LoopStatistics : public ::testing::Test {
 protected:
  void SetUp() override {
    server_time_useconds = 1000LL * 1000000;
    reset_loop_statistics();
    test_hooks.stall_reports.clear();
  }
  void pass_after(double seconds) {
    server_time_useconds += static_cast<int64_t>(seconds * 1000000.0 + 0.5);
    update_loop_statistics();
  }
  log_capture log;  // the stall reports' lines
};

TEST_F(LoopStatistics, EmptyWindowReadsZero) {
  double shortest, longest, average, lag;
  read_loop_statistics_1(&shortest, &longest, &average, &lag);
  EXPECT_EQ(shortest, 0);
  EXPECT_EQ(longest, 0);
  EXPECT_EQ(average, 0);
  EXPECT_EQ(lag, 0);
}

TEST_F(LoopStatistics, StallAndLagAboveOneSecondOnly) {
  pass_after(1.0);
  EXPECT_TRUE(test_hooks.stall_reports.empty());
  pass_after(1.5);
  ASSERT_EQ(test_hooks.stall_reports.size(), 1u);
  EXPECT_NEAR(test_hooks.stall_reports[0], 1.5, 1e-6);
  pass_after(0.02);
  for (auto read : {read_loop_statistics_1, read_loop_statistics_2}) {
    double shortest, longest, average, lag;
    read(&shortest, &longest, &average, &lag);
    EXPECT_NEAR(shortest, 0.02, 1e-6);
    EXPECT_NEAR(longest, 1.5, 1e-6);
    EXPECT_NEAR(average, (1.0 + 1.5 + 0.02) / 3, 1e-6);
    EXPECT_NEAR(lag, 0.5, 1e-6);
  }
  double shortest, longest, average, lag;
  read_loop_statistics_1(&shortest, &longest, &average, &lag);
  EXPECT_EQ(longest, 0);
}

TEST_F(LoopStatistics, ClockGoingBackIsAStall) {
  pass_after(-2.0);
  ASSERT_EQ(test_hooks.stall_reports.size(), 1u);
  EXPECT_NEAR(test_hooks.stall_reports[0], -2.0, 1e-6);
}

struct stall_case {
  double seconds;
  const char *section;
  const char *text;
};

const stall_case stall_cases[] = {
    {1.0, nullptr, nullptr},
    {-1.0, nullptr, nullptr},
    {0.5, "x", nullptr},
    {1.5, nullptr, "Main loop stall detected - 1.500 seconds.\n"},
    {3.0216, "boot complete", "Main loop stall detected - 3.022 seconds, section boot complete.\n"},
    {-2.25, nullptr, "Main loop stall detected - -2.250 seconds.\n"},
    {125.0004, "s", "Main loop stall detected - 125.000 seconds, section s.\n"},
};

TEST(CrashReport, StallTexts) {
  for (const stall_case &c : stall_cases) {
    crash_report_set_section(c.section);
    crash_report_watchdog_tick();
    char text[STALL_REPORT_SIZE];
    int made = crash_report_format_stall(text, sizeof text, c.seconds);
    EXPECT_EQ(made, c.text != nullptr) << c.seconds;
    if (c.text) {
      EXPECT_STREQ(text, c.text);
    }
  }
  crash_report_set_section(nullptr);
  crash_report_watchdog_tick();
}

TEST(CrashReport, SectionReachesTheStallReportOnlyThroughAWatchdogTick) {
  crash_report_set_section(nullptr);
  crash_report_watchdog_tick();
  crash_report_set_section("later");
  char text[STALL_REPORT_SIZE];
  crash_report_format_stall(text, sizeof text, 2.0);
  EXPECT_STREQ(text, "Main loop stall detected - 2.000 seconds.\n");
  crash_report_watchdog_tick();
  crash_report_format_stall(text, sizeof text, 2.0);
  EXPECT_STREQ(text, "Main loop stall detected - 2.000 seconds, section later.\n");
  crash_report_set_section(nullptr);
  crash_report_watchdog_tick();
}

TEST(ServerTime, TextHasNoLineFeedAndRefreshesKeepTheSecond) {
  server_time_seconds = 0;
  char text[SERVER_TIME_TEXT_SIZE];
  server_time_text(text);
  EXPECT_EQ(std::string(text).find('\n'), std::string::npos);
  EXPECT_EQ(std::string(text).size(), 24u);
  update_server_time();
  EXPECT_GT(server_time_seconds, 1600000000);
  EXPECT_GE(server_time_useconds / 1000000, server_time_seconds);
}

}  // namespace
