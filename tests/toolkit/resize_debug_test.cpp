/*
 * Checks the start and end trace of resize_debug_function through the text that log_capture
 * collects and the depth that resize_debug_get_depth returns. Depth and debug_level are shared by
 * the whole process, so the fixture saves the level before each test and brings both back after
 * it. A start call adds 3 to the depth and an end call takes 3 off.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "foundation/library_notify.h"
#include "tests/support/log_capture.h"
#include "toolkit/wx_app.h"

namespace {

class ResizeDebug : public ::testing::Test {
 protected:
  void SetUp() override { saved_level = debug_level; }
  void TearDown() override {
    // Leave the depth where the next test expects it.
    while (resize_debug_get_depth() > 0) resize_debug_function("reset", 1, 0, 0);
    int level = debug_level;
    // Level 0 keeps the negative depth report out of the log while start calls climb back: from
    // -6, two of them. The loop relies on calls being counted at level 0 too.
    debug_level = 0;
    while (resize_debug_get_depth() < 0) resize_debug_function("reset", 0, 0, 0);
    debug_level = level;
    debug_level = saved_level;
  }
  int saved_level = 1;
};

TEST_F(ResizeDebug, NestedTraceAboveLevelTwo) {
  debug_level = 3;
  log_capture log;
  resize_debug_function("outer", 0, 984, 728);
  resize_debug_function("inner", 0, 10, 20);
  resize_debug_function("inner", 1, 10, 20);
  resize_debug_function("outer", 1, 984, 728);
  EXPECT_EQ(resize_debug_get_depth(), 0);
  // The bracketed field may be any three digits or spaces, but indents and padded sizes must match
  // exactly.
  std::regex expected(
      "outer - start \\[[ 0-9]{3}\\]  984,  728\n"
      "   inner - start \\[[ 0-9]{3}\\]   10,   20\n"
      "   inner - end   \\[[ 0-9]{3}\\]   10,   20\n"
      "outer - end   \\[[ 0-9]{3}\\]  984,  728\n");
  EXPECT_TRUE(std::regex_search(log.text(), expected)) << log.text();
}

TEST_F(ResizeDebug, LevelTwoWritesNothingButCountsDepth) {
  debug_level = 2;
  log_capture log;
  resize_debug_function("a", 0, 1, 2);
  resize_debug_function("b", 0, 1, 2);
  // Two open starts at 3 each, counted though neither is printed.
  EXPECT_EQ(resize_debug_get_depth(), 6);
  resize_debug_function("b", 1, 1, 2);
  resize_debug_function("a", 1, 1, 2);
  EXPECT_EQ(resize_debug_get_depth(), 0);
  EXPECT_EQ(log.text().find(" - start"), std::string::npos);
  EXPECT_EQ(log.text().find(" - end"), std::string::npos);
}

TEST_F(ResizeDebug, EndWithoutStartReportsNegativeDepthEveryCall) {
  debug_level = 1;
  log_capture log;
  resize_debug_function("x", 1, 0, 0);
  resize_debug_function("x", 1, 0, 0);
  // The depth is not held at zero, and each report gives the value after its own call's step.
  EXPECT_EQ(resize_debug_get_depth(), -6);
  std::string text = log.text();
  EXPECT_NE(text.find("Error in resize_debug_function(), negative depth -3?\n"), std::string::npos);
  EXPECT_NE(text.find("Error in resize_debug_function(), negative depth -6?\n"), std::string::npos);
  EXPECT_EQ(text.find(" - end"), std::string::npos);
}

TEST_F(ResizeDebug, LevelZeroStaysSilentEvenWhenNegative) {
  debug_level = 0;
  log_capture log;
  resize_debug_function("x", 1, 0, 0);
  EXPECT_EQ(log.text().find("negative depth"), std::string::npos);
}

}  // namespace
