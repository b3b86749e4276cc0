#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <X11/extensions/Xcomposite.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <dlfcn.h>

#include <cstdlib>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/test_deadline.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/embedded_window.h"
#include "toolkit/frame.h"
#include "toolkit/least_size_hint.h"
#include "toolkit/on_screen.h"
#include "toolkit/row_painter.h"
#include "toolkit/transparent_window.h"
#include "toolkit/wx_app.h"

namespace {

struct hook_log {
  std::vector<bool> geometry;
  int renders = 0;
  int button_fonts = 0;
  int themes = 0;
  int main_fonts = 0;
  int colors = 0;
};

class test_panel : public vesk_embedded_window {
 public:
  test_panel(wxWindow *parent, hook_log *log, const wxSize &size = wxDefaultSize)
      : vesk_embedded_window(parent, wxID_ANY, wxDefaultPosition, size), log(log) {}
  test_panel(vesk_native_later_t, wxWindow *parent, hook_log *log)
      : vesk_embedded_window(vesk_native_later, parent, wxID_ANY), log(log) {}
  void native_created() override { natives_made++; }
  int natives_made = 0;
  void geometry_changed(bool size_changed) override { log->geometry.push_back(size_changed); }
  void render(vesk_bitmap &backing) override {
    log->renders++;
    backing.Clear(vesk_rgb(10, 20, 30));
  }
  void button_font_changed() override { log->button_fonts++; }
  void button_theme_changed() override { log->themes++; }
  void main_font_changed() override { log->main_fonts++; }
  void colors_changed() override { log->colors++; }
  hook_log *log;
};

// Destroys another panel from inside a broadcast.
class destroying_panel : public test_panel {
 public:
  using test_panel::test_panel;
  void colors_changed() override {
    test_panel::colors_changed();
    delete victim;
    victim = nullptr;
  }
  test_panel *victim = nullptr;
};

class BaseWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    top = new wxFrame(nullptr, wxID_ANY, "base windows", wxDefaultPosition, wxSize(300, 200));
    set_tooltips_enabled(1);
  }
  void TearDown() override {
    top->Destroy();
    pump_gui_events();
    set_tooltips_enabled(1);
  }
  wxFrame *top = nullptr;
};

TEST_F(BaseWindows, DefaultSizeGivesOneByOneBacking) {
  hook_log log;
  auto *panel = new test_panel(top, &log);
  EXPECT_EQ(panel->get_backing().GetWidth(), 1);
  EXPECT_EQ(panel->get_backing().GetHeight(), 1);
  panel->SetSize(1, 1);
  panel->set_position_and_size(0, 0, 0, -5);
  EXPECT_EQ(panel->GetSize(), wxSize(1, 1));
  EXPECT_EQ(log.geometry, (std::vector<bool>{false}));
}

TEST_F(BaseWindows, PlacementReplacesBackingOnlyWhenSizeChanges) {
  hook_log log;
  auto *panel = new test_panel(top, &log, wxSize(10, 10));
  panel->set_position_and_size(5, 6, 40, 30);
  vesk_bitmap *first = &panel->get_backing();
  EXPECT_EQ(first->GetWidth(), 40);
  EXPECT_EQ(first->GetHeight(), 30);
  EXPECT_EQ(panel->GetPosition(), wxPoint(5, 6));
  panel->set_position_and_size(20, 21, 40, 30);  // moved only
  EXPECT_EQ(&panel->get_backing(), first);
  EXPECT_EQ(panel->GetPosition(), wxPoint(20, 21));
  panel->set_size(50, 30);  // keeps the position
  EXPECT_EQ(panel->GetPosition(), wxPoint(20, 21));
  EXPECT_EQ(panel->get_backing().GetWidth(), 50);
  panel->redraw_all();
  EXPECT_EQ(log.geometry, (std::vector<bool>{true, false, true, true}));
}

