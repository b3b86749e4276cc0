// Popup windows inside the real main window: the text the server diverts into one stays on
// screen through resizing, repainting and the next diversion; names are shown as written in
// the "&Popups" menu; the button draws a name, and the window manager shows a title, as the
// client reads them; the display font can be set on every popup; however many character
// cells the server asks for, a window stays within the display, a window given more than the
// screen lays its display out within the screen, and one asked again and again for more than
// the screen takes the screen's size each time; and a window opens where it was last seen, or
// on its place of the cascade.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/menu.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/main_window/client_text_windows.h"
#include "client/main_window/main_window.h"
#include "client/main_window/popup_manager.h"
#include "client/menu_ids.h"
#include "client/settings/system_config.h"
#include "client/settings/wendle_config.h"
#include "client_interface/wendle_rpc_messages.pb.h"
#include "foundation/library_notify.h"
#include "tests/client/main_window/main_window_tests.h"
#include "tests/client/main_window/window_title_property.h"
#include "tests/support/log_capture.h"
#include "toolkit/display_size.h"
#include "toolkit/font.h"
#include "toolkit/global_fonts.h"

// Last: the X library's macros would clash with the names of the headers above.
#include <gdk/gdkx.h>

namespace {

class main_window_popups : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(prepare_main_window_tests(), 1); }

  main_window_environment environment;

  void SetUp() override {
    mw = new vesk_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    // The refused connection's disconnected screen destroys every popup: let it pass first.
    for (test_deadline limit; mw->connection->socket && !limit.passed();) {
      tick();
      wxMilliSleep(5);
    }
    ASSERT_EQ(mw->connection->socket, nullptr);
  }

  void TearDown() override {
    delete mw;
  }

  void tick() { mw->tick(); }

  // Lets the platform deliver what is pending (shows, sizes), with a loop of its own.
  static void pump() {
    for (int i = 0; i < 20; i++) {
      pump_events();
      wxMilliSleep(2);
    }
  }

  vesk_popup_window *create(const char *name, int columns, int rows) {
    wendle_rpc::popup_window msg;
    msg.set_name(name);
    msg.set_display_name(std::string("Title of ") + name);
    msg.set_columns(columns);
    msg.set_rows(rows);
    mw->process_rx_popup_window_create(msg);
    return mw->popup_manager->lookup(name);
  }

  // Game text diverted into the named popup, as the server's tags route it.
  void divert(const char *name, const std::string &text) {
    mw->process_tagged_data("divert", name, static_cast<int>(strlen(name)));
    mw->output_rx_text(text.data(), static_cast<int>(text.size()));
    mw->process_tagged_data("undivert", "", 0);
  }

  vesk_mw *mw = nullptr;
};

// Rows of the display's backing (from the top) that hold text pixels, after a full paint.
std::vector<int> lit_rows(wendle_ansi_window *display) {
  display->redraw_all();
  vesk_bitmap &b = display->get_backing();
  display->render(b);
  std::vector<int> rows;
  const int lh = display->get_line_height();
  for (int y = 0; y < b.GetHeight(); y++)
    for (int x = 0; x < b.GetWidth() - display->get_scrollbar_width(); x++)
      if (b.GetPixelRGB(x, y) != 0) {
        if (rows.empty() || rows.back() != y / lh) rows.push_back(y / lh);
        break;
      }
  return rows;
}

TEST_F(main_window_popups, DivertedTextStaysOnScreen) {
  vesk_popup_window *window = create("stats", 40, 10);
  ASSERT_NE(window, nullptr);
  window->controller->toggle_state();
  pump();
  ASSERT_TRUE(window->IsShown());
  wendle_ansi_window *display = window->display;
  divert("stats", "Strength 18\nDexterity 12\nWisdom 9\n");
  const std::vector<int> page = {0, 1, 2};
  EXPECT_EQ(lit_rows(display), page) << "after opening";

  window->SetClientSize(window->GetClientSize() + wxSize(37, 29));
  pump();
  EXPECT_EQ(lit_rows(display), page) << "after a resize";
  display->set_position_and_size(0, 0, 300, 200);
  EXPECT_EQ(lit_rows(display), page) << "after a resize of the view";
  EXPECT_EQ(lit_rows(display), page) << "after a full repaint";
  // A click lands on the line drawn under it.
  int line = -1, offset = -1;
  display->translate_xy_to_line_and_offset(1, display->get_line_height() / 2, &line, &offset);
  EXPECT_EQ(line, 0);

  divert("stats", "Strength 19\nDexterity 12\nWisdom 9\nLuck 4\n");
  EXPECT_EQ(lit_rows(display), (std::vector<int>{0, 1, 2, 3})) << "after a second diversion";
}

