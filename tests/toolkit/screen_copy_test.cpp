// The way from a window's backing bitmap to the screen: the screen copy's conversion and the
// rectangles it reports (compared, or taken whole where the window knows them new), and, on
// the real display, a flood of text streamed into a view that paints only what changed, whose
// screen must equal a full repaint pixel for pixel, before and after the view is covered and
// uncovered; a refresh that changes nothing paints nothing; a window lying over the view keeps
// its own pixels.
#include <gtest/gtest.h>
#include <cairo.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <sys/resource.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/large_blocks.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/ansi_display.h"
#include "toolkit/pixel_access.h"
#include "toolkit/screen_copy.h"
#include "toolkit/textctrl_colors.h"

namespace {

TEST(ScreenCopy, ConvertsAsTheScreenDrawsAnRgbaBitmap) {
  // Opaque pixels keep their colour; others are premultiplied with rounding.
  EXPECT_EQ(vesk_screen_pixel(0x12, 0x34, 0x56, 255), 0xff123456u);
  EXPECT_EQ(vesk_screen_pixel(200, 100, 50, 128), 0x80643219u);
  EXPECT_EQ(vesk_screen_pixel(255, 255, 255, 0), 0x00000000u);
  EXPECT_EQ(vesk_screen_pixel(255, 1, 0, 1), 0x01010000u);

  vesk_bitmap b(100, 60);
  b.Clear(vesk_color_black);
  vesk_screen_copy copy(100, 60);
  ASSERT_TRUE(copy.ok());
  std::vector<vesk_pixel_rect> changed;
  auto take = [&](const vesk_pixel_rect &area) {
    changed.clear();
    vesk_pixel_access px(b);
    copy.update(px, area, changed);
  };
  take({0, 0, 100, 60});
  ASSERT_EQ(changed.size(), 1u);  // all of it, from transparent to black
  EXPECT_EQ(copy.opaque(), 1);
  take({0, 0, 100, 60});
  EXPECT_TRUE(changed.empty());

  // Two spots far apart are two rectangles; rows a few apart join into one.
  b.DrawFilledRectangle(10, 2, 12, 3, vesk_color_white);
  b.DrawFilledRectangle(70, 50, 79, 50, vesk_color_white);
  take({0, 0, 100, 60});
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].x, 10);
  EXPECT_EQ(changed[0].y, 2);
  EXPECT_EQ(changed[0].w, 3);
  EXPECT_EQ(changed[0].h, 2);
  EXPECT_EQ(changed[1].x, 70);
  EXPECT_EQ(changed[1].y, 50);
  EXPECT_EQ(changed[1].w, 10);
  EXPECT_EQ(changed[1].h, 1);
  EXPECT_EQ(copy.pixel(11, 3), 0xffffffffu);
  b.SetPixel(5, 20, vesk_color_white);
  b.SetPixel(90, 26, vesk_color_white);
  take({0, 0, 100, 60});
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].x, 5);
  EXPECT_EQ(changed[0].y, 20);
  EXPECT_EQ(changed[0].w, 86);
  EXPECT_EQ(changed[0].h, 7);

  // Only the area asked for is taken.
  b.Clear(vesk_color_black);
  take({0, 0, 100, 10});
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(copy.pixel(11, 3), 0xff000000u);
  EXPECT_EQ(copy.pixel(75, 50), 0xffffffffu);

  // A translucent pixel is premultiplied, and the copy is no longer opaque.
  {
    vesk_pixel_access px(b);
    uint8_t *p = px.at(40, 40);
    p[0] = 200, p[1] = 100, p[2] = 50, p[3] = 128;
  }
  take({0, 0, 100, 60});
  EXPECT_EQ(copy.pixel(40, 40), 0x80643219u);
  EXPECT_EQ(copy.opaque(), 0);
  b.Clear(vesk_color_black);
  take({0, 0, 100, 60});
  EXPECT_EQ(copy.opaque(), 1);
}