TEST_F(BaseWindows, PaintRendersTheBackingOnlyWhenShown) {
  hook_log log;
  auto *panel = new test_panel(top, &log, wxSize(20, 20));
  top->Show();
  panel->set_position_and_size(0, 0, 20, 20);
  // The X server maps the frame asynchronously: wait for the first paint (bounded).
  for (test_deadline limit; log.renders == 0 && !limit.passed();) {
    panel->refresh();
    pump_gui_events();
    wxMilliSleep(10);
  }
  EXPECT_GE(log.renders, 1);
  EXPECT_EQ(panel->get_backing().GetPixelRGB(3, 3), 0x0A141EL);
  int before = log.renders;
  panel->Hide();
  panel->refresh();
  pump_gui_events();
  EXPECT_EQ(log.renders, before);
}

TEST_F(BaseWindows, BroadcastReachesEveryLiveWindowOnceAndNeverADestroyedOne) {
  hook_log a_log, b_log, killer_log;
  int live_before = vesk_embedded_window::live_count();
  auto *a = new test_panel(top, &a_log);
  auto *b = new test_panel(top, &b_log);
  EXPECT_EQ(vesk_embedded_window::live_count(), live_before + 2);
  vesk_embedded_window::broadcast_button_font_changed();
  vesk_embedded_window::broadcast_button_theme_changed();
  vesk_embedded_window::broadcast_main_font_changed();
  EXPECT_EQ(a_log.button_fonts + a_log.themes + a_log.main_fonts, 3);
  EXPECT_EQ(b_log.button_fonts + b_log.themes + b_log.main_fonts, 3);

  auto *killer = new destroying_panel(top, &killer_log);
  killer->victim = b;
  vesk_embedded_window::broadcast_colors_changed();
  EXPECT_EQ(killer_log.colors, 1);
  EXPECT_EQ(a_log.colors, 1);
  EXPECT_LE(b_log.colors, 1);  // reached only when it came before the killer
  EXPECT_EQ(vesk_embedded_window::live_count(), live_before + 2);
  delete a;
  EXPECT_EQ(vesk_embedded_window::live_count(), live_before + 1);
}

TEST_F(BaseWindows, TooltipsFollowTheGlobalSwitch) {
  hook_log log;
  auto *panel = new test_panel(top, &log);
  set_tooltips_enabled(0);
  panel->set_tooltip("x");
  EXPECT_EQ(panel->get_tooltip_text(), "x");
  EXPECT_EQ(panel->GetToolTip(), nullptr);
  tooltips_enabled = 1;
  vesk_embedded_window::apply_tooltips_to_all();
  ASSERT_NE(panel->GetToolTip(), nullptr);
  EXPECT_EQ(panel->GetToolTipText(), "x");
  set_tooltips_enabled(0);  // removes the tooltips of windows alive now
  EXPECT_EQ(panel->GetToolTip(), nullptr);
  set_tooltips_enabled(1);
  EXPECT_NE(panel->GetToolTip(), nullptr);
  panel->set_tooltip_enabled(0);
  EXPECT_EQ(panel->GetToolTip(), nullptr);
  panel->set_tooltip_enabled(1);
  panel->set_tooltip(nullptr);
  EXPECT_EQ(panel->GetToolTip(), nullptr);
  EXPECT_TRUE(panel->get_tooltip_text().empty());
}