// The "&Popups" item of a popup: its text as shown and whether it is checked.
struct menu_item_state {
  std::string shown;  // without the menu's markup
  std::string raw;    // as handed to the menu
  bool checked = false;
  bool found = false;
};

menu_item_state popup_item(wxMenuBar *bar, int id) {
  menu_item_state state;
  const int index = bar->FindMenu("Popups");
  wxMenuItem *item = index == wxNOT_FOUND ? nullptr : bar->GetMenu(index)->FindItem(id);
  if (!item) return state;
  state.found = true;
  state.shown = item->GetItemLabelText().ToStdString();
  state.raw = item->GetItemLabel().ToStdString();
  state.checked = item->IsChecked();
  return state;
}

// Names are shown as written, never as mnemonics or accelerators, and the check mark follows
// the window of that name only.
TEST_F(main_window_popups, MenuItemsShowTheNameAsWritten) {
  const char *names[] = {"A&B", "AB", "x\ty", "R&&D"};
  for (const char *name : names) ASSERT_NE(create(name, 20, 5), nullptr) << name;
  const int first = MENU_POPUP_FIRST;
  EXPECT_EQ(popup_item(mw->menu_bar, first).shown, "A&B");
  EXPECT_EQ(popup_item(mw->menu_bar, first).raw, "A&&B");
  EXPECT_EQ(popup_item(mw->menu_bar, first + 1).shown, "AB");
  EXPECT_EQ(popup_item(mw->menu_bar, first + 2).shown, "x y");
  EXPECT_EQ(popup_item(mw->menu_bar, first + 3).shown, "R&&D");
  for (int k = 0; k < 4; k++) {
    vesk_popup_window *window = mw->popup_manager->lookup(names[k]);
    window->controller->toggle_state();
    for (int j = 0; j < 4; j++)
      EXPECT_EQ(popup_item(mw->menu_bar, first + j).checked, j == k)
          << names[k] << " open, item " << names[j];
    window->controller->toggle_state();
    EXPECT_FALSE(popup_item(mw->menu_bar, first + k).checked) << names[k] << " closed";
  }
  // The menu command of an item opens its own window.
  wxCommandEvent choose(wxEVT_MENU, first);
  mw->ProcessWindowEvent(choose);
  EXPECT_TRUE(mw->popup_manager->lookup("A&B")->IsShown());
  EXPECT_FALSE(mw->popup_manager->lookup("AB")->IsShown());
  EXPECT_TRUE(popup_item(mw->menu_bar, first).checked);
}

// The button draws the name as the client reads the server's UTF-8, and the title reaches the
// window manager without a control byte; the server's own name still finds the window.
TEST_F(main_window_popups, ButtonAndTitleShowTheServersTextsAsRead) {
  wendle_rpc::popup_window msg;
  msg.set_name("p\xc3\xa9three");
  msg.set_display_name("Zo\xc3\xab \x01\x1b[31mlist\nend");
  mw->process_rx_popup_window_create(msg);
  vesk_popup_window *window = mw->popup_manager->lookup("p\xc3\xa9three");
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->controller->get_label(), "pethree");
  window->controller->toggle_state();
  pump();
  ASSERT_TRUE(window->IsShown());
  for (const char *property : {"WM_NAME", "_NET_WM_NAME"})
    EXPECT_EQ(x_window_property(window, property), "Zoe [31mlist end") << property;
  divert("p\xc3\xa9three", "into the accented one\n");
  EXPECT_EQ(lit_rows(window->display), std::vector<int>{0});
  // Its placement is kept by the server's name.
  mw->popup_manager->save_window_positions();
  popup_window_geometry stored;
  WendleConfig::GetPopupWindowGeometry(&stored, "p\xc3\xa9three");
  EXPECT_NE(stored.width, 0);
}

