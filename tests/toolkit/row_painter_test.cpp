// The way painted rows reach the X server, on the real display: whatever the shape of what is
// painted (a column two pixels wide first among them), no request of the paint is refused; each
// pixel lands where it belongs, within the clip; and a paint of many bands waits for the server
// at most once, however many bands it has (the waits counted where the X library blocks), and
// for half a second at the most: a server held up by another client is left to catch up, and the
// window painted again then. A band the server refuses anyway (its drawable gone) is said once
// in the log, in words. The pages of the memory shared with the server that a paint of the whole
// of the largest window shown needs stay, the rest go back. A paint through cairo keeps no band
// larger than a band needs, whatever shapes came before.
#include <gtest/gtest.h>
#include <cairo.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/paint_errors.h"
#include "toolkit/row_painter.h"
#include "tools/x_wait_counter/x_wait_counter.h"

namespace {

constexpr int kW = 900, kH = 700;

uint32_t pattern_word(int x, int y) {
  return 0xff000000u | uint32_t((x * 7) & 255) << 16 | uint32_t((y * 3) & 255) << 8 |
         uint32_t((x + y) & 255);
}

void pattern(int x, int y, int n, uint32_t *words) {
  for (int i = 0; i < n; i++) words[i] = pattern_word(x + i, y);
}

void plain(uint32_t word, int, int, int n, uint32_t *words) {
  for (int i = 0; i < n; i++) words[i] = word;
}

struct RowPainterOnScreen : ::testing::Test {
  void SetUp() override {
    top = new wxFrame(nullptr, wxID_ANY, "rows", wxPoint(0, 0), wxSize(kW + 60, kH + 60));
    // Painted only by the test: the platform's own paints leave it as it is.
    area = new wxWindow(top, wxID_ANY, wxPoint(20, 10), wxSize(kW, kH));
    area->SetBackgroundStyle(wxBG_STYLE_PAINT);
    area->Bind(wxEVT_PAINT, [this](wxPaintEvent &) {
      wxPaintDC dc(area);
      platform_paints++;
    });
    new wxWindow(top, wxID_ANY, wxPoint(kW + 30, 0), wxSize(10, 10));
    top->Show();
    ASSERT_TRUE(pump_until([&] { return area->IsShownOnScreen(); }));
    for (int i = 0; i < 10; i++) pump_gui_events();
  }
  void TearDown() override {
    top->Destroy();
    pump_gui_events();
  }
  // Runs a paint on the area's own drawing context, as a window painting its changes at once.
  void on_area(const std::function<void(cairo_t *)> &paint) {
    cairo_t *context = vesk_window_context(area->GTKGetDrawingWindow());
    ASSERT_NE(context, nullptr);
    paint(context);
    cairo_destroy(context);
  }
  // The pixels of the area on the screen whose word differs from expected(x, y) (0 = same).
  long differing(const std::function<uint32_t(int, int)> &expected) {
    Display *display = GDK_WINDOW_XDISPLAY(area->GTKGetDrawingWindow());
    XSync(display, False);
    const wxPoint at = area->GetScreenPosition();
    XImage *image = XGetImage(display, DefaultRootWindow(display), at.x, at.y, kW, kH, AllPlanes, ZPixmap);
    if (!image) return -1;
    long wrong = 0;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++)
        wrong += (XGetPixel(image, x, y) & 0xffffff) != (expected(x, y) & 0xffffff);
    XDestroyImage(image);
    return wrong;
  }
  wxFrame *top = nullptr;
  wxWindow *area = nullptr;
  // Paints of the area that the platform asked for.
  int platform_paints = 0;
};

// Another client of the X server that holds it (a grab: the server then carries out nobody
// else's requests) until release, or for ten seconds at the most, as a server busy with another
// program's work for as long looks to this one.
class server_holder {
 public:
  server_holder() {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0) return;
    if (pipe(from_child) != 0) return;
    child = fork();
    if (child == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      execlp("python3", "python3", "-c", kProgram, static_cast<char *>(nullptr));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    release_fd = to_child[1];
    char said[8] = "";
    const ssize_t n = read(from_child[0], said, sizeof said - 1);
    close(from_child[0]);
    held = n >= 4 && std::strncmp(said, "held", 4) == 0;
  }
  ~server_holder() { release(); }
  // Lets the server go, and waits until it has.
  void release() {
    if (release_fd >= 0) close(release_fd);
    release_fd = -1;
    if (child > 0) waitpid(child, nullptr, 0);
    child = -1;
  }
  bool held = false;