// A window made without its platform window keeps its place, size and tooltip itself, and makes
// the platform window (there, with the tooltip) when it is first shown.
TEST_F(BaseWindows, NativeLaterWindowIsMadeWhenFirstShown) {
  hook_log log;
  const int live_before = vesk_embedded_window::live_count();
  auto *panel = new test_panel(vesk_native_later, top, &log);
  EXPECT_EQ(vesk_embedded_window::live_count(), live_before + 1);
  EXPECT_FALSE(panel->has_native());
  EXPECT_FALSE(panel->IsShown());
  EXPECT_EQ(panel->GetParent(), nullptr);
  panel->set_position_and_size(5, 6, 40, 30);
  panel->set_tooltip("tip");
  panel->Show(false);
  EXPECT_FALSE(panel->has_native());
  EXPECT_EQ(panel->GetPosition(), wxPoint(5, 6));
  EXPECT_EQ(panel->GetSize(), wxSize(40, 30));
  EXPECT_EQ(panel->GetClientSize(), wxSize(40, 30));
  EXPECT_EQ(panel->get_backing().GetWidth(), 40);
  EXPECT_EQ(panel->GetToolTip(), nullptr);
  panel->set_size(41, 31);
  EXPECT_EQ(panel->GetPosition(), wxPoint(5, 6));
  EXPECT_EQ(log.geometry, (std::vector<bool>{true, true}));
  panel->refresh();
  pump_gui_events();
  EXPECT_EQ(log.renders, 0);

  top->Show();
  panel->Show(true);
  EXPECT_TRUE(panel->has_native());
  EXPECT_EQ(panel->natives_made, 1);
  EXPECT_TRUE(panel->IsShown());
  EXPECT_EQ(panel->GetParent(), top);
  EXPECT_EQ(panel->GetPosition(), wxPoint(5, 6));
  EXPECT_EQ(panel->GetSize(), wxSize(41, 31));
  ASSERT_NE(panel->GetToolTip(), nullptr);
  EXPECT_EQ(panel->GetToolTipText(), "tip");
  EXPECT_TRUE(pump_until([&] {
    panel->refresh();
    return log.renders > 0;
  }));
  panel->Show(false);
  panel->Show(true);
  EXPECT_EQ(panel->natives_made, 1);

  // Never shown, it goes without ever having had a platform window.
  auto *unshown = new test_panel(vesk_native_later, top, &log);
  unshown->Destroy();
  EXPECT_EQ(vesk_embedded_window::live_count(), live_before + 1);
}

class test_frame : public vesk_frame {
 public:
  using vesk_frame::vesk_frame;
  void notify_of_resize(wxSizeEvent &event) override {
    resizes++;
    last = event.GetSize();
  }
  int resizes = 0;
  wxSize last;
};

TEST_F(BaseWindows, FrameNameAndResizeHook) {
  auto *frame = new test_frame(nullptr, wxID_ANY, "Automap");
  EXPECT_EQ(frame->GetName(), "vesk frame Automap");
  wxSizeEvent event(wxSize(123, 45), frame->GetId());
  event.SetEventObject(frame);
  frame->GetEventHandler()->ProcessEvent(event);
  EXPECT_GE(frame->resizes, 1);
  EXPECT_EQ(frame->last, wxSize(123, 45));
  frame->Destroy();
}

// A frame's menu bar of eight titles, wider than 200 pixels.
wxMenuBar *wide_menu_bar() {
  auto *bar = new wxMenuBar;
  for (const char *title : {"&File", "&Options", "&Sound", "&Layout", "&Windows", "&Online Info",
                            "&Maps", "&Help"}) {
    auto *menu = new wxMenu;
    menu->Append(wxID_ANY, "Item");
    bar->Append(menu, title);
  }
  return bar;
}

GtkRequisition least_size_of(wxWindow *window) {
  GtkRequisition least{0, 0};
  gtk_widget_get_preferred_size(window->GetHandle(), &least, nullptr);
  return least;
}

// The least width the frame's window tells window managers of (WM_NORMAL_HINTS), or -1.
int hinted_least_width(wxFrame *frame) {
  GdkWindow *window = gtk_widget_get_window(frame->GetHandle());
  if (!window) return -1;
  const std::string hints = run_while_pumping(
      "xprop -id " + std::to_string(gdk_x11_window_get_xid(window)) + " WM_NORMAL_HINTS");
  const std::string::size_type at = hints.find("minimum size: ");
  return at == std::string::npos ? -1 : std::atoi(hints.c_str() + at + 14);
}