// One font for every popup's display, shown and menu-only alike; null returns them to the
// main font.
TEST_F(main_window_popups, DisplayFontReachesEveryPopup) {
  wendle_rpc::popup_window menu_only;
  menu_only.set_name("who");
  menu_only.set_display_name("Who");
  menu_only.set_options("menuonly");
  mw->process_rx_popup_window_create(menu_only);
  vesk_popup_window *windows[] = {create("inv", 30, 8), mw->popup_manager->lookup("who")};
  for (vesk_popup_window *w : windows) ASSERT_NE(w, nullptr);
  vesk_font &main_font = get_main_font();
  const int main_lh = windows[0]->display->get_line_height();
  vesk_font big(main_font.GetPointSize() * 2, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                wxFONTWEIGHT_NORMAL);
  int big_w = 0, big_h = 0;
  big.get_glyph_size('f', nullptr, &big_h);
  big.get_glyph_size('W', &big_w, nullptr);
  ASSERT_GT(big_h, main_lh);

  windows[0]->controller->toggle_state();
  divert("inv", "a sword\n");
  mw->popup_manager->set_display_font(&big);
  for (vesk_popup_window *w : windows) {
    EXPECT_EQ(w->display->get_line_height(), big_h) << w->GetTitle();
    int cw = 0;
    w->display->get_char_size(&cw, nullptr);
    EXPECT_GE(cw, big_w) << w->GetTitle();
  }
  // The text is drawn again in the new font, in a row of its height.
  EXPECT_EQ(lit_rows(windows[0]->display), std::vector<int>{0});

  mw->popup_manager->set_display_font(nullptr);
  for (vesk_popup_window *w : windows) EXPECT_EQ(w->display->get_line_height(), main_lh);

  // A button whose window has gone says so at debug level 2.
  vesk_popup_button *button = windows[1]->controller;
  vesk_popup_window *kept = button->window;
  button->window = nullptr;
  {
    log_capture log;
    const int saved = debug_level;
    debug_level = 2;
    button->set_display_font(&big);
    debug_level = saved;
    EXPECT_NE(log.text().find("Error in vesk_popup_button::set_display_font(), no target?\n"),
              std::string::npos);
  }
  button->window = kept;
}

