// The text view and ANSI display as real windows on the test display: scrolling and scroll
// lock, the border colours, painting only what changed against a full repaint, the palettes
// on screen, selection to the primary selection, links, flashes and the log files.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/scrolbar.h>
#include <wx/image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/stderr_capture.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/ansi_display.h"
#include "toolkit/ansi_palette.h"
#include "toolkit/display_size.h"
#include "toolkit/font.h"
#include "toolkit/global_fonts.h"
#include "toolkit/gui_timer.h"
#include "toolkit/pixel_access.h"
#include "toolkit/textctrl_colors.h"

namespace {

class test_display : public vesk_ansi_display {
 public:
  using vesk_ansi_display::vesk_ansi_display;
  void handle_url_click(const char *url) override { urls.push_back(url); }
  void notify_scroll_lock_change() override { lock_notices++; }
  int has_line_hook() override { return 1; }
  void line_hook(const char *line) override { lines.push_back(line); }
  std::vector<std::string> urls;
  std::vector<std::string> lines;
  int lock_notices = 0;
};

// The primary selection is shared by every test on the display: another one may take it
// between our copy and the read. Copies again and reads, up to three times.
template <typename Copy>
std::string primary_after(Copy copy, const std::string &expected) {
  std::string got;
  for (int attempt = 0; attempt < 3; attempt++) {
    copy();
    got = run_while_pumping("xclip -o -selection primary");
    if (got == expected) break;
  }
  return got;
}

std::vector<uint32_t> pixels_of(vesk_bitmap &bitmap) {
  vesk_pixel_access px(bitmap);
  std::vector<uint32_t> out;
  for (int y = 0; y < px.height; y++)
    for (int x = 0; x < px.width; x++) {
      const uint8_t *p = px.at(x, y);
      out.push_back((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
    }
  return out;
}

struct TextView : ::testing::Test {
  void SetUp() override {
    set_ansi_palette(0);
    set_url_hotlinking(1);
    // Away from the corner where other tests' windows open (they share the display).
    top = new wxFrame(nullptr, wxID_ANY, "text view", wxPoint(700, 560), wxSize(560, 420));
    view = new test_display(top, wxID_ANY, "display");
    top->Show();
    lh = view->get_line_height();
  }
  void TearDown() override {
    top->Destroy();
    pump_gui_events();
    set_ansi_palette(0);
  }
  // A view of exactly rows text rows (plus the border margin).
  void size_rows(test_display *v, int width, int rows) {
    v->set_position_and_size(0, 0, width, rows * v->get_line_height());
  }
  void ansi(test_display *v, const std::string &s) {
    v->display_ansi_text(s.data(), static_cast<int>(s.size()));
  }
  bool wait_mapped() {
    return pump_until([&] { return view->IsShownOnScreen(); });
  }
  wxFrame *top = nullptr;
  test_display *view = nullptr;
  int lh = 1;
};

TEST_F(TextView, ScrollingAndScrollLock) {
  size_rows(view, 400, 10);
  ASSERT_EQ(view->visible_rows(), 10);
  for (int i = 0; i < 99; i++) ansi(view, "line\n");
  ASSERT_EQ(view->get_last_line(), 99);
  EXPECT_EQ(view->get_bottom_line(), 99);
  view->scroll_up(3);
  EXPECT_EQ(view->get_bottom_line(), 96);
  EXPECT_FALSE(view->is_following_end());
  EXPECT_TRUE(view->is_scroll_locked());
  // New text does not move a locked view.
  ansi(view, "more\n");
  EXPECT_EQ(view->get_bottom_line(), 96);
  view->scroll_down(3);
  EXPECT_EQ(view->get_bottom_line(), 99);
  EXPECT_FALSE(view->is_following_end());
  view->scroll_down(3);
  EXPECT_EQ(view->get_bottom_line(), 100);
  EXPECT_TRUE(view->is_following_end());
  view->scroll_up(100);  // half a page at most
  EXPECT_EQ(view->get_bottom_line(), 95);
  // A geometry change returns to the newest line.
  size_rows(view, 380, 10);
  EXPECT_TRUE(view->is_following_end());
  EXPECT_EQ(view->get_bottom_line(), view->get_last_line());
  // Saved thumb position restores the place.
  view->scroll_up(4);
  const int saved = view->get_scroll_position();
  const int place = view->get_bottom_line();
  view->scroll_to_end();
  view->scroll_to_line(saved);
  EXPECT_EQ(view->get_bottom_line(), place);

  view->clear_all();
  for (int i = 0; i < 5; i++) ansi(view, "x\n");
  view->scroll_up(3);
  EXPECT_TRUE(view->is_following_end());
  EXPECT_EQ(view->get_bottom_line(), 5);

  view->set_position_and_size(0, 0, 400, 1 * lh);
  for (int i = 0; i < 5; i++) ansi(view, "y\n");
  const int before = view->get_bottom_line();
  view->page_up();
  EXPECT_EQ(view->get_bottom_line(), before - 1);
}

// A view made without its platform windows (they come with its first Show) scrolls exactly as
// one that has them, reports the same scroll bar position, and once shown draws the same.
TEST_F(TextView, ViewWithoutItsWindowsYetScrollsAndDrawsAsOneWithThem) {
  auto *later = new test_display(vesk_native_later, top, wxID_ANY, "later");
  size_rows(view, 400, 10);
  later->set_position_and_size(0, 10 * lh + 4, 400, 10 * lh);
  for (test_display *v : {view, later}) {
    for (int i = 0; i < 99; i++) ansi(v, "\x1b[32mline\x1b[0m " + std::to_string(i) + "\n");
    v->scroll_up(3);
  }
  EXPECT_FALSE(later->has_native());
  EXPECT_EQ(later->get_bottom_line(), view->get_bottom_line());
  EXPECT_FALSE(later->is_following_end());
  EXPECT_EQ(later->get_scroll_position(), view->get_scroll_position());
  const int saved = later->get_scroll_position();
  later->scroll_to_end();
  later->scroll_to_line(saved);
  EXPECT_EQ(later->get_bottom_line(), view->get_bottom_line());

  later->Show(true);
  EXPECT_TRUE(later->has_native());
  EXPECT_FALSE(later->is_following_end());  // being shown is no geometry change
  EXPECT_EQ(later->get_scroll_position(), view->get_scroll_position());
  EXPECT_EQ(later->get_scrollbar_width(), view->get_scrollbar_width());
  std::vector<uint32_t> a, b;
  EXPECT_TRUE(pump_until([&] {
    const vesk_screen_copy *ca = view->get_screen_copy(), *cb = later->get_screen_copy();
    if (!ca || !cb) return false;
    a.clear();
    b.clear();
    for (int y = 0; y < ca->height(); y++)
      for (int x = 0; x < ca->width(); x++) a.push_back(ca->pixel(x, y));
    for (int y = 0; y < cb->height(); y++)
      for (int x = 0; x < cb->width(); x++) b.push_back(cb->pixel(x, y));
    return a == b;
  }));
}

// A view too small for its scroll bar shows none, and GTK is never asked to squeeze one into it.
// The view is placed from the frame's size event when the X server resizes the frame, as the
// main window places its panels: GTK then lays out at once what the view places.
TEST_F(TextView, AViewTooSmallForItsScrollBarShowsNone) {
  top->SetTitle("text view too small for its scroll bar");
  ASSERT_TRUE(wait_mapped());
  view->show_scrollbar(1);
  wxSize wanted(400, 10 * lh);
  // Not skipped: a frame's own handler would give its one child the whole frame.
  top->Bind(wxEVT_SIZE,
            [&](wxSizeEvent &) { view->set_position_and_size(0, 0, wanted.x, wanted.y); });
  int frame_width = top->GetSize().x;
  auto place = [&](const wxSize &size) {
    wanted = size;
    frame_width += frame_width % 2 ? -1 : 1;
    run_while_pumping("xdotool search --sync --onlyvisible --name "
                      "'^text view too small for its scroll bar$' windowsize " +
                      std::to_string(frame_width) + " " + std::to_string(top->GetSize().y));
    return pump_until([&] { return view->GetSize() == size; });
  };
  ASSERT_TRUE(place(wxSize(400, 10 * lh)));
  const int width = view->get_scrollbar_width();
  ASSERT_GT(width, 0);
  stderr_capture errors;
  const wxSize sizes[] = {{1, 1}, {400, 3}, {width - 1, 300}, {1, 300}};
  for (const wxSize &size : sizes) {
    ASSERT_TRUE(place(size));
    EXPECT_EQ(view->get_scrollbar_width(), 0) << size.x << " x " << size.y;
    ASSERT_TRUE(place(wxSize(400, 10 * lh)));
    EXPECT_EQ(view->get_scrollbar_width(), width) << size.x << " x " << size.y;
  }
  pump_gui_events();
  EXPECT_EQ(errors.text().find("Gtk-CRITICAL"), std::string::npos) << errors.text();
}

TEST_F(TextView, BorderColoursFollowTheLock) {
  size_rows(view, 300, 8);
  for (int i = 0; i < 30; i++) ansi(view, "text\n");
  vesk_bitmap &b = view->get_backing();
  view->render(b);
  EXPECT_EQ(b.GetPixelRGB(0, 0), 0xffffffL);
  EXPECT_EQ(b.GetPixelRGB(1, 1), 0x808080L);
  view->scroll_up(2);
  view->render(b);
  EXPECT_EQ(b.GetPixelRGB(0, 0), 0xff0000L);
  EXPECT_EQ(b.GetPixelRGB(1, 1), 0xc00000L);
  EXPECT_EQ(b.GetPixelRGB(1, b.GetHeight() / 2), 0xc00000L);

  // Wider bands: a 2-pixel inner frame inside a 3-pixel outer one on every side.
  vesk_textctrl_colors wide = *view->get_colors();
  wide.outer_width = 3;
  wide.inner_width = 2;
  view->set_own_colors(wide);
  view->unlock_scrollback();
  view->render(b);
  const int W = b.GetWidth() - view->get_scrollbar_width();
  const int H = b.GetHeight();
  for (int d = 0; d < 3; d++) {
    EXPECT_EQ(b.GetPixelRGB(d, H / 2), 0xffffffL) << d;
    EXPECT_EQ(b.GetPixelRGB(W - 1 - d, H / 2), 0xffffffL) << d;
    EXPECT_EQ(b.GetPixelRGB(W / 2, d), 0xffffffL) << d;
    EXPECT_EQ(b.GetPixelRGB(W / 2, H - 1 - d), 0xffffffL) << d;
  }
  for (int d = 3; d < 5; d++) {
    EXPECT_EQ(b.GetPixelRGB(d, H / 2), 0x808080L) << d;
    EXPECT_EQ(b.GetPixelRGB(W - 1 - d, H / 2), 0x808080L) << d;
    EXPECT_EQ(b.GetPixelRGB(W / 2, d), 0x808080L) << d;
    EXPECT_EQ(b.GetPixelRGB(W / 2, H - 1 - d), 0x808080L) << d;
  }
  // Only while locked when asked so.
  view->clear_own_colors();
  view->set_border_only_when_locked(1);
  view->render(b);
  EXPECT_EQ(b.GetPixelRGB(0, 0), 0x000000L);
  view->scroll_up(2);
  view->render(b);
  EXPECT_EQ(b.GetPixelRGB(0, 0), 0xff0000L);
}

// Streams coloured game text into two equal views; one paints only what changed, the other
// repaints everything. After every tick their pixels must be equal.
TEST_F(TextView, PaintingOnlyWhatChangedEqualsAFullRepaint) {
  auto *full = new test_display(top, wxID_ANY, "full");
  for (test_display *v : {view, full}) v->set_position_and_size(0, 0, 300, 7 * lh + 5);
  full->set_always_full_paint(1);
  const char *colours[] = {"\x1b[31m", "\x1b[1m\x1b[32m", "\x1b[0m", "\x1b[2m\x1b[36m"};
  int partial_paints = 0;
  unsigned seed = 7;
  for (int tick = 0; tick < 90; tick++) {
    std::string text;
    // Mostly a few lines; now and then more than a page at once.
    const int lines = tick % 11 == 5 ? 12 : tick % 5;
    for (int l = 0; l < lines; l++) {
      seed = seed * 1103515245 + 12345;
      text += colours[(seed >> 16) % 4];
      text += "The troll hits you";
      for (unsigned w = 0; w < (seed >> 20) % 9; w++) text += " very hard";
      text += "!\n";
    }
    if (tick % 7 == 3) text += "partial line ";  // the open last line grows
    for (test_display *v : {view, full}) {
      ansi(v, text);
      // Scrolling back and forth, and a re-wrap, between the streaming.
      if (tick % 13 == 7) v->scroll_up(2);
      if (tick % 13 == 9) v->scroll_down(5);
      if (tick % 17 == 11) v->set_word_wrap(tick % 2);
      v->render(v->get_backing());
    }
    partial_paints += view->last_paint_was_partial();
    ASSERT_EQ(pixels_of(view->get_backing()), pixels_of(full->get_backing())) << "tick " << tick;
  }
  EXPECT_GT(partial_paints, 70);
  // A compact font draws lines one pixel closer: glyphs reach into the row below.
  get_main_font().compact = 1;
  vesk_embedded_window::broadcast_main_font_changed();
  for (int tick = 0; tick < 12; tick++) {
    for (test_display *v : {view, full}) {
      ansi(v, std::string(colours[tick % 4]) + "gjpqy_|[ descenders\n");
      v->render(v->get_backing());
    }
    ASSERT_EQ(pixels_of(view->get_backing()), pixels_of(full->get_backing())) << "tick " << tick;
  }
  get_main_font().compact = 0;
  vesk_embedded_window::broadcast_main_font_changed();
}

TEST_F(TextView, FourPalettesOnScreen) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  view->set_position_and_size(0, 0, 400, 8 * lh);
  ASSERT_TRUE(wait_mapped());
  // The brightest coverage of '#' decides the colour its strongest pixel gets over black.
  const vesk_glyph_mask *mask = get_main_font().glyph_mask('#');
  ASSERT_NE(mask, nullptr);
  const int A = *std::max_element(mask->coverage.begin(), mask->coverage.end());
  struct {
    int type;
    uint32_t bright_red;
  } tables[] = {{0, 0xff5555}, {1, 0xff0000}, {2, 0xff0000}, {3, 0xff8080}};
  for (const auto &t : tables) {
    set_ansi_palette(t.type);
    view->clear_all();
    ansi(view, "\x1b[1m\x1b[31m##########\n");
    std::string shot = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") +
                       "/qm_palette_" + std::to_string(getpid()) + ".png";
    auto channel = [&](int shift) { return ((((t.bright_red >> shift) & 255) * A) >> 8) & 255; };
    bool found = false;
    // The paint reaches the screen after a while, and another test's window may pass over
    // ours on the shared display: look again until the colour shows (bounded).
    for (test_deadline limit; !found && !limit.passed();) {
      top->Raise();
      view->refresh();
      for (int i = 0; i < 10; i++) {
        pump_gui_events();
        wxMilliSleep(5);
      }
      const wxPoint at = view->GetScreenPosition();
      const wxSize size = view->GetSize();
      std::ostringstream cmd;
      cmd << "import -window root -crop " << size.x << "x" << size.y << "+" << at.x << "+"
          << at.y << " " << shot << " 2>/dev/null";
      run_while_pumping(cmd.str());
      wxImage image;
      if (!image.LoadFile(shot, wxBITMAP_TYPE_PNG)) continue;
      for (int y = 0; y < image.GetHeight() && !found; y++)
        for (int x = 0; x < image.GetWidth() && !found; x++)
          found = image.GetRed(x, y) == channel(16) && image.GetGreen(x, y) == channel(8) &&
                  image.GetBlue(x, y) == channel(0);
    }
    std::remove(shot.c_str());
    EXPECT_TRUE(found) << "palette " << t.type;
  }
}

TEST_F(TextView, DragSelectionGoesToThePrimarySelection) {
  view->set_position_and_size(0, 0, 400, 6 * lh);
  ASSERT_TRUE(wait_mapped());
  ansi(view, "first line of text\nsecond line here\n");
  view->refresh();
  pump_gui_events();
  // Rows from the bottom: the empty open line, "second...", "first...".
  int cw = 0;
  view->get_char_size(&cw, nullptr);
  // Another test's window may pass over ours on the shared display: try again (bounded).
  bool selected = false;
  for (int attempt = 0; attempt < 3 && !selected; attempt++) {
    view->unlock_scrollback();
    view->clear_selection();
    top->Raise();
    pump_gui_events();
    const wxPoint at = view->GetScreenPosition();
    const int H = view->GetClientSize().GetHeight();
    const int y_first = at.y + H - lh * 3 + lh / 2;
    const int y_second = at.y + H - lh * 2 + lh / 2;
    // One step at a time, as a hand moves: press, drag over two places, release.
    // Text starts inside the border bands.
    const int x0 = at.x + view->get_colors()->inner_width + view->get_colors()->outer_width;
    const int steps[][2] = {{x0 + cw * 6 + 1, y_first}, {x0 + cw * 3, y_second},
                            {x0 + cw * 5 + 1, y_second}};
    for (int i = 0; i < 3; i++) {
      std::ostringstream cmd;
      cmd << "xdotool mousemove " << steps[i][0] << " " << steps[i][1];
      if (i == 0) cmd << " mousedown 1";
      ASSERT_EQ(system(cmd.str().c_str()), 0);
      for (int j = 0; j < 10; j++) {
        pump_gui_events();
        wxMilliSleep(5);
      }
    }
    ASSERT_EQ(system("xdotool mouseup 1"), 0);
    selected = pump_until([&] { return view->has_selection() && !wxWindow::GetCapture(); });
  }
  ASSERT_TRUE(selected);
  pump_gui_events();
  EXPECT_EQ(primary_after([&] { view->copy_selection_to_clipboard(); }, "line of text\nsecond"),
            "line of text\nsecond");
  EXPECT_TRUE(view->urls.empty());
  // Dragging locked the view so arriving text cannot move what is selected.
  EXPECT_FALSE(view->is_following_end());
  // A right click returns to the newest line.
  bool returned = false;
  for (int attempt = 0; attempt < 3 && !returned; attempt++) {
    top->Raise();
    pump_gui_events();
    const wxPoint at = view->GetScreenPosition();
    std::ostringstream cmd;
    cmd << "xdotool mousemove " << at.x + 20 << " " << at.y + lh << " click 3";
    ASSERT_EQ(system(cmd.str().c_str()), 0);
    returned = pump_until([&] { return view->is_following_end() != 0; });
  }
  EXPECT_TRUE(returned);
}

TEST_F(TextView, LinkClickIsHandedOnOnce) {
  view->set_position_and_size(0, 0, 500, 5 * lh);
  ASSERT_TRUE(wait_mapped());
  ansi(view, "see http://example.com/path here\n");
  int cw = 0;
  view->get_char_size(&cw, nullptr);
  std::string cmd;
  // Another test's window may pass over ours on the shared display: click again (bounded).
  for (int attempt = 0; attempt < 3 && view->urls.empty(); attempt++) {
    top->Raise();
    view->refresh();
    pump_gui_events();
    const wxPoint at = view->GetScreenPosition();
    const int H = view->GetClientSize().GetHeight();
    cmd = "xdotool mousemove " + std::to_string(at.x + cw * 10 + 1) + " " +
          std::to_string(at.y + H - 2 * lh + lh / 2) + " click 1";
    ASSERT_EQ(system(cmd.c_str()), 0);
    pump_until([&] { return !view->urls.empty(); });
  }
  ASSERT_FALSE(view->urls.empty());
  for (int i = 0; i < 20; i++) {
    pump_gui_events();
    wxMilliSleep(5);
  }
  EXPECT_EQ(view->urls, (std::vector<std::string>{"http://example.com/path"}));
  int sl, so, el, eo;
  view->get_selection(&sl, &so, &el, &eo);
  EXPECT_EQ(so, 4);
  EXPECT_EQ(eo, 26);
  EXPECT_EQ(primary_after([&] { view->copy_selection_to_clipboard(); }, "http://example.com/path"),
            "http://example.com/path");

  // With hot-linking off the click starts a selection instead.
  set_url_hotlinking(0);
  ASSERT_EQ(system(cmd.c_str()), 0);
  for (int i = 0; i < 40; i++) {
    pump_gui_events();
    wxMilliSleep(5);
  }
  EXPECT_EQ(view->urls.size(), 1u);
}

TEST_F(TextView, ClicksMapToTheRowsAsDrawn) {
  size_rows(view, 300, 6);
  ansi(view, "aaaa\nbbbb\ncccc");
  vesk_bitmap &b = view->get_backing();
  view->render(b);
  const int m = view->get_colors()->inner_width + view->get_colors()->outer_width;
  int cw = 0;
  view->get_char_size(&cw, nullptr);
  // Every pixel row that shows glyph pixels of a line maps to that line.
  for (int y = m; y < b.GetHeight() - m; y++) {
    int lit_col = -1;
    for (int x = m; x < m + 4 * cw && lit_col < 0; x++)
      if (b.GetPixelRGB(x, y) != 0) lit_col = x;
    if (lit_col < 0) continue;
    int line = -1, offset = -1;
    view->translate_xy_to_line_and_offset(lit_col, y, &line, &offset);
    const int expected = (b.GetHeight() - m - 2 - y) / lh;  // rows up from the bottom one
    EXPECT_EQ(line, 2 - expected) << "pixel row " << y;
    EXPECT_EQ(offset, (lit_col - m) / cw) << "pixel row " << y;
  }
}

TEST_F(TextView, TopAnchoredPagesDrawFromTheTop) {
  size_rows(view, 300, 10);
  view->set_top_anchored(1);
  view->set_border_enabled(0);  // as the popup windows draw it
  // The view follows the newest line, yet a page that fits starts at the top.
  ansi(view, "first\nsecond\n");
  vesk_bitmap &b = view->get_backing();
  auto lit = [&](int y0, int y1) {
    for (int y = y0; y < y1; y++)
      for (int x = 0; x < 100; x++)
        if (b.GetPixelRGB(x, y) != 0) return true;
    return false;
  };
  auto line_at = [&](int y) {
    int line = -1, offset = -1;
    view->translate_xy_to_line_and_offset(1, y, &line, &offset);
    return line;
  };
  // Top rows of the page lit, the rest background.
  auto shows_rows = [&](int rows) {
    view->redraw_all();
    view->render(b);
    for (int r = 0; r < 10; r++)
      if (lit(r * lh, (r + 1) * lh) != (r < rows)) return false;
    return true;
  };
  EXPECT_TRUE(shows_rows(2));
  EXPECT_EQ(line_at(lh + lh / 2), 1);
  // A re-wrap and a scroll to the end keep it there.
  view->set_word_wrap(0);
  view->scroll_to_end();
  EXPECT_TRUE(shows_rows(2));

  // Ten lines and a line feed fill the ten rows exactly.
  view->clear_all();
  for (int i = 0; i < 10; i++) ansi(view, "line " + std::to_string(i) + "\n");
  EXPECT_TRUE(shows_rows(10));
  EXPECT_EQ(line_at(lh / 2), 0);
  // Longer than the view: the last full page, its top row the first line shown.
  for (int i = 10; i < 30; i++) ansi(view, "line " + std::to_string(i) + "\n");
  EXPECT_TRUE(shows_rows(10));
  EXPECT_EQ(line_at(lh / 2), 20);
  EXPECT_EQ(line_at(9 * lh + lh / 2), 29);
  // Scrolling moves the page by lines from there and back to its end.
  view->scroll_up(3);
  EXPECT_EQ(line_at(lh / 2), 17);
  EXPECT_EQ(view->get_scroll_position(), 17);
  view->scroll_down(3);
  EXPECT_EQ(line_at(lh / 2), 20);
  view->scroll_to_line(5);
  EXPECT_EQ(line_at(lh / 2), 5);
  EXPECT_TRUE(shows_rows(10));
}

// A byte from 128 up shows the glyph of its low seven bits, and takes that glyph's width.
TEST_F(TextView, HighBytesShowTheirLowSevenBits) {
  size_rows(view, 300, 4);
  view->set_top_anchored(1);
  view->set_border_enabled(0);
  // Straight into the view: the ANSI parsers turn these bytes into dots before it.
  view->append_text("AB~z\n"
                    "\xc1\xc2\xfe\xfa\n"
                    "A\x80\xff\x9f" "B~z\n");
  vesk_bitmap &b = view->get_backing();
  view->render(b);
  auto row = [&](int r) {
    std::vector<long> out;
    for (int y = r * lh; y < (r + 1) * lh; y++)
      for (int x = 0; x < 200; x++) out.push_back(b.GetPixelRGB(x, y));
    return out;
  };
  const std::vector<long> plain = row(0);
  ASSERT_NE(std::count(plain.begin(), plain.end(), 0L), static_cast<long>(plain.size()));
  EXPECT_EQ(row(1), plain);
  // 0x80, 0x9f and 0xff stand for control codes and DEL: nothing drawn, no width.
  EXPECT_EQ(row(2), plain);
  EXPECT_EQ(view->get_store().get_line(1)->width, view->get_store().get_line(0)->width);
  int line = -1, offset = -1;
  view->translate_xy_to_line_and_offset(view->text_width("AB~") + 1, lh + 1, &line, &offset);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(offset, 3);
}

TEST_F(TextView, ClickRightOfTheLineEndStaysInTheLine) {
  size_rows(view, 600, 6);
  ansi(view, "short\n");
  int line = -1, offset = -1;
  view->translate_xy_to_line_and_offset(590, view->GetClientSize().GetHeight() - lh - lh / 2,
                                        &line, &offset);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(offset, 5);
  view->translate_xy_to_line_and_offset(-20, -500, &line, &offset);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(offset, 0);
}

TEST_F(TextView, EscCAddsTwoPagesOfNewlines) {
  size_rows(view, 300, 10);
  ansi(view, "x\x1b" "c");
  EXPECT_EQ(view->get_last_line(), 21);
}

TEST_F(TextView, BackgroundFlash) {
  size_rows(view, 200, 4);
  vesk_gui_timer_stats before;
  gui_timer_get_stats(&before);
  view->parse_colorflash("ff0000 00ff00 2 0000ff 2");
  std::vector<vesk_rgb> seen{view->get_background()};
  for (int i = 0; i < 8; i++) {
    gui_timer_tick_all(60);
    seen.push_back(view->get_background());
  }
  const std::vector<vesk_rgb> expected = {
      {255, 0, 0}, {127, 127, 0}, {0, 255, 0}, {0, 255, 0}, {0, 127, 127},
      {0, 0, 255}, {0, 0, 0},     {0, 0, 0},   {0, 0, 0}};
  EXPECT_EQ(seen, expected);
  // The painted background follows, on a base that is not black: a step of no duration paints
  // its black target at once and the base at the next call.
  view->set_colors(vesk_color_white, vesk_rgb(0, 0, 40));
  vesk_bitmap &backing = view->get_backing();
  view->parse_colorflash("ff0000 000000 0");
  view->render(backing);
  EXPECT_EQ(backing.GetPixelRGB(backing.GetWidth() / 3, 20), 0x000000L);
  gui_timer_tick_all(60);
  view->render(backing);
  EXPECT_EQ(backing.GetPixelRGB(backing.GetWidth() / 3, 20), 0x000028L);
  view->parse_colorflash("x 1");  // no duration: nothing starts
  for (int i = 0; i < 4; i++) gui_timer_tick_all(60);
  EXPECT_EQ(view->get_background(), vesk_rgb(0, 0, 40));
}

TEST_F(TextView, LogFilesAreValidAndHoldEveryCharacter) {
  size_rows(view, 300, 5);
  std::string big(7000, 'w');
  ansi(view, "\x1b[1m\x1b[33mYou <say> \"a & b\"\x1b[0m\xe9 ok\n" + big + "\n");
  char dir_template[] = "/tmp/qm_text_logXXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string html = dir + "/log.html";
  const std::string text = dir + "/log.txt";
  FILE *f = fopen(html.c_str(), "w");
  view->write_html_log(f);
  fclose(f);
  f = fopen(text.c_str(), "w");
  view->write_text_log(f);
  fclose(f);
  const std::string check = run_while_pumping(
      "xmllint --html --noout " + html + " 2>&1 && echo valid && xmllint --html --xpath "
      "'string(//span[1]/@class)' " + html + " 2>/dev/null");
  EXPECT_EQ(check, "valid\nbyellow\n");
  std::ifstream in(text);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "You <say> \"a & b\". ok\n" + big + "\n");
  std::remove(html.c_str());
  std::remove(text.c_str());
  rmdir(dir.c_str());
}

TEST_F(TextView, DisplaySizeFallsBackWithoutADisplay) {
  int w = 0, h = 0;
  {
    log_capture log;
    EXPECT_EQ(get_display_size(nullptr, &w, &h), 0);
    EXPECT_EQ(log.text(),
              "Error in OnInit(), got bogus screen/display xsize of 0.  Setting to 640.\n"
              "Error in OnInit(), got bogus screen/display ysize of 0.  Setting to 480.\n");
  }
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  ASSERT_TRUE(wait_mapped());
  EXPECT_EQ(get_display_size(top, &w, &h), 1);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 1024);
  // Centring over a parent keeps the size and shows the window there.
  auto *dialog = new wxFrame(top, wxID_ANY, "dialog", wxPoint(0, 0), wxSize(101, 51));
  center_window_on_parent(top, dialog);
  const wxPoint p = top->GetPosition();
  const wxSize ps = top->GetSize();
  EXPECT_EQ(dialog->GetPosition(), wxPoint(p.x + (ps.x - 101) / 2, p.y + (ps.y - 51) / 2));
  EXPECT_EQ(dialog->GetSize(), wxSize(101, 51));
  EXPECT_TRUE(dialog->IsShown());
  wx_center_window(dialog);
  EXPECT_EQ(dialog->GetPosition(), wxPoint((1280 - 101) / 2, (1024 - 51) / 2));
}