 private:
  static constexpr const char *kProgram = R"PY(
import ctypes, ctypes.util, select, sys
x = ctypes.CDLL(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
for name in ("XGrabServer", "XUngrabServer", "XCloseDisplay"):
    getattr(x, name).argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
display = x.XOpenDisplay(None)
x.XGrabServer(display)
x.XSync(display, 0)
print("held", flush=True)
select.select([sys.stdin], [], [], 10)
x.XUngrabServer(display)
x.XCloseDisplay(display)
)PY";
  pid_t child = -1;
  int release_fd = -1;
};

TEST_F(RowPainterOnScreen, NoShapeOfAreaMakesARequestTheServerRefuses) {
  GdkDisplay *display = gdk_window_get_display(area->GTKGetDrawingWindow());
  gdk_x11_display_error_trap_push(display);
  on_area([](cairo_t *context) {
    // A column two pixels wide first, then one pixel, then the whole area, each a paint.
    vesk_paint_rows(context, vesk_pixel_rect{5, 0, 2, kH}, pattern);
    vesk_paint_rows(context, vesk_pixel_rect{kW - 1, 0, 1, kH}, pattern);
    vesk_paint_rows(context, vesk_pixel_rect{0, 0, kW, kH}, pattern);
    vesk_paint_rows(context, vesk_pixel_rect{0, kH - 1, kW, 1}, pattern);
  });
  const int error = gdk_x11_display_error_trap_pop(display);
  EXPECT_EQ(error, 0) << "the X server refused a request of the paint";
  EXPECT_EQ(differing(pattern_word), 0);
}

TEST_F(RowPainterOnScreen, ManyBandsWaitForTheServerAtMostOnce) {
  // The first paint of the process sets up what all paints share, asking the server once.
  on_area([](cairo_t *context) { vesk_paint_rows(context, vesk_pixel_rect{0, 0, 1, 1}, pattern); });
  int waits = -1, left_out = 0;
  uint64_t counted = 0;
  on_area([&](cairo_t *context) {
    const uint64_t before = x_wait_count();
    {
      vesk_row_painter painter(context);
      // Tall and narrow, wide, and the whole area again and again: far more bands than the
      // memory shared with the server holds at once.
      painter.paint(vesk_pixel_rect{0, 0, 2, kH}, pattern);
      for (int i = 0; i < 4; i++) painter.paint(vesk_pixel_rect{0, 0, kW, kH}, pattern);
      painter.paint(vesk_pixel_rect{3, 0, 40, kH}, pattern);
      waits = painter.waits();
      left_out = painter.left_out_some();
    }
    counted = x_wait_count() - before;
  });
  EXPECT_LE(counted, 1u) << "the paint waited for the X server " << counted << " times";
  EXPECT_LE(waits, 1);
  // A server that did not get through half a second of the paint's bands (a machine busy with
  // other work) has the rest left out: painted again once it has caught up, as a window is.
  if (left_out) {
    ASSERT_TRUE(pump_until([] { return vesk_row_painter_server_behind() == 0; }));
    on_area([](cairo_t *context) { vesk_paint_rows(context, vesk_pixel_rect{0, 0, kW, kH}, pattern); });
  }
  EXPECT_EQ(differing(pattern_word), 0);

  // Given the time, the server catches up by itself, and the connection learns it from what it
  // reads: paints one after the other, more than the shared memory holds in all, never wait.
  Display *display = GDK_WINDOW_XDISPLAY(area->GTKGetDrawingWindow());
  const Window probe_window = gdk_x11_window_get_xid(gtk_widget_get_window(top->GetHandle()));
  counted = 0;
  for (int i = 0; i < 6; i++) {
    on_area([&](cairo_t *context) {
      const uint64_t before = x_wait_count();
      vesk_paint_rows(context, vesk_pixel_rect{0, 0, kW, kH}, pattern);
      counted += x_wait_count() - before;
    });
    // An event of the test's own, sent after the paint, comes back once the server is past it;
    // it is read without waiting.
    XClientMessageEvent probe{};
    probe.type = ClientMessage;
    probe.window = probe_window;
    probe.message_type = XInternAtom(display, "_ROW_PAINTER_TEST", False);
    probe.format = 32;
    XSendEvent(display, probe_window, False, NoEventMask, reinterpret_cast<XEvent *>(&probe));
    XFlush(display);
    bool caught_up = false;
    for (test_deadline limit; !caught_up && !limit.passed();) {
      XEvent event;
      caught_up = XCheckTypedWindowEvent(display, probe_window, ClientMessage, &event);
      if (!caught_up) usleep(2000);
    }
    ASSERT_TRUE(caught_up) << "the server sent nothing back after paint " << i;
  }
  EXPECT_EQ(counted, 0u) << "paints waited for an X server that had caught up";
}

