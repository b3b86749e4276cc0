/*
 * Checks how autodetect_gl_config picks a GL attribute list from a table of candidate rows, and
 * how live GL windows handle placement, broadcasts and tooltips. The detection tests install their
 * own display query to decide which rows count as supported, then read the result from the global
 * gl_attributes. Query, attributes and debug level are shared by the whole process, so the GlCheck
 * fixture saves or resets them around each test. The window tests depend on earlier canvases being
 * fully destroyed, because they count live windows.
 */
#include "toolkit/gl_window.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <algorithm>
#include <vector>

#include "foundation/library_notify.h"
#include "tests/support/log_capture.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/glx_config_query.h"
#include "toolkit/wx_app.h"

namespace {

// The lists passed to the recording queries, in the order asked. The fixture empties it before
// each test, so an index here is also the index of the candidate row.
std::vector<std::vector<int>> asked;

// Copies up to the terminating zero and leaves the zero out, so {1, 4, 11, 24, 0} gives four
// elements. An array that starts with zero gives an empty vector.
std::vector<int> as_vector(const int *list) {
  std::vector<int> v;
  while (*list) v.push_back(*list++);
  return v;
}

bool only_24_bit_depth(const int *list) {
  asked.push_back(as_vector(list));
  return as_vector(list) == std::vector<int>{WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 24};
}

bool nothing_supported(const int *list) {
  asked.push_back(as_vector(list));
  return false;
}

bool everything_supported(const int *list) {
  asked.push_back(as_vector(list));
  return true;
}

class GlCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_level = debug_level;
    std::copy(gl_attributes, gl_attributes + kGlAttributeCount, saved_attributes);
    asked.clear();
    // With zeros everywhere, attributes that detection never wrote read as an empty list.
    std::fill(gl_attributes, gl_attributes + kGlAttributeCount, 0);
  }
  // Every GL canvas made later takes its visual from the attributes: a row that this display
  // does not support would leave the next test's canvas without a window.
  void TearDown() override {
    // Null brings back the default query, on which the real display test relies because it starts
    // without installing one.
    set_gl_display_query(nullptr);
    debug_level = saved_level;
    std::copy(saved_attributes, saved_attributes + kGlAttributeCount, gl_attributes);
  }
  int saved_level = 1;
  int saved_attributes[kGlAttributeCount] = {};
};

// The name counts rows from one: these are the candidates at index 10 and 11, with 24 and 16 bit
// depth and no multisampling.
bool rows_eleven_and_twelve(const int *list) {
  std::vector<int> v = as_vector(list);
  return v == std::vector<int>{1, 4, 11, 24} || v == std::vector<int>{1, 4, 11, 16};
}

// Two rows succeed, but only the first is marked as preferred and copied to the attributes. The 16
// bit row is still reported, without the mark, and must not replace the 24 bit one.
TEST_F(GlCheck, TraceAboveLevelTwoMarksThePreferredRow) {
  debug_level = 3;
  log_capture log;
  set_gl_display_query(rows_eleven_and_twelve);
  autodetect_gl_config();
  std::string text = log.text();
  EXPECT_NE(text.find("autodetect_gl_config() - failure for sample buffers 1, supersample count 9, "
                      "depth buffer 32.\n"),
            std::string::npos);
  EXPECT_NE(text.find("autodetect_gl_config() - success for sample buffers 0, supersample count 0, "
                      "depth buffer 24. (preferred)\n"),
            std::string::npos);
  EXPECT_NE(text.find("autodetect_gl_config() - success for sample buffers 0, supersample count 0, "
                      "depth buffer 16.\n"),
            std::string::npos);
  EXPECT_EQ(as_vector(gl_attributes), (std::vector<int>{1, 4, 11, 24}));
}

TEST_F(GlCheck, NoRowWritesOneErrorLineAtLevelOne) {
  set_gl_display_query(nothing_supported);
  {
    // The inner block ends the first capture before the second run starts, so each capture holds
    // the output of one run only.
    debug_level = 1;
    log_capture log;
    autodetect_gl_config();
    EXPECT_EQ(log.text(), "Error in autodetect_gl_config() - no valid configurations found.\n");
  }
  debug_level = 0;
  log_capture quiet;
  autodetect_gl_config();
  EXPECT_EQ(quiet.text(), "");
}