TEST(ScreenCopy, ReplacedAreaIsTakenWholeWithoutComparing) {
  vesk_bitmap b(50, 30);
  b.Clear(vesk_color_black);
  vesk_screen_copy copy(50, 30);
  ASSERT_TRUE(copy.ok());
  std::vector<vesk_pixel_rect> changed;
  auto take = [&](const vesk_pixel_rect &area, bool replace) {
    changed.clear();
    vesk_pixel_access px(b);
    if (replace)
      copy.replace(px, area, changed);
    else
      copy.update(px, area, changed);
  };
  // A new copy is transparent: the first replace compares like an update (and counts what
  // becomes opaque), so the whole area changes.
  take({0, 0, 50, 30}, true);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(copy.opaque(), 1);

  // Unchanged pixels still go whole, clipped to the copy.
  b.SetPixel(3, 4, vesk_color_white);
  take({-5, 2, 100, 5}, true);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].x, 0);
  EXPECT_EQ(changed[0].y, 2);
  EXPECT_EQ(changed[0].w, 50);
  EXPECT_EQ(changed[0].h, 5);
  EXPECT_EQ(copy.pixel(3, 4), 0xffffffffu);
  take({0, 0, 0, 30}, true);
  EXPECT_TRUE(changed.empty());

  // A translucent pixel among opaque ones is premultiplied and counted...
  {
    vesk_pixel_access px(b);
    uint8_t *p = px.at(20, 10);
    p[0] = 200, p[1] = 100, p[2] = 50, p[3] = 128;
  }
  take({0, 10, 50, 1}, true);
  EXPECT_EQ(copy.pixel(20, 10), 0x80643219u);
  EXPECT_EQ(copy.pixel(21, 10), 0xff000000u);
  EXPECT_EQ(copy.opaque(), 0);
  // ...and while one is held, a replace counts the old pixels too.
  b.Clear(vesk_color_black);
  take({0, 0, 50, 30}, true);
  EXPECT_EQ(copy.opaque(), 1);
  EXPECT_EQ(copy.pixel(20, 10), 0xff000000u);
}

// A new copy taken whole: every pixel converted at once, none counted translucent that is not.
// One of a large window keeps its pixels in memory of its own and paints a band of rows at a
// time: onto a context, within its clip, exactly its own pixels, and nothing outside the clip.
TEST(ScreenCopy, ALargeCopyTakenWholePaintsItsPixelsWithinTheClip) {
  constexpr int kW = 1300, kH = 900;  // more than 4 MB
  vesk_bitmap b(kW, kH, vesk_bitmap_unfilled);
  {
    vesk_pixel_access px(b);
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        uint8_t *p = px.at(x, y);
        p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y);
        p[2] = static_cast<uint8_t>(x ^ y), p[3] = 255;
      }
  }
  vesk_screen_copy copy(kW, kH);
  ASSERT_TRUE(copy.ok());
  std::vector<vesk_pixel_rect> changed;
  {
    vesk_pixel_access px(b);
    copy.take_whole(px, changed);
  }
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].w, kW);
  EXPECT_EQ(changed[0].h, kH);
  EXPECT_EQ(copy.opaque(), 1);
  auto word = [](int x, int y) {
    return 0xff000000u | uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | uint32_t((x ^ y) & 255);
  };
  EXPECT_EQ(copy.pixel(kW - 1, kH - 1), word(kW - 1, kH - 1));

  cairo_surface_t *target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t *context = cairo_create(target);
  cairo_set_source_rgb(context, 0, 1, 0);
  cairo_paint(context);
  const vesk_pixel_rect clip{101, 37, 777, 801};
  cairo_rectangle(context, clip.x, clip.y, clip.w, clip.h);
  cairo_clip(context);
  copy.paint(context);
  cairo_destroy(context);
  cairo_surface_flush(target);
  const uint8_t *data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  int wrong = 0;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      const bool inside = x >= clip.x && x < clip.x + clip.w && y >= clip.y && y < clip.y + clip.h;
      const uint32_t got = reinterpret_cast<const uint32_t *>(data + y * stride)[x];
      wrong += got != (inside ? word(x, y) : 0xff00ff00u);
    }
  EXPECT_EQ(wrong, 0);
  cairo_surface_destroy(target);
}

// A window-sized copy is written whole as soon as it is made: where the system offers huge
// pages, that costs a page fault for each 2 MB rather than for each 4 KB (a copy of a 4K window
// takes tens of thousands of the small ones).
TEST(ScreenCopy, ALargeCopyIsWrittenWholeAtAFewPageFaults) {
  if (!vesk_large_blocks_mapped()) GTEST_SKIP() << "the system offers no transparent huge pages";
  constexpr int kW = 3000, kH = 2000;  // 24 MB: 5,860 pages of 4 KB, 12 of 2 MB
  vesk_bitmap b(kW, kH);
  std::vector<vesk_pixel_rect> changed;
  vesk_pixel_access px(b);
  rusage before{}, after{};
  getrusage(RUSAGE_THREAD, &before);
  {
    vesk_screen_copy copy(kW, kH);
    ASSERT_TRUE(copy.ok());
    copy.take_whole(px, changed);
    EXPECT_EQ(copy.pixel(kW - 1, kH - 1), 0xff000000u);
  }
  getrusage(RUSAGE_THREAD, &after);
  // (A sanitizer's shadow of the pixels takes its own faults: some hundreds more.)
  EXPECT_LT(after.ru_minflt - before.ru_minflt, 2000) << "page faults taking a 24 MB copy whole";
}

