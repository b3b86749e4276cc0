// Fatal signals, the watchdog and the stall report, each in a process of its own: the
// main_loop_probe program runs the framework and the test reads its exit code and its log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/net/net_test_support.h"
#include "tests/support/environment_holder.h"

namespace {

// ThreadSanitizer holds a signal that arrives while a signal handler runs until the handler
// returns: a fault inside the crash report, or the second watchdog while the final report hangs,
// never reaches its own handler there.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QM_SIGNALS_HELD_IN_HANDLERS 1
#endif
#endif
#ifdef QM_SIGNALS_HELD_IN_HANDLERS
constexpr bool kSignalsReachNestedHandlers = false;
#else
constexpr bool kSignalsReachNestedHandlers = true;
#endif

struct probe_result {
  int exit_code = -1;
  std::string log;
  std::string output;
};

probe_result run_probe(const std::string &mode, int timeout_ms = kTestWaitLimitMs) {
  probe_result result;
  std::string log_path = test_temp_dir() + "/probe_" + mode + ".log";
  std::remove(log_path.c_str());
  peer_process probe;
  if (!probe.start({std::string(QM_BINARY_DIR) + "/bin/main_loop_probe", mode, log_path})) return result;
  int status = probe.wait_exit(timeout_ms);
  result.output = probe.read_rest(100);
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (status != -1 && WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  std::ifstream in(log_path);
  std::stringstream all;
  all << in.rdbuf();
  result.log = all.str();
  return result;
}

int count_of(const std::string &text, const std::string &fragment) {
  int count = 0;
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) count++;
  return count;
}

// The seconds of the one stall report, written with a decimal point and three decimals, and the
// text that must follow them; -1 when there is no such report. At least the three seconds the pass
// was blocked: on a busy machine the lag report written meanwhile can make it longer, though never
// by more than the tests' wait limit (a report of a stall far longer than the block is wrong).
constexpr double kLongestStallSeconds = 3.0 + kTestWaitLimitMs / 1000.0;
double stall_seconds(const std::string &log, const std::string &after) {
  std::smatch match;
  if (!std::regex_search(log, match, std::regex("Main loop stall detected - ([0-9]+\\.[0-9]{3}) seconds")))
    return -1;
  if (match.suffix().str().compare(0, after.size(), after) != 0) return -1;
  return std::stod(match[1]);
}

void expect_crash_information(const std::string &log) {
  EXPECT_NE(log.find("\nLast Time: "), std::string::npos);
  EXPECT_NE(log.find("Stack backtrace raw addresses:\nFrame: 0x"), std::string::npos);
  EXPECT_NE(log.find("\nSection: boot complete\n"), std::string::npos);
}

struct fatal_case {
  const char *mode;
  int exit_code;
  const char *report;
};

const fatal_case fatal_cases[] = {
    {"term", 6, "\nSignal 15 caught.  Exiting.\n"},
    {"hup", 6, "\nSignal 1 caught.  Exiting.\n"},
    {"int", 6, "\nSignal 2 caught.  Exiting.\n"},
    {"quit", 6, "\nSignal 3 caught.  Exiting.\n"},
    {"abrt", 6, "\nSignal 6 caught.  Exiting.\n"},
    {"bus", 6, "\nSignal 7 caught.  Exiting.\n"},
    {"fpe", 7, "\nFloating point or divide by zero exception trapped.  Strings are:\n"},
    {"segv", 2, "\nSegmentation Fault...  strings are:\n"},
};

TEST(MainLoopProbe, FatalSignalsReportAndExitWithTheirCodes) {
  for (const fatal_case &c : fatal_cases) {
    SCOPED_TRACE(c.mode);
    probe_result result = run_probe(c.mode);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_NE(result.log.find(c.report), std::string::npos) << result.log;
    expect_crash_information(result.log);
    const char *tail = c.exit_code == 2 ? "\nAttempting to gracefully shut down...\n\n" : "\nShutting down.\n\n";
    EXPECT_NE(result.log.find(tail), std::string::npos);
  }
}

TEST(MainLoopProbe, FaultInsideTheSegvReportExitsThree) {
  if (!kSignalsReachNestedHandlers) GTEST_SKIP() << "a fault inside a signal handler is held";
  probe_result result = run_probe("segv2");
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_NE(result.log.find("\nSegmentation Fault...  strings are:\n"), std::string::npos);
  EXPECT_NE(result.log.find("\nSecondary segmentation fault occurred...  strings are:\n"), std::string::npos);
}

TEST(MainLoopProbe, PassBlockedThreeSecondsGivesOneLagReport) {
  probe_result result = run_probe("stall");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(count_of(result.log, "\nServer lag detected, strings are:\n"), 1) << result.log;
  const double stall = stall_seconds(result.log, ", section boot complete.\n");
  EXPECT_GE(stall, 3.0) << result.log;
  EXPECT_LE(stall, kLongestStallSeconds) << result.log;
  EXPECT_EQ(result.log.find("Infinite loop"), std::string::npos);
}

TEST(MainLoopProbe, StallReportKeepsItsDecimalPointUnderACommaLocale) {
  std::string locale_dir = test_temp_dir() + "/locales";
  std::string command = "mkdir -p '" + locale_dir + "' && localedef -i de_DE -f UTF-8 '" + locale_dir +
                        "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "cannot build a de_DE locale here";
  probe_result result;
  {
    environment_holder locale_path("LOCPATH", locale_dir);
    environment_holder all("LC_ALL", "de_DE.UTF-8");
    result = run_probe("stall");
  }
  ASSERT_NE(result.output.find("decimal_point=,"), std::string::npos) << result.output;
  EXPECT_EQ(result.exit_code, 0);
  const double stall = stall_seconds(result.log, "");
  EXPECT_GE(stall, 3.0) << result.log;
  EXPECT_LE(stall, kLongestStallSeconds) << result.log;
}

TEST(MainLoopProbe, StalledLoopEndsWithInfiniteLoopReport) {
  probe_result result = run_probe("hang");
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(count_of(result.log, "\nServer lag detected, strings are:\n"), 1);
  EXPECT_NE(result.log.find("\nInfinite loop detected, strings are:\n"), std::string::npos);
  EXPECT_NE(result.log.find("\nAttempting to gracefully shut down...\n\n"), std::string::npos);
  expect_crash_information(result.log);
}

TEST(MainLoopProbe, HangingFinalExitReachesTheSecondaryWatchdog) {
  if (!kSignalsReachNestedHandlers) GTEST_SKIP() << "a signal inside a signal handler is held";
  probe_result result = run_probe("hang2");
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_NE(result.log.find("\nInfinite loop detected, strings are:\n"), std::string::npos);
  EXPECT_NE(result.log.find("\nSecondary infinite loop detected, strings are:\n"), std::string::npos);
}

TEST(MainLoopProbe, BlockingReadWaitsItsWholeTimeoutDespiteTheWatchdog) {
  probe_result result = run_probe("eintr");
  EXPECT_EQ(result.exit_code, 0);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(result.output, match, std::regex("read=(-?[0-9]+) elapsed_ms=([0-9]+)")))
      << result.output;
  EXPECT_EQ(match[1], "0");
  EXPECT_GE(std::stoi(match[2]), 2400);
}

// An exit that runs the static destructors (here exit(1), as at boot or on a lost X connection)
// ends the keeper before them: while they run it neither runs nor acts. Before, it went on
// keeping the connections alive while what it uses was being destroyed.
TEST(MainLoopProbe, ExitStopsTheKeeperBeforeTheStaticDestructors) {
  probe_result result = run_probe("keeper_exit");
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_NE(result.output.find("keeper acted\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("keeper at static destruction: running=0 steps=0\n"),
            std::string::npos)
      << result.output;
}

}  // namespace