// A paint that finds the memory it shares with the X server still in use, the server held by
// another client, waits half a second at the most and leaves the rest out; while the server is
// behind, paints leave everything out at once; once it has caught up, the window named for a
// repaint is painted again by the platform.
TEST_F(RowPainterOnScreen, APaintGivesUpOnAServerHeldUpAndIsPaintedOnceItHasCaughtUp) {
  // The first paint of the process sets up what all paints share, asking the server once.
  on_area([](cairo_t *context) { vesk_paint_rows(context, vesk_pixel_rect{0, 0, 1, 1}, pattern); });
  ASSERT_TRUE(pump_until([] { return vesk_row_painter_server_behind() == 0; }));
  pump_gui_events();
  server_holder holder;
  ASSERT_TRUE(holder.held) << "no client held the X server";
  int left_out = 0;
  auto start = std::chrono::steady_clock::now();
  on_area([&](cairo_t *context) {
    vesk_row_painter painter(context);
    // More than the memory shared with the server holds, which a server held up never reads.
    for (int i = 0; i < 4 && !painter.left_out_some(); i++)
      painter.paint(vesk_pixel_rect{0, 0, kW, kH}, pattern);
    left_out = painter.left_out_some();
  });
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(left_out, 1);
  EXPECT_LT(waited, std::chrono::seconds(3))
      << "the paint waited " << std::chrono::duration<double>(waited).count()
      << " s for an X server held up";
  EXPECT_EQ(vesk_row_painter_server_behind(), 1);
  start = std::chrono::steady_clock::now();
  on_area([&](cairo_t *context) {
    EXPECT_EQ(vesk_paint_rows(context, vesk_pixel_rect{0, 0, kW, kH}, pattern), 0);
  });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250))
      << "a paint waited for a server known to be behind";

  vesk_row_painter_repaint_later(area->GTKGetDrawingWindow());
  platform_paints = 0;
  holder.release();
  EXPECT_TRUE(pump_until([&] {
    vesk_row_painter_tick();
    return platform_paints > 0;
  })) << "the window was not painted again once the server had caught up";
  EXPECT_EQ(vesk_row_painter_server_behind(), 0);
}

// KB of the region shared with the X server that lie in memory now (0 when none is mapped).
long region_resident_kb() {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool in_region = false;
  long kb = 0;
  while (std::getline(smaps, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
        line.find('-') != std::string::npos && line.find(' ') > line.find('-'))
      in_region = line.find("/memfd:quellmoor-paint") != std::string::npos;
    else if (in_region && line.rfind("Rss:", 0) == 0)
      kb += std::strtol(line.c_str() + 4, nullptr, 10);
  }
  return kb;
}

TEST_F(RowPainterOnScreen, KeepsThePagesAPaintOfTheLargestWindowShownNeeds) {
  // A larger window paints the whole of itself, then goes: the pages its paint wrote beyond what
  // a paint of the whole of the largest window still shown (the test's frame) needs go back to
  // the system; those that one needs stay, for an expose of the whole of it.
  auto *large = new wxFrame(nullptr, wxID_ANY, "large", wxPoint(0, 0), wxSize(1200, 1000));
  large->Show();
  ASSERT_TRUE(pump_until([&] { return large->IsShownOnScreen(); }));
  for (int i = 0; i < 10; i++) pump_gui_events();
  GdkWindow *window = gtk_widget_get_window(large->GetHandle());
  const long large_kb = long(gdk_window_get_width(window)) * gdk_window_get_height(window) * 4 / 1024;
  cairo_t *context = vesk_window_context(window);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(vesk_paint_rows(context, vesk_pixel_rect{0, 0, gdk_window_get_width(window),
                                                     gdk_window_get_height(window)}, pattern), 1);
  cairo_destroy(context);
  ASSERT_TRUE(pump_until([] { return vesk_row_painter_server_behind() == 0; }));
  ASSERT_GE(region_resident_kb(), large_kb) << "the paint of the large window wrote less than it";
  large->Destroy();
  pump_gui_events();

  GdkWindow *kept = gtk_widget_get_window(top->GetHandle());
  const long kept_kb = long(gdk_window_get_width(kept)) * gdk_window_get_height(kept) * 4 / 1024;
  ASSERT_LT(kept_kb + 512, large_kb);
  EXPECT_TRUE(pump_until([&] {
    vesk_row_painter_tick();
    return region_resident_kb() < large_kb - 256;
  })) << "the pages beyond the frame's were not given back: " << region_resident_kb() << " KB";
  EXPECT_GE(region_resident_kb(), kept_kb)
      << "the pages a paint of the whole frame needs went back to the system too";
}