// A row's zero fields are left out of the list. Index 0 asks for sample buffers (17) 1, samples
// (18) 9 and depth (11) 32; index 6 drops the sample count, index 9 all multisampling, and index
// 12 the depth as well.
TEST_F(GlCheck, TriesAllThirteenRowsInOrder) {
  set_gl_display_query(everything_supported);
  autodetect_gl_config();
  ASSERT_EQ(asked.size(), 13u);
  EXPECT_EQ(asked[0], (std::vector<int>{1, 4, 17, 1, 18, 9, 11, 32}));
  EXPECT_EQ(asked[6], (std::vector<int>{1, 4, 17, 1, 11, 32}));
  EXPECT_EQ(asked[9], (std::vector<int>{1, 4, 11, 32}));
  EXPECT_EQ(asked[12], (std::vector<int>{1, 4}));
  // The first supported row wins; later ones are only reported.
  EXPECT_EQ(as_vector(gl_attributes), asked[0]);
}

TEST_F(GlCheck, OnlyTwentyFourBitDepthChoosesRowEleven) {
  set_gl_display_query(only_24_bit_depth);
  autodetect_gl_config();
  EXPECT_EQ(asked.size(), 13u);
  EXPECT_EQ(as_vector(gl_attributes), (std::vector<int>{1, 4, 11, 24}));
  EXPECT_EQ(gl_attributes[4], 0);
}

TEST_F(GlCheck, NothingSupportedLeavesAttributesAlone) {
  // A non-zero marker is needed here: after the fixture's zero fill, a failed detection that
  // cleared the attributes would otherwise go unnoticed.
  gl_attributes[0] = 77;
  set_gl_display_query(nothing_supported);
  log_capture log;  // the error line
  autodetect_gl_config();
  EXPECT_EQ(asked.size(), 13u);
  EXPECT_EQ(gl_attributes[0], 77);
}

std::vector<bool> answers;

// Stores each list and its answer at the same index, so the test can later look up the list behind
// the first positive answer.
bool ask_the_display(const int *list) {
  asked.push_back(as_vector(list));
  // wxWidgets' query stops on a failed assertion on a display without GLX.
  answers.push_back(glx_display_has_glx() && wxGLCanvas::IsDisplaySupported(list));
  return answers.back();
}

// The display itself, through the default query as at start-up: its first supported row is
// chosen silently, or, when it supports none, the one error line is written and the attributes
// stay as they were. Which of the two the display gives is read from its own answers.
TEST_F(GlCheck, RealDisplayGetsItsFirstSupportedRowOrTheErrorLine) {
  // Level 1 lets the error line through but not the trace lines for each row, so a successful run
  // stays silent.
  debug_level = 1;
  std::string said;
  {
    log_capture log;
    autodetect_gl_config();
    said = log.text();
  }
  const std::vector<int> chosen = as_vector(gl_attributes);

  // The first run used the default query, which does not record, so asked is still empty here and
  // fills in step with answers.
  answers.clear();
  set_gl_display_query(ask_the_display);
  std::fill(gl_attributes, gl_attributes + kGlAttributeCount, 0);
  autodetect_gl_config();
  ASSERT_EQ(answers.size(), 13u);
  const auto first = std::find(answers.begin(), answers.end(), true);
  if (first == answers.end()) {
    EXPECT_EQ(said, "Error in autodetect_gl_config() - no valid configurations found.\n");
    EXPECT_TRUE(chosen.empty());
  } else {
    EXPECT_EQ(said, "");
    EXPECT_EQ(chosen, asked[size_t(first - answers.begin())]);
  }
}

// Broadcasts must cope with an empty set of windows. Tooltips are switched off and on again, so
// they end up enabled for later tests.
TEST(GlWindow, BroadcastsWithNoWindowDoNothing) {
  EXPECT_EQ(vesk_gl_window::live_count(), 0);
  vesk_gl_window::broadcast_button_font_changed();
  vesk_gl_window::broadcast_button_theme_changed();
  vesk_gl_window::broadcast_main_font_changed();
  vesk_gl_window::broadcast_colors_changed();
  vesk_gl_window::apply_tooltips_to_all();
  set_tooltips_enabled(0);
  set_tooltips_enabled(1);
  EXPECT_EQ(vesk_gl_window::live_count(), 0);
}