// A mouse event as the platform would deliver it.
// Counts a paint that went on from the last one.
void partial_paints_of(test_display *v, int *count) { *count += v->last_paint_was_partial(); }

void send_mouse(wxWindow *w, wxEventType type, int x, int y, bool left_down) {
  wxMouseEvent e(type);
  e.m_x = x;
  e.m_y = y;
  e.m_leftDown = left_down;
  e.SetEventObject(w);
  w->GetEventHandler()->ProcessEvent(e);
}

TEST_F(TextView, SelectingBackwardsEqualsForwards) {
  ASSERT_TRUE(wait_mapped());
  size_rows(view, 400, 6);
  ansi(view, "alpha beta\ngamma delta\n");
  const int H = view->GetClientSize().GetHeight();
  int cw = 0;
  view->get_char_size(&cw, nullptr);
  const int y_a = H - 3 * lh + lh / 2;
  const int y_b = H - 2 * lh + lh / 2;
  const int m = view->get_colors()->inner_width + view->get_colors()->outer_width;
  std::vector<int> forward(4), backward(4);
  send_mouse(view, wxEVT_LEFT_DOWN, m + cw * 2 + 1, y_a, true);
  send_mouse(view, wxEVT_MOTION, m + cw * 3 + 1, y_b, true);
  send_mouse(view, wxEVT_LEFT_UP, m + cw * 3 + 1, y_b, false);
  view->get_selection(&forward[0], &forward[1], &forward[2], &forward[3]);
  view->clear_selection();
  send_mouse(view, wxEVT_LEFT_DOWN, m + cw * 3 + 1, y_b, true);
  send_mouse(view, wxEVT_MOTION, m + cw * 2 + 1, y_a, true);
  send_mouse(view, wxEVT_LEFT_UP, m + cw * 2 + 1, y_a, false);
  view->get_selection(&backward[0], &backward[1], &backward[2], &backward[3]);
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(forward, (std::vector<int>{0, 2, 1, 3}));
  EXPECT_TRUE(view->has_selection());
}