// However many cells the server asks for, a popup's window and its display's backing stay
// within the display; the cells are kept as given. A saved placement larger than the display
// is held to it as well.
TEST_F(main_window_popups, WindowsStayWithinTheDisplay) {
  int dw = 0, dh = 0;
  ASSERT_EQ(get_display_size(mw, &dw, &dh), 1);
  struct {
    const char *name;
    int columns, rows;
    int kept_columns, kept_rows;
  } cases[] = {
      {"huge", 100000, 100000, 100000, 100000},
      {"largest", INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {"wide", INT_MAX, 3, INT_MAX, 3},
      {"tall", 3, INT_MAX, 3, INT_MAX},
      {"negative", -5, -3, 80, 24},
      {"zero", 0, 0, 80, 24},
  };
  for (const auto &c : cases) {
    vesk_popup_window *window = create(c.name, c.columns, c.rows);
    ASSERT_NE(window, nullptr) << c.name;
    window->controller->toggle_state();
    pump();
    ASSERT_TRUE(window->IsShown()) << c.name;
    const wxSize size = window->GetSize();
    EXPECT_LE(size.x, dw) << c.name;
    EXPECT_LE(size.y, dh) << c.name;
    vesk_bitmap &backing = window->display->get_backing();
    EXPECT_LE(backing.GetWidth(), dw) << c.name;
    EXPECT_LE(backing.GetHeight(), dh) << c.name;
    popup_window_geometry stored;
    WendleConfig::GetPopupWindowGeometry(&stored, c.name);
    EXPECT_EQ(stored.columns, c.kept_columns) << c.name;
    EXPECT_EQ(stored.rows, c.kept_rows) << c.name;
    window->controller->toggle_state();
  }
  // Cells that fit are the size asked for: 80 x 24 and half a line for "zero".
  int cw = 0, lh = 0;
  vesk_popup_window *zero = mw->popup_manager->lookup("zero");
  zero->display->get_char_size(&cw, &lh);
  EXPECT_EQ(zero->GetClientSize(), wxSize(80 * cw, 24 * lh + lh / 2));
  // Back to the size from the cells: held to the display again.
  mw->popup_manager->reset_window_positions();
  EXPECT_LE(mw->popup_manager->lookup("largest")->GetSize().x, dw);
  EXPECT_LE(mw->popup_manager->lookup("largest")->GetSize().y, dh);

  popup_window_geometry saved;
  saved.set_name("saved");
  saved.width = 200000;
  saved.height = 90000;
  WendleConfig::SetPopupWindowGeometry(saved);
  vesk_popup_window *window = create("saved", 10, 10);
  ASSERT_NE(window, nullptr);
  EXPECT_LE(window->GetSize().x, dw);
  EXPECT_LE(window->GetSize().y, dh);
}

// A popup's window told of a size beyond the screen (as it is for a moment, before the toolkit
// or a window manager holds it to the screen) lays its display out no larger than the screen:
// each pixel of the display costs backing memory and drawing.
TEST_F(main_window_popups, DisplayIsNeverLargerThanTheScreen) {
  int sw = 0, sh = 0;
  ASSERT_EQ(get_screen_extent(mw, &sw, &sh), 1);
  vesk_popup_window *window = create("vast", 20, 6);
  ASSERT_NE(window, nullptr);
  window->controller->toggle_state();
  pump();
  ASSERT_TRUE(window->IsShown());
  window->SetClientSize(20000, 20000);
  wxSizeEvent event(window->GetSize(), window->GetId());
  window->notify_of_resize(event);
  EXPECT_LE(window->display->GetSize().x, sw);
  EXPECT_LE(window->display->GetSize().y, sh);
  window->controller->toggle_state();
}

// A popup that fills the screen, asked by a tool for more again and again (as a script or a
// window manager restoring a mistaken geometry asks), takes the screen's size after each ask:
// the toolkit asks for that size again only when its own last request was another size.
TEST_F(main_window_popups, WindowAskedBeyondTheScreenTakesTheScreensSize) {
  int sw = 0, sh = 0;
  ASSERT_EQ(get_screen_extent(mw, &sw, &sh), 1);
  vesk_popup_window *window = create("wide", 20, 6);
  ASSERT_NE(window, nullptr);
  window->controller->toggle_state();
  pump();
  ASSERT_TRUE(window->IsShown());
  const wxSize screen(sw, sh);
  window->SetClientSize(screen);
  ASSERT_TRUE(pump_until([&] { return window->GetClientSize() == screen; }))
      << window->GetClientSize().x << " x " << window->GetClientSize().y;
  // Every size the window is given, as the X server tells it.
  std::vector<wxSize> given;
  const auto note = +[](GtkWidget *, GdkEventConfigure *event, std::vector<wxSize> *sizes) {
    sizes->push_back(wxSize(event->width, event->height));
    return FALSE;
  };
  const gulong noting =
      g_signal_connect(window->GetHandle(), "configure-event", G_CALLBACK(note), &given);
  const Window xid = gdk_x11_window_get_xid(gtk_widget_get_window(window->GetHandle()));
  for (const int side : {20000, 32000, 20000}) {
    given.clear();
    Display *tool = XOpenDisplay(nullptr);
    ASSERT_NE(tool, nullptr);
    XResizeWindow(tool, xid, side, side);
    XCloseDisplay(tool);
    ASSERT_TRUE(pump_until([&] {
      return std::find(given.begin(), given.end(), wxSize(side, side)) != given.end();
    })) << "the popup was never given " << side << " x " << side;
    // At once; a loaded machine may take a few seconds.
    const auto back = [&] { return given.back() == screen && window->GetClientSize() == screen; };
    for (test_deadline limit(20000); !back() && !limit.passed();) {
      pump_events();
      wxMilliSleep(10);
    }
    ASSERT_TRUE(back()) << "asked for " << side << " x " << side << ", the popup is "
                        << window->GetClientSize().x << " x " << window->GetClientSize().y;
  }
  g_signal_handler_disconnect(window->GetHandle(), noting);
  window->controller->toggle_state();
}

// Waits (bounded) until the window shows at the placement; false when it never does.
bool shows_at(vesk_popup_window *window, const vesk_frame_placement &expected,
              vesk_frame_placement &shown) {
  auto at = [&] {
    return window->get_placement(shown) && shown.x == expected.x && shown.y == expected.y &&
           shown.width == expected.width && shown.height == expected.height;
  };
  for (test_deadline limit; !at() && !limit.passed();) pump_events();
  return at();
}

std::string placement_text(const vesk_frame_placement &p) {
  return std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(p.width) + "x" +
         std::to_string(p.height);
}

// A popup opens where it was last seen: its outer corner and the size of its inside, read as it
// closes and given back as it opens. Put back on the cascade while closed, it opens there, also
// when that is where it first opened and it was moved since (GTK asks for a position only when
// it is not the last one GTK asked for). Without a window manager the window is moved as one
// would move it: its native window is moved on the X server, behind the GTK window's back, so
// that the last position GTK asked for stays where it first opened.
TEST_F(main_window_popups, OpensWhereLastSeen) {
  // The settings keep a popup's place for the life of the process: a name of this run's own has
  // never been placed, also when the test runs again.
  static int runs = 0;
  const std::string name = "placed " + std::to_string(++runs);
  int cw = 0, lh = 0;
  vesk_popup_window *window = create(name.c_str(), 10, 4);
  ASSERT_NE(window, nullptr);
  window->display->get_char_size(&cw, &lh);
  const vesk_frame_placement first{window->home.x, window->home.y, 10 * cw, 4 * lh + lh / 2};
  vesk_frame_placement shown;
  window->controller->toggle_state();
  ASSERT_TRUE(shows_at(window, first, shown)) << placement_text(shown);

  // Moved and resized, as a window manager would, and closed.
  const vesk_frame_placement moved{300, 200, 200, 100};
  auto move_and_close = [&] {
    GdkWindow *native = gtk_widget_get_window(window->GetHandle());
    ASSERT_NE(native, nullptr);
    gdk_window_move(native, moved.x, moved.y);
    window->SetClientSize(moved.width, moved.height);
    EXPECT_TRUE(shows_at(window, moved, shown)) << placement_text(shown);
    window->controller->toggle_state();
    EXPECT_FALSE(window->IsShown());
    popup_window_geometry stored;
    WendleConfig::GetPopupWindowGeometry(&stored, name.c_str());
    EXPECT_EQ(placement_text({stored.x, stored.y, stored.width, stored.height}),
              placement_text(moved));
  };
  move_and_close();
  mw->popup_manager->reset_window_positions();
  window->controller->toggle_state();
  EXPECT_TRUE(shows_at(window, first, shown)) << placement_text(shown);

  move_and_close();
  window->controller->toggle_state();
  EXPECT_TRUE(shows_at(window, moved, shown)) << placement_text(shown);
  window->controller->toggle_state();
}

// Popups whose stored places no longer show on the display (it has become smaller since: a
// laptop taken from its dock) open as popups never placed do, each on a place of its own on the
// cascade from the top-left corner, rather than on top of one another.
TEST_F(main_window_popups, PlacesOffASmallerDisplayOpenEachOnAPlaceOfItsOwn) {
  int dw = 0, dh = 0;
  ASSERT_EQ(get_display_size(mw, &dw, &dh), 1);
  const struct {
    const char *name;
    int x, y;
  } stored[] = {{"right", dw + 100, 100}, {"further right", dw + 600, 100}, {"below", 300, dh + 200}};
  std::vector<vesk_frame_placement> places;
  for (const auto &s : stored) {
    popup_window_geometry saved;
    saved.set_name(s.name);
    saved.x = s.x;
    saved.y = s.y;
    saved.width = 300;
    saved.height = 150;
    WendleConfig::SetPopupWindowGeometry(saved);
    vesk_popup_window *window = create(s.name, 10, 4);
    ASSERT_NE(window, nullptr);
    window->controller->toggle_state();
    // Where it shows once it shows (no window manager moves it after).
    vesk_frame_placement shown;
    auto mapped = [&] { return window->get_placement(shown) && shown.width == 300; };
    for (test_deadline limit; !mapped() && !limit.passed();) pump_events();
    ASSERT_TRUE(mapped()) << s.name << " never showed";
    places.push_back(shown);
  }
  for (size_t i = 0; i < places.size(); i++) {
    const vesk_frame_placement &p = places[i];
    EXPECT_TRUE(p.x == p.y && p.x >= 48 && (p.x - 48) % 40 == 0) << placement_text(p);
    for (size_t j = 0; j < i; j++)
      EXPECT_FALSE(std::abs(p.x - places[j].x) < 40 && std::abs(p.y - places[j].y) < 40)
          << stored[i].name << " at " << placement_text(p) << " opens on " << stored[j].name
          << " at " << placement_text(places[j]);
  }
}

// The three parts of placing popups whose stored places no longer show, each with a case that
// fails without it: a popup opening off the display takes the cascade's first free place as it
// opens, not the place it was given when made; a popup that shows counts where it shows; and a
// popup that does not show yet counts where it opens, its place on the cascade rather than its
// stored place off the display.

// Stores a placement of 300 x 150 at (x, y) for the popup of that name.
void store_place(const char *name, int x, int y) {
  popup_window_geometry saved;
  saved.set_name(name);
  saved.x = x;
  saved.y = y;
  saved.width = 300;
  saved.height = 150;
  WendleConfig::SetPopupWindowGeometry(saved);
}

// Waits (bounded) until the window shows, the size of its stored place; where in shown.
bool shows(vesk_popup_window *window, vesk_frame_placement &shown) {
  auto mapped = [&] { return window->get_placement(shown) && shown.width == 300; };
  for (test_deadline limit; !mapped() && !limit.passed();) pump_events();
  return mapped();
}

bool near(const vesk_frame_placement &a, const vesk_frame_placement &b) {
  return std::abs(a.x - b.x) < 40 && std::abs(a.y - b.y) < 40;
}

// Made while their stored places showed, two popups were given the same place on the cascade;
// their stored places no longer show when they open (the display has become smaller since, which
// the test stands in for by storing places beyond it). Each takes a free place as it opens.
TEST_F(main_window_popups, OffTheDisplayAPopupTakesAFreePlaceAsItOpens) {
  int dw = 0, dh = 0;
  ASSERT_EQ(get_display_size(mw, &dw, &dh), 1);
  store_place("first", dw - 400, 100);
  store_place("second", dw - 400, 400);
  vesk_popup_window *first = create("first", 10, 4);
  vesk_popup_window *second = create("second", 10, 4);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->home, second->home) << "the test needs both given one place as they are made";
  store_place("first", dw + 100, 100);
  store_place("second", dw + 600, 100);
  vesk_frame_placement first_shown, second_shown;
  first->controller->toggle_state();
  ASSERT_TRUE(shows(first, first_shown)) << "first never showed";
  second->controller->toggle_state();
  ASSERT_TRUE(shows(second, second_shown)) << "second never showed";
  EXPECT_FALSE(near(first_shown, second_shown))
      << "both open on the place they were given as they were made: "
      << placement_text(first_shown) << " and " << placement_text(second_shown);
}

