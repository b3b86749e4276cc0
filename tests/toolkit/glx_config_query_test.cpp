/*
 * Checks that the GLX query accepts the same attribute lists as wxGLCanvas does. A list is first
 * parsed into criteria, then each framebuffer configuration is matched against them. The first
 * tests take these two steps apart, with configurations made by hand and lists that must be
 * refused; the last runs the complete query on the real display for every candidate row used at
 * start-up.
 */
#include "toolkit/glx_config_query.h"

#include <gtest/gtest.h>
#include <wx/glcanvas.h>

#include <vector>

#include "toolkit/gl_window.h"

// Last: the X headers define macros (None, Bool) that the test framework's names would meet.
#include <GL/glx.h>

namespace {

// A double-buffered RGBA window configuration with a visual, 24-bit depth, no multisampling.
glx_fb_config plain_config() {
  // The base that the table rows below alter. It matches a plain double-buffered RGBA request, so
  // a refusal comes from the row's change or from what its list asks for.
  glx_fb_config c;
  c.render_type = GLX_RGBA_BIT;
  c.double_buffer = 1;
  c.drawable_type = GLX_WINDOW_BIT | GLX_PIXMAP_BIT;
  c.visual_id = 0x21;
  c.transparent_type = GLX_NONE;
  c.depth_size = 24;
  return c;
}

TEST(GlxConfigQuery, MatchingFollowsTheGlLibrarysRules) {
  struct row {
    const char *what;
    void (*change)(glx_fb_config &);
    std::vector<int> asked;
    bool matches;
  };
  // Depth and samples are minimums: 24 bits satisfy 16 but not 32, and 4 samples satisfy 4 but not
  // 9. The last rows ask for nothing special and are still refused, because stereo, another level,
  // transparency, a missing visual or a lack of window support rules a configuration out even when
  // the list does not mention it.
  const row rows[] = {
      {"plain", [](glx_fb_config &) {}, {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0}, true},
      {"depth is a minimum", [](glx_fb_config &) {},
       {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0}, true},
      {"too little depth", [](glx_fb_config &) {},
       {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 32, 0}, false},
      {"single buffered", [](glx_fb_config &c) { c.double_buffer = 0; },
       {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0}, false},
      {"colour index only", [](glx_fb_config &c) { c.render_type = GLX_COLOR_INDEX_BIT; },
       {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0}, false},
      {"no multisampling", [](glx_fb_config &) {},
       {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_SAMPLE_BUFFERS, 1, 0}, false},
      {"four samples cover four",
       [](glx_fb_config &c) { c.sample_buffers = 1; c.samples = 4; },
       {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_SAMPLE_BUFFERS, 1, WX_GL_SAMPLES, 4, 0}, true},
      {"four samples are not nine",
       [](glx_fb_config &c) { c.sample_buffers = 1; c.samples = 4; },
       {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_SAMPLE_BUFFERS, 1, WX_GL_SAMPLES, 9, 0}, false},
      {"pixmaps only", [](glx_fb_config &c) { c.drawable_type = GLX_PIXMAP_BIT; },
       {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0}, false},
      {"no X visual", [](glx_fb_config &c) { c.visual_id = 0; },
       {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0}, false},
      {"stereo", [](glx_fb_config &c) { c.stereo = 1; }, {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0},
       false},
      {"overlay plane", [](glx_fb_config &c) { c.level = 1; },
       {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0}, false},
      {"transparent pixel", [](glx_fb_config &c) { c.transparent_type = GLX_TRANSPARENT_RGB; },
       {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0}, false},
  };
  for (const row &r : rows) {
    // Each row starts from a new configuration and new criteria, so no change carries over to the
    // next.
    glx_fb_config config = plain_config();
    r.change(config);
    glx_criteria want;
    ASSERT_EQ(glx_parse_criteria(r.asked.data(), want), 1) << r.what;
    EXPECT_EQ(glx_config_matches(config, want), r.matches) << r.what;
  }
}

TEST(GlxConfigQuery, ListsWithOtherAttributesAreNotParsed) {
  glx_criteria want;
  const int stencil[] = {WX_GL_RGBA, WX_GL_STENCIL_SIZE, 8, 0};
  EXPECT_EQ(glx_parse_criteria(stencil, want), 0);
  // The zero after WX_GL_DEPTH_SIZE is taken as the end of the list and not as a depth of 0, so
  // the attribute lacks its value and parsing fails. A list holding only the terminator is valid:
  // it asks for nothing.
  const int cut_short[] = {WX_GL_RGBA, WX_GL_DEPTH_SIZE, 0};
  EXPECT_EQ(glx_parse_criteria(cut_short, want), 0);
  const int empty[] = {0};
  EXPECT_EQ(glx_parse_criteria(empty, want), 1);
}

// The point of the query: the same answers as the GL library gives, on the display at hand.
TEST(GlxConfigQuery, AnswersAsTheGlCanvasDoesForEveryStartUpCandidate) {
  // Builds the list from the table row, leaving out attributes whose field is zero. A row of zeros
  // therefore becomes just RGBA, double buffering and the terminator. The table ends at the first
  // row with a non-zero end_marker.
  for (const vesk_gl_configuration *row = gl_configurations; row->end_marker == 0; row++) {
    std::vector<int> list = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER};
    if (row->sample_buffers) list.insert(list.end(), {WX_GL_SAMPLE_BUFFERS, 1});
    if (row->samples) list.insert(list.end(), {WX_GL_SAMPLES, row->samples});
    if (row->depth_bits) list.insert(list.end(), {WX_GL_DEPTH_SIZE, row->depth_bits});
    list.push_back(0);
    EXPECT_EQ(glx_display_supports(list.data()), wxGLCanvas::IsDisplaySupported(list.data()))
        << "sample buffers " << row->sample_buffers << ", samples " << row->samples
        << ", depth " << row->depth_bits;
  }
}

}  // namespace