TEST(GlWindow, AspectRatioTable) {
  struct row {
    int x1, y1, x2, y2;
    double ratio;
  };
  // Width over height of the rectangle's two corners: (110 - 10) / (60 - 10) = 2. A side of length
  // zero counts as 1, so 50 by 0 gives 50, 0 by 10 gives 0.1, and there is no division by zero.
  const row rows[] = {
      {0, 0, 0, 0, 1.0}, {0, 0, 200, 100, 2.0}, {10, 10, 110, 60, 2.0},
      {0, 0, 50, 0, 50.0}, {0, 0, 0, 10, 0.1},
  };
  for (const row &r : rows)
    EXPECT_DOUBLE_EQ(vesk_gl_window::aspect_ratio(r.x1, r.y1, r.x2, r.y2), r.ratio);
}

}  // namespace

namespace {

struct gl_hooks {
  std::vector<bool> geometry;
  int colors = 0;
  int fonts = 0;
};

// Reports its hooks to a gl_hooks that the test owns, which must outlive the canvas. The button
// font hook is not overridden, so that broadcast leaves both counts unchanged.
class test_gl_window : public vesk_gl_window {
 public:
  test_gl_window(wxWindow *parent, gl_hooks *log) : vesk_gl_window(parent, wxID_ANY), log(log) {}
  void geometry_changed(bool size_changed) override { log->geometry.push_back(size_changed); }
  void render(wxPaintDC &) override {}
  void colors_changed() override { log->colors++; }
  void main_font_changed() override { log->fonts++; }
  gl_hooks *log;
};

TEST(GlWindow, LiveCanvasTakesPlacementBroadcastsAndTooltips) {
  auto *top = new wxFrame(nullptr, wxID_ANY, "gl", wxDefaultPosition, wxSize(200, 200));
  gl_hooks log;
  auto *canvas = new test_gl_window(top, &log);
  EXPECT_EQ(vesk_gl_window::live_count(), 1);
  // Sizes below 1 are raised to 1, so 0 by -3 becomes 1 by 1.
  canvas->set_position_and_size(0, 0, 0, -3);
  EXPECT_EQ(canvas->GetSize(), wxSize(1, 1));
  canvas->set_position_and_size(5, 5, 1, 1);  // moved only
  canvas->set_size(40, 20);
  EXPECT_EQ(canvas->GetPosition(), wxPoint(5, 5));
  canvas->redraw_all();
  // One entry for each call: the first placement, the move, the resize and redraw_all. Only the
  // move reports an unchanged size; redraw_all reports true although the size stayed at 40 by 20.
  ASSERT_EQ(log.geometry.size(), 4u);
  EXPECT_FALSE(log.geometry[1]);
  EXPECT_TRUE(log.geometry[2]);
  EXPECT_TRUE(log.geometry[3]);

  vesk_gl_window::broadcast_colors_changed();
  vesk_gl_window::broadcast_main_font_changed();
  vesk_gl_window::broadcast_button_font_changed();
  EXPECT_EQ(log.colors, 1);
  EXPECT_EQ(log.fonts, 1);

  canvas->set_tooltip("map");
  EXPECT_EQ(canvas->GetToolTipText(), "map");
  // Disabling removes the tooltip from the window but keeps its text, so enabling brings "map"
  // back without another set_tooltip.
  set_tooltips_enabled(0);
  EXPECT_EQ(canvas->GetToolTip(), nullptr);
  set_tooltips_enabled(1);
  EXPECT_EQ(canvas->GetToolTipText(), "map");

  // An object of size 1 at distance 2 (the default eye) on a 40 pixel wide canvas.
  EXPECT_NEAR(canvas->projected_size({0, 0, 0}, 1.0), 40 * (57.3 / 2) / 45.0, 1e-9);
  EXPECT_NEAR(canvas->aspect_ratio(), 2.0, 1e-9);

  // The canvas goes with its frame once the pending events are handled. Until then it would still
  // count as live, and it still points to log.
  top->Destroy();
  pump_gui_events();
  EXPECT_EQ(vesk_gl_window::live_count(), 0);
}

}  // namespace