// A popup that shows counts where it shows: moved since it opened (by the player, or a window
// manager), it is not where its place on the cascade is, and a popup opening off the display
// takes neither place.
TEST_F(main_window_popups, OffTheDisplayAPopupAvoidsWhereAnotherShows) {
  int dw = 0, dh = 0;
  ASSERT_EQ(get_display_size(mw, &dw, &dh), 1);
  vesk_popup_window *moved = create("moved", 10, 4);
  ASSERT_NE(moved, nullptr);
  moved->controller->toggle_state();
  vesk_frame_placement moved_shown;
  ASSERT_TRUE(pump_until([&] { return moved->get_placement(moved_shown); })) << "never showed";
  // Moved onto the cascade's next place, as a window manager moves it.
  const vesk_frame_placement next{moved->home.x + 40, moved->home.y + 40, moved_shown.width,
                                  moved_shown.height};
  GdkWindow *native = gtk_widget_get_window(moved->GetHandle());
  ASSERT_NE(native, nullptr);
  gdk_window_move(native, next.x, next.y);
  ASSERT_TRUE(shows_at(moved, next, moved_shown)) << placement_text(moved_shown);
  store_place("off", dw + 100, 100);
  vesk_popup_window *off = create("off", 10, 4);
  ASSERT_NE(off, nullptr);
  off->controller->toggle_state();
  vesk_frame_placement off_shown;
  ASSERT_TRUE(shows(off, off_shown)) << "off never showed";
  EXPECT_FALSE(near(off_shown, moved_shown))
      << "opens at " << placement_text(off_shown) << " on the moved popup at "
      << placement_text(moved_shown);
}

// A popup that is not shown counts where it opens: with its stored place off the display, at its
// place on the cascade. Two such popups opened one right after the other (the first not shown by
// the X server yet when the second opens) take a place each.
TEST_F(main_window_popups, OffTheDisplayAPopupAvoidsWhereAnotherOpens) {
  int dw = 0, dh = 0;
  ASSERT_EQ(get_display_size(mw, &dw, &dh), 1);
  store_place("first", dw + 100, 100);
  store_place("second", dw + 600, 100);
  vesk_popup_window *first = create("first", 10, 4);
  vesk_popup_window *second = create("second", 10, 4);
  ASSERT_TRUE(first && second);
  first->controller->toggle_state();
  second->controller->toggle_state();
  vesk_frame_placement first_shown, second_shown;
  ASSERT_TRUE(shows(first, first_shown)) << "first never showed";
  ASSERT_TRUE(shows(second, second_shown)) << "second never showed";
  EXPECT_FALSE(near(first_shown, second_shown))
      << "both open at " << placement_text(first_shown) << " and " << placement_text(second_shown);
}

}  // namespace