// The largest size the frame's window tells window managers of (WM_NORMAL_HINTS), or 0 x 0.
wxSize hinted_most_size(wxFrame *frame) {
  GdkWindow *window = gtk_widget_get_window(frame->GetHandle());
  if (!window) return wxSize();
  const std::string hints = run_while_pumping(
      "xprop -id " + std::to_string(gdk_x11_window_get_xid(window)) + " WM_NORMAL_HINTS");
  std::smatch most;
  if (!std::regex_search(hints, most, std::regex("maximum size: ([0-9]+) by ([0-9]+)")))
    return wxSize();
  return wxSize(std::stoi(most[1]), std::stoi(most[2]));
}

wxSize screen_size() {
  int width = 0, height = 0;
  vesk_screen_size(gdk_screen_get_default(), &width, &height);
  return wxSize(width, height);
}

// A frame that keeps the box of every region it was asked to repaint (in its own coordinates).
class painted_frame : public test_frame {
 public:
  painted_frame(const wxString &title, const wxPoint &at, const wxSize &size,
                long style = wxDEFAULT_FRAME_STYLE)
      : test_frame(nullptr, wxID_ANY, title, at, size, style) {
    Bind(wxEVT_PAINT, [this](wxPaintEvent &) {
      wxPaintDC dc(this);
      boxes.push_back(GetUpdateRegion().GetBox());
    });
  }
  // The box of all the repaints so far.
  wxRect painted() const {
    wxRect all;
    for (const wxRect &box : boxes) all = all.IsEmpty() ? box : all.Union(box);
    return all;
  }
  std::vector<wxRect> boxes;
};

// Asked by a tool for far more than the screen, without a window manager to hold it to its
// hints, a frame is sized back to the screen's size; it tells window managers that size as its
// largest, with its menu bar's least size, and never repaints more than the screen meanwhile. A
// frame of fixed size keeps its own size as its largest.
TEST_F(BaseWindows, FrameIsNeverLargerThanTheScreen) {
  const wxSize screen = screen_size();
  ASSERT_GT(screen.x, 200);
  auto *frame = new painted_frame("frame asked for more than the screen", wxPoint(0, 0),
                                  wxSize(600, 400));
  frame->SetMenuBar(wide_menu_bar());
  frame->Show();
  ASSERT_TRUE(pump_until([&] { return frame->IsShownOnScreen(); }));
  EXPECT_TRUE(pump_until([&] { return hinted_most_size(frame) == screen; }))
      << "hinted " << hinted_most_size(frame).x << " x " << hinted_most_size(frame).y;
  EXPECT_EQ(hinted_least_width(frame), least_size_of(frame->GetMenuBar()).width);

  // Every ask, not only the first: GTK asks for a size within its hints only when that differs
  // from the last it asked for itself, the screen's after the first ask. The second ask comes
  // to a frame of exactly the screen's size.
  for (const int side : {20000, 32000, 20000}) {
    frame->boxes.clear();
    run_while_pumping("xdotool search --sync --onlyvisible --name "
                      "'^frame asked for more than the screen$' windowsize " +
                      std::to_string(side) + " " + std::to_string(side));
    // At once; a loaded machine may take a few seconds.
    ASSERT_TRUE(pump_until([&] { return frame->GetSize() == screen; }, 20000))
        << "asked for " << side << " x " << side << ", the frame is " << frame->GetSize().x
        << " x " << frame->GetSize().y;
    pump_gui_events();
    for (const wxRect &box : frame->boxes)
      EXPECT_TRUE(wxRect(wxPoint(0, 0), screen).Contains(box))
          << "repainted " << box.width << " x " << box.height << " at " << box.x << ", " << box.y;
  }
  frame->Destroy();

  auto *fixed = new test_frame(nullptr, wxID_ANY, "frame of a fixed size", wxPoint(0, 0),
                               wxSize(300, 200), wxCAPTION | wxCLOSE_BOX);
  fixed->Show();
  ASSERT_TRUE(pump_until([&] { return fixed->IsShownOnScreen(); }));
  const wxSize most = hinted_most_size(fixed);
  EXPECT_LT(most.x, screen.x);
  EXPECT_LT(most.y, screen.y);
  const wxSize own = fixed->GetSize();
  run_while_pumping("xdotool search --sync --onlyvisible --name "
                    "'^frame of a fixed size$' windowsize 20000 20000");
  EXPECT_TRUE(pump_until([&] { return fixed->GetSize() == own; }))
      << fixed->GetSize().x << " x " << fixed->GetSize().y;
  fixed->Destroy();
  pump_gui_events();
}