TEST_F(TextView, DraggingAboveTheViewScrollsBack) {
  ASSERT_TRUE(wait_mapped());
  view->set_position_and_size(0, 0, 400, 400);
  for (int i = 0; i < 200; i++) ansi(view, "some line of text\n");
  const int ch = view->GetClientSize().GetHeight();
  send_mouse(view, wxEVT_LEFT_DOWN, 10, ch / 2, true);
  // 30 pixels above: a step of (line height x -30 x 2) / height lines every 60 ms.
  const int step = (lh * -30 * 2) / ch;
  send_mouse(view, wxEVT_MOTION, 10, -30, true);
  const int before = view->get_bottom_line();
  gui_timer_tick_all(60);
  gui_timer_tick_all(60);
  EXPECT_EQ(view->get_bottom_line(), before + 2 * step);
  // 10 pixels above the step is 0 for lines shorter than 20 pixels: no scrolling.
  send_mouse(view, wxEVT_MOTION, 10, -10, true);
  const int held = view->get_bottom_line();
  gui_timer_tick_all(60);
  gui_timer_tick_all(60);
  if ((lh * -10 * 2) / ch == 0) {
    EXPECT_EQ(view->get_bottom_line(), held);
  }
  send_mouse(view, wxEVT_LEFT_UP, 10, ch / 2, false);
  EXPECT_TRUE(view->has_selection());
}