// Counts the view's render passes, whichever way a pass draws: straight into the screen copy,
// or into the backing bitmap when it cannot.
class counting_display : public vesk_ansi_display {
 public:
  using vesk_ansi_display::vesk_ansi_display;
  int render_to_screen(vesk_screen_copy &screen, int fresh) override {
    renders++;
    in_pass = !vesk_ansi_display::render_to_screen(screen, fresh);
    return !in_pass;
  }
  void render(vesk_bitmap &backing) override {
    if (!in_pass) renders++;
    in_pass = 0;
    vesk_ansi_display::render(backing);
  }
  int renders = 0;

 private:
  int in_pass = 0;  // the pass counted has fallen back to render
};

struct FloodOnScreen : ::testing::Test {
  void SetUp() override {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    // Each frame gets a second child, so that it does not stretch its only one over itself.
    top = new wxFrame(nullptr, wxID_ANY, "flood", wxPoint(40, 40), wxSize(520, 400));
    new wxWindow(top, wxID_ANY, wxPoint(490, 0), wxSize(10, 10));
    view = new counting_display(top, wxID_ANY, "view");
    view->set_position_and_size(0, 0, 480, 330);
    // What each paint puts on the screen: the clip the platform gives it (the window's update
    // region is only its bounding box).
    view->Bind(wxEVT_PAINT, [this](wxPaintEvent &event) {
      paints++;
      if (cairo_rectangle_list_t *list = cairo_copy_clip_rectangle_list(view->GTKPaintContext())) {
        for (int i = 0; list->status == CAIRO_STATUS_SUCCESS && i < list->num_rectangles; i++) {
          const cairo_rectangle_t &r = list->rectangles[i];
          painted.Union(wxRect(int(r.x), int(r.y), int(r.width), int(r.height)));
        }
        cairo_rectangle_list_destroy(list);
      }
      event.Skip();
    });
    // The reference repaints everything on every render and never reaches the screen.
    hidden = new wxFrame(nullptr, wxID_ANY, "reference", wxPoint(0, 0), wxSize(520, 400));
    new wxWindow(hidden, wxID_ANY, wxPoint(490, 0), wxSize(10, 10));
    reference = new counting_display(hidden, wxID_ANY, "reference");
    reference->set_position_and_size(0, 0, 480, 330);
    reference->set_always_full_paint(1);
    top->Show();
    ASSERT_TRUE(pump_until([&] { return view->IsShownOnScreen(); }));
    char pattern[] = "/tmp/qm_screen_copy_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    top->Destroy();
    hidden->Destroy();
    pump_gui_events();
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  // One tick of the client: the text reaches both views, then the flush and the paints.
  void tick(const std::string &text) {
    for (counting_display *v : {view, reference}) {
      v->display_ansi_text(text.data(), static_cast<int>(text.size()));
      v->refresh_display();
    }
    vesk_embedded_window::flush_pending();
    pump_gui_events();
  }
  // Lets paints land: pumps for a while.
  void settle() {
    for (int i = 0; i < 20; i++) {
      pump_gui_events();
      wxMilliSleep(5);
    }
  }
  // Screenshots of the view until its text area equals the reference's backing; the number
  // of differing pixels of the last one.
  long screen_differences() {
    reference->render(reference->get_backing());
    vesk_pixel_access ref(reference->get_backing());
    const int w = view->GetClientSize().GetWidth() - view->get_scrollbar_width();
    const int h = view->GetClientSize().GetHeight();
    if (reference->GetClientSize() != view->GetClientSize() || w > ref.width || h > ref.height)
      return -1;
    long differing = -1;
    for (test_deadline limit; differing != 0 && !limit.passed();) {
      top->Raise();
      settle();
      const wxPoint at = view->GetScreenPosition();
      const std::string shot = dir + "/shot.png";
      std::ostringstream cmd;
      cmd << "import -window root -crop " << w << "x" << h << "+" << at.x << "+" << at.y << " "
          << shot << " 2>/dev/null";
      run_while_pumping(cmd.str());
      wxImage image;
      if (!image.LoadFile(shot, wxBITMAP_TYPE_PNG) || image.GetWidth() != w ||
          image.GetHeight() != h)
        continue;
      differing = 0;
      last_shot = image;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          if (not_compared.Contains(x, y)) continue;
          const uint8_t *p = ref.at(x, y);
          if (image.GetRed(x, y) != p[0] || image.GetGreen(x, y) != p[1] ||
              image.GetBlue(x, y) != p[2])
            differing++;
        }
    }
    return differing;
  }
  wxFrame *top = nullptr;
  wxFrame *hidden = nullptr;
  counting_display *view = nullptr;
  counting_display *reference = nullptr;
  int paints = 0;
  wxRegion painted;
  std::string dir;
  // Pixels of the view that screen_differences leaves out, and the last screenshot it took.
  wxRect not_compared;
  wxImage last_shot;
};