// A window manager of the test's own that keeps every frame it manages at 20000 x 20000 once it
// has given it that size, answering each request for another size as managers answer one they
// refuse (ICCCM): with the geometry kept, in a configure notice of its own.
class keeping_manager {
 public:
  keeping_manager() : display(XOpenDisplay(nullptr)) {
    if (!display) return;
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    XSync(display, False);
  }
  ~keeping_manager() {
    if (display) XCloseDisplay(display);
  }
  bool ok() const { return display != nullptr; }
  // Takes the requests that have come, without waiting.
  void serve() {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapRequest) XMapWindow(display, event.xmaprequest.window);
      if (event.type != ConfigureRequest) continue;
      const XConfigureRequestEvent &asked = event.xconfigurerequest;
      requests++;
      if (!kept) {
        kept = 1;
        XResizeWindow(display, asked.window, 20000, 20000);
        continue;
      }
      XWindowAttributes now{};
      XGetWindowAttributes(display, asked.window, &now);
      XEvent notice{};
      notice.xconfigure.type = ConfigureNotify;
      notice.xconfigure.event = notice.xconfigure.window = asked.window;
      notice.xconfigure.x = now.x;
      notice.xconfigure.y = now.y;
      notice.xconfigure.width = now.width;
      notice.xconfigure.height = now.height;
      XSendEvent(display, asked.window, False, StructureNotifyMask, &notice);
    }
    XFlush(display);
  }
  Display *display;
  int kept = 0;
  int requests = 0;
};

// Under a window manager that keeps a frame larger than the screen however often it is asked, the
// frame asks a few times, then no more, and the log says so once.
TEST_F(BaseWindows, FrameKeptLargerThanTheScreenSaysSoOnce) {
  const wxSize screen = screen_size();
  auto *frame = new test_frame(nullptr, wxID_ANY, "frame kept larger", wxPoint(0, 0),
                               wxSize(400, 300));
  frame->Show();
  ASSERT_TRUE(pump_until([&] { return frame->IsShownOnScreen(); }));
  log_capture log;
  const std::string warning = "Warning in vesk_frame - the window manager keeps the window "
                              "'frame kept larger' at 20000 x 20000, larger than the screen's " +
                              std::to_string(screen.x) + " x " + std::to_string(screen.y) + ".\n";
  {
    keeping_manager manager;
    ASSERT_TRUE(manager.ok());
    // A tool asks for another size, which the manager gives as the size it keeps.
    Display *tool = XOpenDisplay(nullptr);
    ASSERT_NE(tool, nullptr);
    XResizeWindow(tool, gdk_x11_window_get_xid(gtk_widget_get_window(frame->GetHandle())), 500,
                  400);
    XCloseDisplay(tool);
    // The frame has stopped asking once the log says so. (Not at a count of requests: the
    // frame's answers go one a round trip, beside GTK's own request and, in a process where no
    // window takes the keyboard as it maps, a restacking of the frame's as it is shown; a count
    // reached before the frame's last answer would find more to come.)
    const auto requests_settled = [&] {
      manager.serve();
      return frame->GetSize() == wxSize(20000, 20000) && manager.requests >= 3 &&
             log.text().find(warning) != std::string::npos;
    };
    EXPECT_TRUE(pump_until(requests_settled)) << manager.requests << " requests";
    // Given the time, no more come.
    const int asked = manager.requests;
    pump_until([&] {
      manager.serve();
      return false;
    }, 1000);
    EXPECT_LE(manager.requests, asked + 1);
    EXPECT_LE(manager.requests, 6);
  }
  const std::string said = log.text();
  EXPECT_NE(said.find(warning), std::string::npos) << said;
  EXPECT_EQ(said.find(warning), said.rfind(warning)) << said;
  frame->Destroy();
  pump_gui_events();
}

