// The text view's frames on the real display: received text that waits for the view's pace
// still shows once the text stops, and a refresh (a typed line) shows on the next flush with all
// that waited; rows that only scrolled are moved by the X server, and the screen then holds what
// a full repaint draws, also where a copy's source lay under another window.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/scrolbar.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/ansi_display.h"
#include "toolkit/ansi_palette.h"
#include "toolkit/expose_split.h"
#include "toolkit/paint_marker.h"
#include "toolkit/pixel_access.h"
#include "toolkit/row_painter.h"
#include "toolkit/screen_copy.h"

// The pixmaps the process asks the X server for (a frame's buffer among them), while a test
// watches: the program's own XCreatePixmap, which the libraries find before the X library's.
namespace {
struct pixmap_size {
  unsigned w, h;
};
std::vector<pixmap_size> *pixmaps_watched = nullptr;
}  // namespace

extern "C" Pixmap XCreatePixmap(Display *display, Drawable drawable, unsigned width,
                                unsigned height, unsigned depth) {
  using create = Pixmap (*)(Display *, Drawable, unsigned, unsigned, unsigned);
  static const auto next = reinterpret_cast<create>(dlsym(RTLD_NEXT, "XCreatePixmap"));
  if (pixmaps_watched) pixmaps_watched->push_back(pixmap_size{width, height});
  return next(display, drawable, width, height, depth);
}