TEST_F(RowPainterOnScreen, PaintsOnlyWithinTheClip) {
  const uint32_t grey = 0xff404040u;
  on_area([&](cairo_t *context) {
    vesk_paint_rows(context, vesk_pixel_rect{0, 0, kW, kH},
                    [&](int x, int y, int n, uint32_t *words) { plain(grey, x, y, n, words); });
  });
  const wxRect a(100, 50, 300, 200), b(500, 400, 150, 250);
  int asked_outside = 0;
  on_area([&](cairo_t *context) {
    cairo_rectangle(context, a.x, a.y, a.width, a.height);
    cairo_rectangle(context, b.x, b.y, b.width, b.height);
    cairo_clip(context);
    vesk_paint_rows(context, vesk_pixel_rect{0, 0, kW, kH}, [&](int x, int y, int n, uint32_t *words) {
      const wxRect row(x, y, n, 1);
      asked_outside += !a.Contains(row) && !b.Contains(row);
      pattern(x, y, n, words);
    });
  });
  EXPECT_EQ(asked_outside, 0);
  EXPECT_EQ(differing([&](int x, int y) {
              return a.Contains(x, y) || b.Contains(x, y) ? pattern_word(x, y) : grey;
            }),
            0);
}

TEST_F(RowPainterOnScreen, ABandTheServerRefusesIsSaidOnceInWords) {
  char path[] = "/tmp/qm_row_painter_log_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(global_logfile.open(path), 1);
  // Said once for the life of the process: this test is to find it said, also run again.
  vesk_paint_errors_forget_said();
  // The refused paints are the first of their depth, as in a process that runs this test alone,
  // whatever paints the tests before it made.
  vesk_row_painter_forget_contexts();
  Display *display = GDK_WINDOW_XDISPLAY(area->GTKGetDrawingWindow());
  GdkDisplay *gdk = gdk_window_get_display(area->GTKGetDrawingWindow());
  // A drawable that is gone by the time the paint's bands reach the server.
  const Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display), 64, 64, 24);
  XVisualInfo wanted{};
  wanted.depth = 24;
  wanted.c_class = TrueColor;
  int count = 0;
  XVisualInfo *visual = XGetVisualInfo(display, VisualDepthMask | VisualClassMask, &wanted, &count);
  ASSERT_NE(visual, nullptr);
  cairo_surface_t *surface = cairo_xlib_surface_create(display, pixmap, visual->visual, 64, 64);
  XFree(visual);
  XFreePixmap(display, pixmap);
  for (int i = 0; i < 3; i++) {
    cairo_t *context = cairo_create(surface);
    vesk_paint_rows(context, vesk_pixel_rect{0, 0, 64, 64}, pattern);
    cairo_destroy(context);
  }
  // Whatever cairo does with a surface whose drawable is gone is the toolkit's.
  gdk_x11_display_error_trap_push(gdk);
  cairo_surface_destroy(surface);
  XSync(display, False);
  gdk_x11_display_error_trap_pop_ignored(gdk);
  global_logfile.close();
  std::ifstream in(path);
  std::stringstream log;
  log << in.rdbuf();
  unlink(path);
  const std::string said = "Warning in vesk_row_painter - the X server refused a band of a paint";
  const size_t first = log.str().find(said);
  ASSERT_NE(first, std::string::npos) << log.str();
  EXPECT_EQ(log.str().find(said, first + 1), std::string::npos) << "said more than once: " << log.str();
  EXPECT_NE(log.str().find("BadDrawable (invalid Pixmap or Window parameter)", first), std::string::npos)
      << log.str();
  // Paints after them are whole, though the refused ones were the first of their depth, which
  // made what every paint of it shares.
  on_area([](cairo_t *context) { vesk_paint_rows(context, vesk_pixel_rect{0, 0, kW, kH}, pattern); });
  EXPECT_EQ(differing(pattern_word), 0) << "pixels not painted after a band was refused";
}

TEST(RowPainterThroughCairo, KeepsNoBandLargerThanABandNeeds) {
  constexpr int side = 2000;
  cairo_surface_t *target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
  cairo_t *context = cairo_create(target);
  // One column the whole height, then the whole target: a band as wide as the one and as tall as
  // the other would be the whole target's size.
  EXPECT_EQ(vesk_paint_rows(context, vesk_pixel_rect{7, 0, 1, side}, pattern), 1);
  EXPECT_EQ(vesk_paint_rows(context, vesk_pixel_rect{0, 0, side, side}, pattern), 1);
  EXPECT_LE(vesk_row_painter_cairo_band_bytes(), size_t(2) << 20);
  cairo_surface_flush(target);
  const uint8_t *data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  long wrong = 0;
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      uint32_t word;
      memcpy(&word, data + size_t(y) * stride + size_t(x) * 4, 4);
      wrong += (word & 0xffffff) != (pattern_word(x, y) & 0xffffff);
    }
  EXPECT_EQ(wrong, 0);
  cairo_destroy(context);
  cairo_surface_destroy(target);
}

}  // namespace