// What a pass of the client does to the text, the view and the screen, drawn at random from a
// table of weights: the incrementally kept screen copy (rows moved in place, only new rows
// drawn, the painter working straight in the screen's pixels) must equal a full repaint from
// scratch after every pass, whatever came before.
TEST_F(TextView, RandomPassesKeepTheScreenEqualToAFullRepaint) {
  ASSERT_TRUE(wait_mapped());
  auto *full = new test_display(top, wxID_ANY, "full");
  full->set_always_full_paint(1);
  vesk_font fonts[2] = {
      vesk_font(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL),
      vesk_font(11, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL)};
  fonts[1].compact = 1;  // glyphs reach into the row below
  // The views go back to the main font before the fonts go, however the test ends.
  struct main_font_again {
    std::vector<test_display *> views;
    ~main_font_again() {
      for (test_display *v : views) v->set_font(nullptr);
    }
  } restore{{view, full}};
  enum step { kFewLines, kPage, kFlood, kPartialLine, kNothing, kScrollUp, kScrollDown,
              kJumpToEnd, kResize, kFont, kSelect, kClearSelection, kReverse, kWrap,
              kOwnBacking };
  // (step, weight): mostly text, as in play.
  const std::vector<std::pair<step, int>> table = {
      {kFewLines, 30}, {kPage, 6},      {kFlood, 8},          {kPartialLine, 6},
      {kNothing, 4},   {kScrollUp, 5},  {kScrollDown, 4},     {kJumpToEnd, 3},
      {kResize, 3},    {kFont, 2},      {kSelect, 3},         {kClearSelection, 2},
      {kReverse, 2},   {kWrap, 1},      {kOwnBacking, 2}};
  int total_weight = 0;
  for (const auto &t : table) total_weight += t.second;
  const char *colours[] = {"\x1b[0m", "\x1b[31m", "\x1b[1;32m", "\x1b[33m", "\x1b[34m",
                           "\x1b[1;35m", "\x1b[36m", "\x1b[2;37m"};
  for (unsigned seed : {1u, 46u, 2026u}) {
    unsigned r = seed;
    auto next = [&r](int n) {
      r = r * 1103515245u + 12345u;
      return static_cast<int>((r >> 8) % static_cast<unsigned>(n));
    };
    auto lines = [&](int count) {
      std::string text;
      for (int l = 0; l < count; l++) {
        // Runs of random colours and lengths, now and then past the width (a wrap) or empty.
        for (int runs = next(4); runs >= 0; runs--) {
          text += colours[next(8)];
          const int n = next(8) == 0 ? 40 + next(60) : next(14);
          for (int i = 0; i < n; i++) text += static_cast<char>(next(6) == 0 ? ' ' : 'a' + next(26));
        }
        text += "\n";
      }
      return text;
    };
    int partial_passes = 0;
    for (test_display *v : {view, full}) {
      v->set_font(nullptr);
      v->clear_text();
      v->set_position_and_size(0, 0, 300, 7 * v->get_line_height() + 5);
    }
    for (int pass = 0; pass < 120; pass++) {
      int pick = next(total_weight);
      step what = table[0].first;
      for (const auto &t : table) {
        if (pick < t.second) {
          what = t.first;
          break;
        }
        pick -= t.second;
      }
      const int rows = view->visible_rows();
      std::string text;
      if (what == kFewLines) text = lines(1 + next(3));
      if (what == kPage) text = lines(rows - 1 + next(3));
      if (what == kFlood) text = lines(rows + 2 + next(3 * rows));
      if (what == kOwnBacking) text = lines(1 + next(rows + 2));
      if (what == kPartialLine) text = std::string(colours[next(8)]) + "partial " + lines(0);
      const int amount = 1 + next(4);
      const int width = 240 + next(120), height = (3 + next(6)) * view->get_line_height() + next(6);
      const int font = next(3);
      const int H = view->GetClientSize().GetHeight();
      const int x0 = next(300), y0 = next(std::max(H, 1)), x1 = next(300), y1 = next(std::max(H, 1));
      const int wrap = next(2);
      for (test_display *v : {view, full}) {
        if (!text.empty()) ansi(v, text);
        if (what == kPartialLine) ansi(v, "line\n");
        if (what == kScrollUp) v->scroll_up(amount);
        if (what == kScrollDown) v->scroll_down(amount);
        if (what == kJumpToEnd) v->unlock_and_jump_to_end();
        if (what == kResize) v->set_position_and_size(0, 0, width, height);
        if (what == kFont) v->set_font(font == 2 ? nullptr : &fonts[font]);
        if (what == kSelect) {
          send_mouse(v, wxEVT_LEFT_DOWN, x0, y0, true);
          send_mouse(v, wxEVT_MOTION, x1, y1, true);
          send_mouse(v, wxEVT_LEFT_UP, x1, y1, false);
        }
        if (what == kClearSelection) v->clear_selection();
        if (what == kReverse) ansi(v, "\x1b[7mreversed\x1b[0m\n");
        if (what == kWrap) v->set_word_wrap(wrap);
        if (what == kOwnBacking) v->render(v->get_backing());  // a paint outside the flush
        v->refresh_display();
      }
      vesk_embedded_window::flush_pending();
      partial_paints_of(view, &partial_passes);
      // The reference: every pixel painted again from the text.
      full->render(full->get_backing());
      const vesk_screen_copy *screen = view->get_screen_copy();
      ASSERT_NE(screen, nullptr);
      vesk_pixel_access reference(full->get_backing());
      ASSERT_EQ(screen->width(), reference.width);
      ASSERT_EQ(screen->height(), reference.height);
      long differing = 0;
      int first_x = -1, first_y = -1;
      for (int y = 0; y < reference.height; y++)
        for (int x = 0; x < reference.width; x++) {
          const uint8_t *p = reference.at(x, y);
          const uint32_t expected = vesk_screen_pixel(p[0], p[1], p[2], p[3]);
          if (screen->pixel(x, y) == expected) continue;
          if (differing++ == 0) first_x = x, first_y = y;
        }
      ASSERT_EQ(differing, 0) << "seed " << seed << ", pass " << pass << ", step " << what
                              << ", first at " << first_x << "," << first_y;
      if (what == kOwnBacking) {
        ASSERT_EQ(pixels_of(view->get_backing()), pixels_of(full->get_backing()))
            << "seed " << seed << ", pass " << pass;
      }
    }
    // Most passes went on from what the screen held.
    EXPECT_GT(partial_passes, 50) << "seed " << seed;
  }
}