// Moved partly off the screen, a frame repaints only the part the screen shows, and so do its
// windows that paint their changes straight onto it; moved back, it repaints the rest. The
// frame's pixels are kept off the screen by the X server, as a compositing manager has them
// kept: a move then brings no expose, and the frame must know itself what to repaint.
TEST_F(BaseWindows, FramePaintsOnlyWhatLiesOnTheScreen) {
  auto *frame = new painted_frame("frame partly off the screen", wxPoint(40, 40), wxSize(600, 400));
  hook_log log;
  auto *panel = new test_panel(frame, &log);
  panel->set_position_and_size(0, 0, 600, 400);
  frame->Show();
  ASSERT_TRUE(pump_until([&] { return frame->IsShownOnScreen(); }));
  GdkWindow *window = gtk_widget_get_window(frame->GetHandle());
  XCompositeRedirectWindow(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window),
                           CompositeRedirectAutomatic);
  const auto placed_at = [&](int x, int y) {
    int px = 0, py = 0;
    gdk_window_get_position(window, &px, &py);
    return px == x && py == y;
  };
  ASSERT_TRUE(pump_until([&] { return placed_at(40, 40); }));

  frame->Move(-300, -200);
  ASSERT_TRUE(pump_until([&] { return placed_at(-300, -200); }));
  cairo_rectangle_int_t shown{};
  EXPECT_EQ(vesk_window_on_screen(window, &shown), 1);
  EXPECT_EQ(wxRect(shown.x, shown.y, shown.width, shown.height), wxRect(300, 200, 300, 200));
  EXPECT_EQ(vesk_window_on_screen(panel->GTKGetDrawingWindow(), &shown), 1);
  EXPECT_EQ(wxRect(shown.x, shown.y, shown.width, shown.height), wxRect(300, 200, 300, 200));
  cairo_t *context = vesk_window_context(panel->GTKGetDrawingWindow());
  ASSERT_NE(context, nullptr);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(context, &x1, &y1, &x2, &y2);
  cairo_destroy(context);
  EXPECT_EQ(wxRect(wxPoint(int(x1), int(y1)), wxPoint(int(x2) - 1, int(y2) - 1)),
            wxRect(300, 200, 300, 200));

  panel->Hide();
  pump_gui_events();
  frame->boxes.clear();
  frame->Refresh();
  EXPECT_TRUE(pump_until([&] { return !frame->boxes.empty(); }));
  pump_gui_events();
  for (const wxRect &box : frame->boxes)
    EXPECT_TRUE(wxRect(300, 200, 300, 200).Contains(box))
        << "repainted " << box.width << " x " << box.height << " at " << box.x << ", " << box.y;

  frame->boxes.clear();
  frame->Move(40, 40);
  EXPECT_TRUE(pump_until([&] { return frame->painted().Contains(wxRect(0, 0, 300, 200)); }))
      << "repainted " << frame->painted().width << " x " << frame->painted().height << " at "
      << frame->painted().x << ", " << frame->painted().y;
  frame->Destroy();
  pump_gui_events();
}