namespace {

constexpr int kViewW = 420, kViewRows = 16;

// Pixels as 0xRRGGBB.
std::vector<uint32_t> reference_pixels(vesk_ansi_display *full) {
  full->render(full->get_backing());
  vesk_pixel_access px(full->get_backing());
  std::vector<uint32_t> out;
  for (int y = 0; y < px.height; y++)
    for (int x = 0; x < px.width; x++) {
      const uint8_t *p = px.at(x, y);
      out.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
  return out;
}

std::vector<uint32_t> screen_copy_pixels(const vesk_ansi_display *view) {
  std::vector<uint32_t> out;
  if (const vesk_screen_copy *copy = view->get_screen_copy())
    for (int y = 0; y < copy->height(); y++)
      for (int x = 0; x < copy->width(); x++) out.push_back(copy->pixel(x, y) & 0xffffff);
  return out;
}

// What the X server shows of the view, read from the root window (the process has a display of
// its own, with no window manager).
std::vector<uint32_t> on_screen_pixels(vesk_ansi_display *view) {
  Display *display = GDK_WINDOW_XDISPLAY(view->GTKGetDrawingWindow());
  XSync(display, False);
  const wxPoint at = view->GetScreenPosition();
  const wxSize size = view->GetClientSize();
  std::vector<uint32_t> out;
  XImage *image = XGetImage(display, DefaultRootWindow(display), at.x, at.y, size.GetWidth(),
                            size.GetHeight(), AllPlanes, ZPixmap);
  if (!image) return out;
  for (int y = 0; y < size.GetHeight(); y++)
    for (int x = 0; x < size.GetWidth(); x++) out.push_back(XGetPixel(image, x, y) & 0xffffff);
  XDestroyImage(image);
  return out;
}

// The pixels of a and b that differ within the rows [y0, y1) (all rows by default), and where
// the first lies.
struct difference {
  long count = -1;
  int x = -1, y = -1;
};
difference compare(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, int width,
                   int y0 = 0, int y1 = 1 << 30) {
  difference d;
  if (a.size() != b.size() || width <= 0) return d;
  d.count = 0;
  for (size_t i = 0; i < a.size(); i++) {
    const int y = int(i) / width;
    if (y < y0 || y >= y1 || a[i] == b[i]) continue;
    if (d.count++ == 0) d.x = int(i) % width, d.y = y;
  }
  return d;
}

struct TextViewFrames : ::testing::Test {
  void SetUp() override {
    set_ansi_palette(0);
    top = new wxFrame(nullptr, wxID_ANY, "frames", wxPoint(80, 60), wxSize(kViewW + 40, 400));
    view = new vesk_ansi_display(top, wxID_ANY, "display");
    full = new vesk_ansi_display(top, wxID_ANY, "full");
    full->set_always_full_paint(1);
    full->Show(false);
    for (vesk_ansi_display *v : {view, full}) {
      v->show_scrollbar(0);
      v->set_position_and_size(0, 0, kViewW, kViewRows * v->get_line_height() + 3);
    }
    top->Show();
    ASSERT_TRUE(pump_until([&] { return view->IsShownOnScreen() && view->get_screen_copy(); }));
  }
  void TearDown() override {
    vesk_embedded_window::set_pace_floor_ms(0);
    vesk_embedded_window::set_least_frame_cost_us(0);
    vesk_embedded_window::set_least_server_cost_us(0);
    top->Destroy();
    pump_gui_events();
  }
  // The same text into both views.
  void text(const std::string &s) {
    for (vesk_ansi_display *v : {view, full}) v->display_ansi_text(s.data(), int(s.size()));
  }
  // count lines of words in colours, each line a little different.
  std::string lines(int count) {
    static const char *colours[] = {"\x1b[0m", "\x1b[31m", "\x1b[1;32m", "\x1b[33m", "\x1b[36m"};
    std::string out;
    for (int i = 0; i < count; i++, made++) {
      out += colours[made % 5];
      out += "line " + std::to_string(made) + " the wolf";
      for (int w = 0; w < made % 7; w++) out += " howls";
      out += "\n";
    }
    return out;
  }
  int width() const { return view->GetClientSize().GetWidth(); }
  wxFrame *top = nullptr;
  vesk_ansi_display *view = nullptr;
  vesk_ansi_display *full = nullptr;
  int made = 0;
};

TEST_F(TextViewFrames, PacedTextShowsOnceItStopsAndARefreshShowsAtOnce) {
  // However fast the machine, a paced frame now waits this long after the last one: long enough
  // that no stall of a loaded machine between two steps below lets it come due before it is
  // checked.
  const int floor_ms = 6000;
  vesk_embedded_window::set_pace_floor_ms(floor_ms);
  text(lines(3));
  view->refresh_display();
  vesk_embedded_window::flush_pending();
  ASSERT_EQ(compare(screen_copy_pixels(view), reference_pixels(full), width()).count, 0);

  // Text streams in: the frame waits for the pace, and comes by itself once the text stops.
  for (int batch = 0; batch < 3; batch++) {
    text(lines(2));
    view->refresh_display_paced();
    vesk_embedded_window::flush_pending();
  }
  EXPECT_EQ(view->frame_waiting(), 1);
  EXPECT_GT(compare(screen_copy_pixels(view), reference_pixels(full), width()).count, 0);
  ASSERT_TRUE(pump_until([&] { return !view->frame_waiting(); }, floor_ms + 20000))
      << "the last lines never showed";
  EXPECT_EQ(compare(screen_copy_pixels(view), reference_pixels(full), width()).count, 0);

  // Waiting again: a line typed (a refresh) shows on the next flush with all that waited.
  text(lines(2));
  view->refresh_display_paced();
  vesk_embedded_window::flush_pending();
  ASSERT_EQ(view->frame_waiting(), 1);
  text("\x1b[1;33m>look<\n");
  view->refresh_display();
  vesk_embedded_window::flush_pending();
  EXPECT_EQ(view->frame_waiting(), 0);
  EXPECT_EQ(compare(screen_copy_pixels(view), reference_pixels(full), width()).count, 0);
}

// With frames that cost enough to be paced, a stream spends the frames' budget and then waits; a
// flood's last lines still show once it stops; a typed line's echo shows at once, and so does the
// answer that follows it, though the stream had spent the budget.
TEST_F(TextViewFrames, AStreamIsPacedButNotTheAnswerToATypedLine) {
  // Each frame counts as costing 10 ms: a stream's frames then come every 50 ms at the most
  // (16 times 10 ms, shortened to the longest pace), however fast this machine is.
  vesk_embedded_window::set_least_frame_cost_us(10000);
  // What a frame waits for first: the X server's answer to the one before.
  const auto answered = [] {
    const unsigned long marker = vesk_paint_marker_last();
    return marker == 0 || vesk_paint_marker_answer_us(marker) >= 0;
  };
  // A change of the player's first: the budget then holds three frames at least.
  text(lines(1));
  view->refresh_display();
  vesk_embedded_window::flush_pending();
  // Half a page a batch, each once the server has answered the frame before, until a frame
  // waits: the batches that showed at once.
  const auto stream_until_paced = [&] {
    int batches = 0;
    for (; batches < 40 && !view->frame_waiting(); batches++) {
      if (!pump_until(answered)) break;
      text(lines(kViewRows / 2));
      view->refresh_display_paced();
      vesk_embedded_window::flush_pending();
    }
    return batches;
  };
  const int batches = stream_until_paced();
  ASSERT_EQ(view->frame_waiting(), 1) << "a stream of " << batches << " batches was never paced";
  EXPECT_GE(batches, 3) << "the first lines of the stream waited";
  ASSERT_TRUE(pump_until([&] { return !view->frame_waiting(); })) << "the last lines never showed";
  EXPECT_EQ(compare(screen_copy_pixels(view), reference_pixels(full), width()).count, 0);

  // The stream goes on and waits again; a line is typed: its echo, then the server's answer.
  // From the echo on the frames cost the client little and the X server much (its double buffer
  // on a large window): the answer still follows the echo at once.
  stream_until_paced();
  ASSERT_EQ(view->frame_waiting(), 1);
  vesk_embedded_window::set_least_frame_cost_us(0);
  vesk_embedded_window::set_least_server_cost_us(40000);
  text("\x1b[1;33m>look<\n");
  view->refresh_display();
  vesk_embedded_window::flush_pending();
  EXPECT_EQ(view->frame_waiting(), 0);
  ASSERT_TRUE(pump_until(answered));
  text("\x1b[35mThe moor stretches away.\n");
  view->refresh_display_paced();
  vesk_embedded_window::flush_pending();
  EXPECT_EQ(view->frame_waiting(), 0) << "the answer waited for the echo's pace";
  EXPECT_EQ(compare(screen_copy_pixels(view), reference_pixels(full), width()).count, 0);
}

// A view that is not on the screen has no frames for its scroll bar to follow: text paced into
// it (a channel's tab not chosen) gives the bar its values at once, and the bar shows them when
// the view is shown.
TEST_F(TextViewFrames, AHiddenViewsScrollBarTakesPacedTextAtOnce) {
  view->show_scrollbar(1);
  auto *bar = dynamic_cast<wxScrollBar *>(view->FindWindowByName("scrollBar", view));
  ASSERT_NE(bar, nullptr);
  view->Show(false);
  text(lines(3 * kViewRows));
  view->refresh_display_paced();
  vesk_embedded_window::flush_pending();
  EXPECT_EQ(bar->GetRange(), view->get_last_line());
  view->Show(true);
  ASSERT_TRUE(pump_until([&] { return view->IsShownOnScreen(); }));
  EXPECT_EQ(bar->GetRange(), view->get_last_line());
}

// Paced text that a repaint of the platform's shows before its frame comes (an expose, the
// repaint after an X server that was behind): the scroll bar still takes the text's values,
// though no frame is left to come.
TEST_F(TextViewFrames, TheScrollBarFollowsPacedTextThatARepaintShowed) {
  vesk_embedded_window::set_pace_floor_ms(6000);
  view->show_scrollbar(1);
  auto *bar = dynamic_cast<wxScrollBar *>(view->FindWindowByName("scrollBar", view));
  ASSERT_NE(bar, nullptr);
  text(lines(2 * kViewRows));
  view->refresh_display();
  vesk_embedded_window::flush_pending();
  ASSERT_EQ(bar->GetRange(), view->get_last_line());
  for (int batch = 0; batch < 3; batch++) {
    text(lines(kViewRows));
    view->refresh_display_paced();
    vesk_embedded_window::flush_pending();
  }
  ASSERT_EQ(view->frame_waiting(), 1);
  view->Refresh(false);
  view->Update();
  ASSERT_TRUE(pump_until([&] { return !view->frame_waiting(); })) << "the repaint never came";
  EXPECT_TRUE(pump_until([&] { return bar->GetRange() == view->get_last_line(); }))
      << "the scroll bar kept the range " << bar->GetRange() << " for text of "
      << view->get_last_line() << " lines";
}

TEST_F(TextViewFrames, RowsMovedByTheServerEqualAFullRepaint) {
  ASSERT_TRUE(pump_until([&] {
    return compare(on_screen_pixels(view), reference_pixels(full), width()).count == 0;
  }));
  const long moves_before = vesk_row_painter_moves_made();
  int frames = 0;
  for (int step = 0; step < 40; step++) {
    // One or two lines at a time, now and then an open line that grows: the rows above only
    // move.
    text(lines(1 + step % 2));
    if (step % 9 == 4) text("a partial line ");
    view->refresh_display();
    vesk_embedded_window::flush_pending();
    frames++;
    const difference d = compare(on_screen_pixels(view), reference_pixels(full), width());
    ASSERT_EQ(d.count, 0) << "step " << step << ", first at " << d.x << "," << d.y;
  }
  // Nearly every frame moved its rows on the screen rather than putting them again.
  EXPECT_GE(vesk_row_painter_moves_made() - moves_before, frames - 4);
}

TEST_F(TextViewFrames, WhatACopyCouldNotFillIsPaintedAgain) {
  ASSERT_TRUE(pump_until([&] {
    return compare(on_screen_pixels(view), reference_pixels(full), width()).count == 0;
  }));
  text(lines(kViewRows));
  view->refresh_display();
  vesk_embedded_window::flush_pending();
  // Another window over the lower rows: the rows that move up from under it are not the
  // server's to copy.
  const int lh = view->get_line_height();
  const wxPoint at = view->GetScreenPosition();
  const int cover_top = 9 * lh;
  auto *cover = new wxFrame(nullptr, wxID_ANY, "cover", wxPoint(at.x - 10, at.y + cover_top),
                            wxSize(kViewW + 20, 4 * lh), wxFRAME_NO_TASKBAR | wxBORDER_NONE);
  cover->SetBackgroundColour(*wxRED);
  cover->Show();
  ASSERT_TRUE(pump_until([&] { return cover->IsShownOnScreen(); }));
  for (int i = 0; i < 10; i++) pump_gui_events();
  const long moves_before = vesk_row_painter_moves_made();
  for (int step = 0; step < 6; step++) {
    text(lines(1));
    view->refresh_display();
    vesk_embedded_window::flush_pending();
    // Above the cover the screen shows what a full repaint draws, once what the copies left
    // out has come back from the server and been painted.
    const std::vector<uint32_t> reference = reference_pixels(full);
    difference d;
    ASSERT_TRUE(pump_until([&] {
      d = compare(on_screen_pixels(view), reference, width(), 0, cover_top);
      return d.count == 0;
    })) << "step " << step << ": " << d.count << " pixels above the cover differ, first at "
        << d.x << "," << d.y;
  }
  EXPECT_GT(vesk_row_painter_moves_made(), moves_before);
  cover->Destroy();
  ASSERT_TRUE(pump_until([&] {
    return compare(on_screen_pixels(view), reference_pixels(full), width()).count == 0;
  }));
}

// A window of 3840 x 2160 with the main display over most of it and a command line below.
class TextViewLargeWindow : public ::testing::Test {
 protected:
  static constexpr int kWidth = 3840, kHeight = 2160, kLineHeightGuess = 40;

  void SetUp() override {
    top = new wxFrame(nullptr, wxID_ANY, "large", wxPoint(0, 0), wxSize(kWidth, kHeight));
    view = new vesk_ansi_display(top, wxID_ANY, "display");
    view->set_position_and_size(0, 0, kWidth, kHeight - 2 * kLineHeightGuess);
    line = new wxTextCtrl(top, wxID_ANY, "look", wxPoint(0, kHeight - kLineHeightGuess),
                          wxSize(300, kLineHeightGuess - 4));
    top->Show();
    ASSERT_TRUE(pump_until([&] { return view->IsShownOnScreen() && view->get_screen_copy(); }));
    bar = dynamic_cast<wxScrollBar *>(view->FindWindowByName("scrollBar", view));
    ASSERT_NE(bar, nullptr);
    auto count = +[](GtkWidget *, cairo_t *, gpointer n) -> gboolean {
      ++*static_cast<int *>(n);
      return FALSE;
    };
    g_signal_connect(bar->GetHandle(), "draw", G_CALLBACK(count), &bar_draws);
    g_signal_connect(line->GetHandle(), "draw", G_CALLBACK(count), &line_draws);
    std::string text;
    for (int i = 0; i < 200; i++) text += "line " + std::to_string(i) + " of the wolf\n";
    view->display_ansi_text(text.data(), int(text.size()));
    view->refresh_display();
    pump_until([&] { return bar_draws > 0; });
  }
  void TearDown() override {
    pixmaps_watched = nullptr;
    vesk_expose_split_set_largest(0);
    top->Destroy();
    pump_gui_events();
  }

  // What the X server shows on the screen (screen_w wide).
  std::vector<uint32_t> on_screen() {
    Display *display = GDK_WINDOW_XDISPLAY(view->GTKGetDrawingWindow());
    XSync(display, False);
    const int w = screen_w = DisplayWidth(display, DefaultScreen(display));
    const int h = DisplayHeight(display, DefaultScreen(display));
    std::vector<uint32_t> out;
    XImage *image = XGetImage(display, DefaultRootWindow(display), 0, 0, w, h, AllPlanes, ZPixmap);
    if (!image) return out;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) out.push_back(XGetPixel(image, x, y) & 0xffffff);
    XDestroyImage(image);
    return out;
  }

  wxFrame *top = nullptr;
  vesk_ansi_display *view = nullptr;
  wxTextCtrl *line = nullptr;
  wxScrollBar *bar = nullptr;
  int bar_draws = 0, line_draws = 0;
  int screen_w = 0;
};

// A typed line (the command line empties, the display's scroll bar takes new values), text that
// arrives while a key is typed, and a cleared display ask the X server for no buffer larger than
// what changed: the command line and the bar lie far apart, and one frame of both would buffer
// the whole window between them.
TEST_F(TextViewLargeWindow, ABarUpdateBesideAnotherChangeBuffersOnlyWhatChanged) {
  const wxRect bar_rect = bar->GetRect(), line_rect = line->GetRect();
  const long changed = long(bar_rect.width) * bar_rect.height + long(line_rect.width) * line_rect.height;
  struct action {
    const char *what;
    std::function<void()> run;
  };
  const action actions[] = {
      {"a typed line",
       [&] {
         line->ChangeValue("");
         const char echo[] = "\x1b[1;33m>look<\n";
         view->display_ansi_text(echo, int(sizeof echo - 1));
         view->refresh_display();
       }},
      {"text arriving while a key is typed",
       [&] {
         line->ChangeValue("look n");
         const char text[] = "A wolf arrives from the north.\nA wolf leaves south.\n";
         view->display_ansi_text(text, int(sizeof text - 1));
         view->refresh_text_paced();
       }},
      {"a cleared display",
       [&] {
         line->ChangeValue("");
         view->clear_text();
         view->refresh_display();
       }},
  };
  for (const action &a : actions) {
    line->ChangeValue("look");
    pump_until([&] { return line_draws > 0; });
    pump_gui_events();
    std::vector<pixmap_size> made;
    pixmaps_watched = &made;
    bar_draws = line_draws = 0;
    a.run();
    vesk_embedded_window::flush_pending();
    const bool drawn = pump_until([&] { return bar_draws > 0 && line_draws > 0; });
    pump_gui_events();
    pixmaps_watched = nullptr;
    EXPECT_TRUE(drawn) << a.what << ": the bar or the line was never drawn again";
    for (const pixmap_size &p : made)
      EXPECT_LE(long(p.w) * p.h, changed)
          << a.what << ": a pixmap of " << p.w << "x" << p.h << " for the bar (" << bar_rect.width
          << "x" << bar_rect.height << ") and the line (" << line_rect.width << "x"
          << line_rect.height << ")";
  }
}

// An expose of the whole window (as a resize brings) goes through buffers of a bounded size, and
// only for what GTK draws: the main display paints its own part from its screen copy. The screen
// then shows what one repaint of the whole window by GTK, through one buffer, shows, over pixels
// spoilt behind GDK's back (where the screen shows the window: its lower corners, with the line,
// the text, the bar and the seams of the bands).
TEST_F(TextViewLargeWindow, AWholeWindowExposeGoesInBoundedPieces) {
  GdkWindow *window = gtk_widget_get_window(top->GetHandle());
  ASSERT_NE(window, nullptr);
  Display *display = GDK_WINDOW_XDISPLAY(window);
  const int sw = DisplayWidth(display, DefaultScreen(display));
  const int sh = DisplayHeight(display, DefaultScreen(display));
  auto expose_whole = [&](const char *what) {
    pump_gui_events();
    GC gc = XCreateGC(display, GDK_WINDOW_XID(window), 0, nullptr);
    XSetForeground(display, gc, 0xff00ff);
    XFillRectangle(display, GDK_WINDOW_XID(window), gc, 0, 0, kWidth, kHeight);
    XFreeGC(display, gc);
    bar_draws = line_draws = 0;
    gdk_window_invalidate_rect(window, nullptr, TRUE);
    EXPECT_TRUE(pump_until([&] { return bar_draws > 0 && line_draws > 0; }))
        << what << ": the window was not repainted";
    // A paint the X server was too slow for is painted again at a later tick: the screen is
    // whole once it shows no spoilt pixel and the view's black where the view lies.
    EXPECT_TRUE(pump_until([&] {
      vesk_embedded_window::flush_pending();
      const std::vector<uint32_t> shown = on_screen();
      return !shown.empty() && shown[size_t(screen_w) * 5 + size_t(screen_w) - 200] == 0 &&
             std::find(shown.begin(), shown.end(), 0xff00ffu) == shown.end();
    })) << what << ": the screen was never whole again";
  };
  for (const int left : {0, std::min(sw - kWidth, 0)}) {
    top->Move(left, std::min(sh - kHeight, 0));
    vesk_expose_split_set_largest(long(kWidth) * kHeight);
    const vesk_expose_direct_painter direct = vesk_expose_split_set_direct(nullptr);
    expose_whole("one buffer");
    const std::vector<uint32_t> whole = on_screen();
    vesk_expose_split_set_largest(0);
    vesk_expose_split_set_direct(direct);
    std::vector<pixmap_size> made;
    pixmaps_watched = &made;
    expose_whole("in pieces");
    pixmaps_watched = nullptr;
    EXPECT_FALSE(made.empty());
    const wxSize shown = view->GetClientSize();
    const wxRect bar_rect = bar->GetRect();
    const long gtk_draws = long(kWidth) * kHeight - long(shown.x) * shown.y +
                           long(bar_rect.width) * bar_rect.height;
    long buffered = 0;
    for (const pixmap_size &p : made) {
      EXPECT_LE(long(p.w) * p.h, kVeskExposeLargestPiece) << "a pixmap of " << p.w << "x" << p.h;
      buffered += long(p.w) * p.h;
    }
    EXPECT_LE(buffered, gtk_draws) << "the pixmaps hold more than what GTK draws";
    const std::vector<uint32_t> pieces = on_screen();
    ASSERT_FALSE(whole.empty());
    const difference d = compare(whole, pieces, screen_w);
    EXPECT_EQ(d.count, 0) << "at " << left << ": the pieces' repaint differs at " << d.x << ","
                          << d.y;
  }
}

}  // namespace