// The thumb of a view that follows a flood stays at the bottom at its least length once the
// range is large; the bar is then spared the values that would not move it. It must show what a
// bar given every value shows, report the same position, and hold the values before the
// pointer reaches it: also when a slow client's passes come before the toolkit lays the bar out.
TEST_F(TextView, ScrollBarSparedDuringAFloodShowsWhatItWouldShow) {
  // After a pass of text, the events are pumped as in the client's loop, or the bar is waited
  // for until the toolkit has laid it out, or the next pass comes first.
  enum after_pass { kPumped, kLaidOut, kNextPass };
  struct pass_of_text {
    int lines;
    after_pass then;
  };
  const std::vector<pass_of_text> a_flood(60, pass_of_text{40, kPumped});
  const std::vector<pass_of_text> last_passes_before_the_frame{
      {10, kLaidOut}, {2, kNextPass}, {1000, kNextPass}};
  for (const auto &flood : {a_flood, last_passes_before_the_frame}) {
    SCOPED_TRACE(flood.size() == 3 ? "last passes before the frame" : "a flood");
    ASSERT_TRUE(wait_mapped());
    auto *flooding = new test_display(top, wxID_ANY, "flooded");
    auto *once = new test_display(top, wxID_ANY, "once");
    for (test_display *v : {flooding, once}) v->set_position_and_size(0, 0, 300, 8 * lh);
    pump_gui_events();
    auto bar_of = [](test_display *v) {
      for (wxWindow *child : v->GetChildren())
        if (auto *bar = dynamic_cast<wxScrollBar *>(child)) return bar;
      return static_cast<wxScrollBar *>(nullptr);
    };
    wxScrollBar *flooded = bar_of(flooding), *given = bar_of(once);
    ASSERT_TRUE(flooded && given);
    auto slider = [](wxScrollBar *bar) {
      int start = 0, end = 0;
      gtk_range_get_slider_range(GTK_RANGE(bar->GetHandle()), &start, &end);
      return std::make_pair(start, end);
    };
    int layouts = 0;
    g_signal_connect(flooded->GetHandle(), "size-allocate",
                     G_CALLBACK(+[](GtkWidget *, GdkRectangle *, gpointer count) {
                       ++*static_cast<int *>(count);
                     }),
                     &layouts);
    std::string all;
    int line = 0;
    for (const pass_of_text &pass : flood) {
      std::string text;
      for (int i = 0; i < pass.lines; i++) text += "line " + std::to_string(line++) + "\n";
      all += text;
      ansi(flooding, text);
      flooding->refresh_display();
      vesk_embedded_window::flush_pending();
      if (pass.then == kPumped) pump_gui_events();
      const int layouts_before = layouts;
      if (pass.then == kLaidOut) {
        ASSERT_TRUE(pump_until([&] { return layouts > layouts_before; }));
      }
    }
    ansi(once, all);
    once->refresh_display();
    vesk_embedded_window::flush_pending();
    EXPECT_TRUE(pump_until([&] {
      pump_gui_events();
      return slider(flooded) == slider(given) && slider(given).second > slider(given).first;
    })) << slider(flooded).first << "-" << slider(flooded).second << " against "
        << slider(given).first << "-" << slider(given).second;
    EXPECT_EQ(flooding->get_scroll_position(), once->get_scroll_position());
    // The pointer comes to the bar: it now holds every value, as the other one does.
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    enter.SetEventObject(flooded);
    flooded->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(flooded->GetThumbPosition(), given->GetThumbPosition());
    EXPECT_EQ(flooded->GetRange(), given->GetRange());
    EXPECT_EQ(flooded->GetThumbSize(), given->GetThumbSize());
    // Reading back from there scrolls exactly as the other view.
    for (test_display *v : {flooding, once}) v->scroll_up(3);
    EXPECT_EQ(flooding->get_bottom_line(), once->get_bottom_line());
    EXPECT_EQ(flooded->GetThumbPosition(), given->GetThumbPosition());
    g_signal_handlers_disconnect_by_data(flooded->GetHandle(), &layouts);
    for (test_display *v : {flooding, once}) v->Destroy();
    pump_gui_events();
  }
}

}  // namespace