TEST_F(FloodOnScreen, TheScreenEqualsAFullRepaint) {
  const char *colours[] = {"\x1b[1m\x1b[31m", "\x1b[32m", "\x1b[0m", "\x1b[1m\x1b[36m",
                           "\x1b[2m\x1b[33m"};
  unsigned seed = 11;
  int line = 0;
  for (int t = 0; t < 60; t++) {
    std::string text;
    // Mostly a few lines a tick, now and then a flood of several pages at once.
    const int lines = t % 9 == 4 ? 150 : t % 4;
    for (int l = 0; l < lines; l++, line++) {
      seed = seed * 1103515245 + 12345;
      text += colours[(seed >> 16) % 5];
      text += "Line " + std::to_string(line) + ": the wolf snarls at you";
      for (unsigned w = 0; w < (seed >> 20) % 7; w++) text += " and bites";
      text += "\x1b[0m!\n";
    }
    if (t % 5 == 2) text += "a prompt> ";  // the open last line grows
    tick(text);
  }
  EXPECT_EQ(screen_differences(), 0);
  EXPECT_LT(view->renders, 70);  // one render a tick, not one a line

  // Covered and uncovered: the expose paints from what was last drawn, without a render.
  const int renders = view->renders;
  auto *cover = new wxFrame(nullptr, wxID_ANY, "cover", top->GetScreenPosition(), wxSize(400, 300));
  cover->Show();
  cover->Raise();
  settle();
  cover->Destroy();
  settle();
  EXPECT_EQ(screen_differences(), 0);
  EXPECT_EQ(view->renders, renders);

  // Nothing changed: a refresh renders but paints nothing.
  settle();
  paints = 0;
  view->refresh();
  vesk_embedded_window::flush_pending();
  settle();
  EXPECT_EQ(paints, 0);
  EXPECT_EQ(view->renders, renders + 1);

  // The open last line grows: only the bottom rows reach the screen.
  painted.Clear();
  tick("more of the prompt");
  settle();
  EXPECT_GT(paints, 0);
  // (The scroll bar, set again, repaints its own column.)
  const wxSize size = view->GetClientSize();
  painted.Intersect(wxRect(0, 0, size.GetWidth() - view->get_scrollbar_width(), size.GetHeight()));
  const wxRect box = painted.GetBox();
  EXPECT_GT(box.GetTop(), size.GetHeight() / 2) << box.GetTop();
  EXPECT_EQ(screen_differences(), 0);
}

// The view paints its changes at once, past the toolkit: a window lying over it keeps its own
// pixels, and the rest of the view still equals a full repaint.
TEST_F(FloodOnScreen, AWindowLyingOverTheViewKeepsItsPixels) {
  not_compared = wxRect(100, 80, 60, 40);
  auto *over = new wxWindow(top, wxID_ANY, not_compared.GetPosition(), not_compared.GetSize());
  over->SetBackgroundColour(wxColour(255, 0, 0));
  over->Show();
  settle();
  for (int t = 0; t < 8; t++) {
    std::string text;
    for (int l = 0; l < 40; l++)
      text += "\x1b[1m\x1b[32mTick " + std::to_string(t) + " line " + std::to_string(l) +
              ": a flood of green text under the window\x1b[0m\n";
    tick(text);
  }
  EXPECT_EQ(screen_differences(), 0);
  ASSERT_TRUE(last_shot.IsOk());
  const wxPoint middle(not_compared.x + not_compared.width / 2, not_compared.y + not_compared.height / 2);
  EXPECT_EQ(last_shot.GetRed(middle.x, middle.y), 255);
  EXPECT_EQ(last_shot.GetGreen(middle.x, middle.y), 0);
  EXPECT_EQ(last_shot.GetBlue(middle.x, middle.y), 0);
}

}  // namespace