// Made narrower and lower than its menu bar (by the X server, without a window manager to keep
// it at the least size it hints, or by a tiling window manager that keeps no such hint), a frame
// takes the size, and its menu bar is shown cut rather than squeezed: GTK never lays it out in
// less than it needs, also when sizes come faster than the frame lays them out.
TEST_F(BaseWindows, FrameTakesASizeBelowWhatItsMenuBarNeeds) {
  auto *frame = new test_frame(nullptr, wxID_ANY, "frame below its menu bar's size",
                               wxPoint(40, 500), wxSize(900, 400));
  wxMenuBar *bar = wide_menu_bar();
  frame->SetMenuBar(bar);
  frame->Show();
  ASSERT_TRUE(pump_until([&] { return frame->IsShownOnScreen(); }));
  const GtkRequisition least = least_size_of(bar);
  ASSERT_GT(least.width, 200);
  EXPECT_TRUE(pump_until([&] { return hinted_least_width(frame) == least.width; }))
      << "hinted " << hinted_least_width(frame) << ", the bar needs " << least.width;

  const std::string resize = "xdotool search --sync --onlyvisible --name "
                             "'^frame below its menu bar.s size$' ";
  {
    stderr_capture errors;
    for (const wxSize &size : {wxSize(200, 150), wxSize(900, 400), wxSize(200, 10),
                               wxSize(900, 400)}) {
      run_while_pumping(resize + "windowsize " + std::to_string(size.x) + " " +
                        std::to_string(size.y));
      EXPECT_TRUE(pump_until([&] { return frame->GetSize() == size; }))
          << frame->GetSize().x << " x " << frame->GetSize().y << ", not " << size.x << " x "
          << size.y;
      GtkAllocation shown{};
      gtk_widget_get_allocation(bar->GetHandle(), &shown);
      EXPECT_GE(shown.width, least.width) << size.x << " x " << size.y;
      EXPECT_GE(shown.height, least.height) << size.x << " x " << size.y;
    }
    std::string quick = resize;
    for (int round = 0; round < 25; round++)
      quick += "windowsize %1 200 150 windowsize %1 900 400 ";
    run_while_pumping(quick);
    EXPECT_TRUE(pump_until([&] { return frame->GetSize() == wxSize(900, 400); }));
    pump_gui_events();
    EXPECT_EQ(errors.text().find("Gtk-"), std::string::npos) << errors.text();
  }
  frame->Destroy();
  pump_gui_events();
}

using set_hints_fn = void (*)(GdkWindow *, const GdkGeometry *, GdkWindowHints);

// Shows a frame with a wide menu bar; three times, write puts hints as GTK writes them on its
// window (no least size to speak of, a base size and the gravity), followed by a resize of the
// frame when resize is set; after each the bar's least size must be back on the window.
void expect_least_size_back_after_writes(const char *title, set_hints_fn write, bool resize) {
  auto *frame = new test_frame(nullptr, wxID_ANY, title, wxPoint(40, 500), wxSize(900, 400));
  wxMenuBar *bar = wide_menu_bar();
  frame->SetMenuBar(bar);
  frame->Show();
  ASSERT_TRUE(pump_until([&] { return frame->IsShownOnScreen(); }));
  const int least = least_size_of(bar).width;
  ASSERT_TRUE(pump_until([&] { return hinted_least_width(frame) == least; }));
  GdkWindow *window = gtk_widget_get_window(frame->GetHandle());
  for (int round = 0; round < 3; round++) {
    GdkGeometry geometry{};
    geometry.win_gravity = GDK_GRAVITY_NORTH_WEST;
    write(window, &geometry,
          GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_BASE_SIZE | GDK_HINT_WIN_GRAVITY));
    if (resize) frame->SetSize(wxSize(900 + 10 * (round + 1), 400));
    EXPECT_TRUE(pump_until([&] { return hinted_least_width(frame) == least; }))
        << "round " << round << ": hinted " << hinted_least_width(frame) << ", the bar needs "
        << least;
  }
  frame->Destroy();
  pump_gui_events();
}

// GTK writes size hints of its own, without the bar's least size, whenever it decides its hints
// changed (under a window manager, after mapping); others may write them too. The frame's hint
// is back on the window at once, also when no layout of the frame follows the write.
TEST_F(BaseWindows, FrameHintsItsLeastSizeAgainOverAnyOtherWrite) {
  expect_least_size_back_after_writes("frame whose hints are written over",
                                      &gdk_window_set_geometry_hints, false);
}

// Where the program's gdk_window_set_geometry_hints is not the one the libraries find (here the
// lookup is supposed to find GDK's own), the log says so once however many frames start, and a
// frame still has its least size back on its window after GTK's own writes, which then miss it:
// GDK's own function writes the hints as GTK would, and the frame is configured after.
TEST_F(BaseWindows, WhereGtksWritesMissTheLeastSizeTheLogSaysSoAndTheFrameWritesItAgain) {
  const auto gdk_own =
      reinterpret_cast<set_hints_fn>(dlsym(RTLD_NEXT, "gdk_window_set_geometry_hints"));
  ASSERT_NE(gdk_own, nullptr);
  log_capture log;
  vesk_least_size_hint_suppose_found(reinterpret_cast<void *>(gdk_own));
  auto *other = new test_frame(nullptr, wxID_ANY, "other frame", wxPoint(40, 40), wxSize(200, 100));
  EXPECT_EQ(0, vesk_least_size_hint_carried());
  expect_least_size_back_after_writes("frame whose hints GTK writes alone", gdk_own, true);
  other->Destroy();
  pump_gui_events();
  vesk_least_size_hint_suppose_found(nullptr);
  EXPECT_EQ(1, vesk_least_size_hint_carried());
  const std::string said = "Warning in vesk_least_size_hint - GDK's own gdk_window_set_geometry_hints "
                           "stands before the program's";
  const size_t first = log.text().find(said);
  EXPECT_NE(std::string::npos, first) << log.text();
  EXPECT_EQ(std::string::npos, log.text().find(said, first + 1)) << "said more than once";
}

// A menu bar taken off a frame and another one put on leave GTK nothing to complain of, and the
// new bar is hinted in turn.
TEST_F(BaseWindows, FrameMenuBarTakenOffAndReplaced) {
  auto *frame = new test_frame(nullptr, wxID_ANY, "frame with a new menu bar", wxPoint(40, 500),
                               wxSize(900, 400));
  stderr_capture errors;
  frame->SetMenuBar(wide_menu_bar());
  frame->Show();
  ASSERT_TRUE(pump_until([&] { return frame->IsShownOnScreen(); }));
  wxMenuBar *old_bar = frame->GetMenuBar();
  frame->SetMenuBar(nullptr);
  delete old_bar;
  pump_gui_events();
  auto *bar = new wxMenuBar;
  bar->Append(new wxMenu, "&A menu bar with one long title that is wider than the first");
  frame->SetMenuBar(bar);
  const int least = least_size_of(bar).width;
  EXPECT_TRUE(pump_until([&] { return hinted_least_width(frame) == least; }))
      << "hinted " << hinted_least_width(frame) << ", the bar needs " << least;
  EXPECT_TRUE(pump_until([&] { return bar->IsShownOnScreen(); }));
  frame->Destroy();
  pump_gui_events();
  EXPECT_EQ(errors.text().find("Gtk-"), std::string::npos) << errors.text();
}

class test_group : public vesk_transparent_window {
 public:
  using vesk_transparent_window::vesk_transparent_window;
  void show(bool value) override { shows.push_back(value); }
  void layout(int lx, int ly, int lw, int lh) override {
    layouts.push_back({lx, ly, lw, lh});
  }
  int get_x() const { return x; }
  int get_w() const { return w; }
  int get_h() const { return h; }
  int get_shown() const { return shown; }
  std::vector<bool> shows;
  std::vector<std::vector<int>> layouts;
};

TEST_F(BaseWindows, LayoutGroupStoresAndForwards) {
  test_group group(top);
  EXPECT_EQ(group.get_w(), 10);
  EXPECT_EQ(group.get_h(), 10);
  EXPECT_EQ(group.get_shown(), 1);
  group.set_position_and_size(1, 2, 3, 4);
  EXPECT_EQ(group.layouts, (std::vector<std::vector<int>>{{1, 2, 3, 4}}));
  EXPECT_EQ(group.get_x(), 1);
  group.set_shown(0);
  group.set_shown(0);
  EXPECT_EQ(group.shows, (std::vector<bool>{false, false}));
  EXPECT_EQ(group.get_shown(), 0);
}

}  // namespace
