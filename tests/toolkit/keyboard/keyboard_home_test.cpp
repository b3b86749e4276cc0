// Where typed keys go: an output-only frame's keys and the keys of a window that has gone reach
// the home window, a key that answered something repeats nowhere, and without a window manager
// (the tests' display has none) a dialog takes the keyboard as it shows and gives it back to the
// home window as it goes. The window manager check reads the root window's announcement.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tests/toolkit/keyboard/queued_keys.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/keyboard/keyboard_home.h"
#include "toolkit/window_manager.h"

namespace {

void type_key(wxWindow *top, const char *name) {
  queue_key_event(top, name, GDK_KEY_PRESS);
  queue_key_event(top, name, GDK_KEY_RELEASE);
}

guint16 keycode_of(const char *name) {
  GdkKeymapKey *keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                    gdk_keyval_from_name(name), &keys, &count);
  const guint16 code = count > 0 ? guint16(keys[0].keycode) : 0;
  g_free(keys);
  return code;
}

Display *x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

Window x_window(wxWindow *top) { return GDK_WINDOW_XID(gtk_widget_get_window(top->GetHandle())); }

// Whether the X server's keyboard focus is in the top-level window (on it or a window of its).
bool holds_keyboard(wxWindow *top) {
  Window focus = None, root = 0, parent = 0, *children = nullptr;
  int revert = 0;
  unsigned count = 0;
  XGetInputFocus(x_display(), &focus, &revert);
  for (int depth = 0; focus && focus != PointerRoot && depth < 8; depth++) {
    if (focus == x_window(top)) return true;
    if (!XQueryTree(x_display(), focus, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    focus = parent;
  }
  return false;
}

// Every key press that reaches the window, by key code.
class key_recorder : public wxWindow {
 public:
  explicit key_recorder(wxWindow *parent) : wxWindow(parent, wxID_ANY) {
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent &event) { presses.push_back(event.GetKeyCode()); });
  }
  std::vector<int> presses;
};

class KeyboardHome : public ::testing::Test {
 protected:
  void SetUp() override {
    home = new wxFrame(nullptr, wxID_ANY, "home", wxPoint(20, 20), wxSize(300, 200));
    line = new wxTextCtrl(home, wxID_ANY);
    home->Show();
    line->SetFocus();
    vesk_keyboard_set_home(home);
    ASSERT_TRUE(pump_until([&] { return gdk_window_is_viewable(window_of(home)) != 0; }));
  }
  void TearDown() override {
    vesk_keyboard_set_home(nullptr);
    home->Destroy();
    pump_gui_events();
  }
  static GdkWindow *window_of(wxWindow *top) { return gtk_widget_get_window(top->GetHandle()); }

  wxFrame *home = nullptr;
  wxTextCtrl *line = nullptr;
};

TEST_F(KeyboardHome, AnOutputOnlyFrameRefusesTheKeyboardAndItsKeysGoHome) {
  wxFrame *output = new wxFrame(home, wxID_ANY, "output", wxPoint(350, 20), wxSize(200, 100));
  vesk_keyboard_output_only(output);
  output->Show();
  ASSERT_TRUE(pump_until([&] { return gdk_window_is_viewable(window_of(output)) != 0; }));
  EXPECT_FALSE(gtk_window_get_accept_focus(GTK_WINDOW(output->GetHandle())));
  EXPECT_FALSE(gtk_window_get_focus_on_map(GTK_WINDOW(output->GetHandle())));
  // Without a window manager nothing gives it the keyboard as it maps either.
  EXPECT_FALSE(holds_keyboard(output));
  for (const char *key : {"s", "a", "y"}) type_key(output, key);
  // Typed into the home window itself after them, it comes after them.
  type_key(home, "period");
  ASSERT_TRUE(pump_until([&] { return line->GetValue().EndsWith("."); }));
  EXPECT_EQ(line->GetValue(), "say.");
  output->Destroy();
}

TEST_F(KeyboardHome, KeysOfAWindowThatHasGoneGoHomeAndAShownOnesStayThere) {
  wxDialog *dialog = new wxDialog(home, wxID_ANY, "dialog");
  auto *recorder = new key_recorder(dialog);
  dialog->Show();
  recorder->SetFocus();
  ASSERT_TRUE(pump_until([&] { return gdk_window_is_viewable(window_of(dialog)) != 0; }));
  type_key(dialog, "d");
  ASSERT_TRUE(pump_until([&] { return !recorder->presses.empty(); }));
  EXPECT_EQ(line->GetValue(), "");
  // Hidden while keys were on their way to it: they go home.
  dialog->Hide();
  type_key(dialog, "o");
  type_key(dialog, "k");
  type_key(home, "period");
  ASSERT_TRUE(pump_until([&] { return line->GetValue().EndsWith("."); }));
  EXPECT_EQ(line->GetValue(), "ok.");
  EXPECT_EQ(recorder->presses, std::vector<int>{'D'});
  dialog->Destroy();
}

// Return on a dialog's button (the platform's own, as in its choosers) presses it and holds the
// keyboard until Return comes up: a key typed meanwhile completes the press, which answers the
// dialog, and goes on to the home window.
TEST_F(KeyboardHome, AKeyTypedWhileADialogsButtonIsPressedFromTheKeyboardGoesHome) {
  wxDialog *dialog = new wxDialog(home, wxID_ANY, "dialog");
  auto *button = new wxButton(dialog, wxID_ANY, "Answer");
  int clicks = 0;
  button->Bind(wxEVT_BUTTON, [&](wxCommandEvent &) {
    clicks++;
    dialog->Hide();
  });
  dialog->Show();
  button->SetFocus();
  ASSERT_TRUE(pump_until([&] { return gdk_window_is_viewable(window_of(dialog)) != 0; }));
  queue_key_event(dialog, "Return", GDK_KEY_PRESS);
  type_key(dialog, "x");
  queue_key_event(dialog, "Return", GDK_KEY_RELEASE);
  type_key(home, "period");
  ASSERT_TRUE(pump_until([&] { return line->GetValue().EndsWith("."); }));
  EXPECT_EQ(line->GetValue(), "x.");
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(gdk_window_is_viewable(window_of(dialog)));
  dialog->Destroy();
}

TEST_F(KeyboardHome, ASpentKeyRepeatsNowhereUntilItsReleaseOrAnotherKey) {
  auto *recorder = new key_recorder(home);
  recorder->SetFocus();
  pump_gui_events();
  wxKeyEvent answered(wxEVT_KEY_DOWN);
  answered.m_rawFlags = keycode_of("Return");
  // Held: its repeats and its release go nowhere; then it types again.
  vesk_keyboard_key_spent(answered);
  queue_key_event(home, "Return", GDK_KEY_PRESS);
  queue_key_event(home, "Return", GDK_KEY_PRESS);
  queue_key_event(home, "Return", GDK_KEY_RELEASE);
  type_key(home, "Return");
  ASSERT_TRUE(pump_until([&] { return !recorder->presses.empty(); }));
  pump_gui_events();
  EXPECT_EQ(recorder->presses, std::vector<int>{WXK_RETURN});
  // Another key ends it at once (a key repeats only while it is the last one pressed).
  recorder->presses.clear();
  vesk_keyboard_key_spent(answered);
  type_key(home, "x");
  type_key(home, "Return");
  ASSERT_TRUE(pump_until([&] { return recorder->presses.size() >= 2; }));
  EXPECT_EQ(recorder->presses, (std::vector<int>{'X', WXK_RETURN}));
}

TEST_F(KeyboardHome, WithoutAWindowManagerADialogTakesTheKeyboardAndGivesItBackHome) {
  ASSERT_EQ(vesk_window_manager_running(gdk_screen_get_default()), 0);
  XSetInputFocus(x_display(), x_window(home), RevertToParent, CurrentTime);
  ASSERT_TRUE(pump_until([&] { return holds_keyboard(home); }));
  // The keyboard moves with the map and the unmap, in the X server's order of requests: once the
  // dialog shows, or has gone, and the server has done all that was asked, it is there.
  wxDialog *dialog = new wxDialog(home, wxID_ANY, "dialog");
  for (int round = 0; round < 2; round++) {
    dialog->Show();
    ASSERT_TRUE(pump_until([&] { return gdk_window_is_viewable(window_of(dialog)) != 0; }));
    XSync(x_display(), False);
    EXPECT_TRUE(holds_keyboard(dialog)) << "round " << round;
    dialog->Hide();
    XSync(x_display(), False);
    EXPECT_TRUE(holds_keyboard(home)) << "round " << round;
  }
  // Handed home before it hides, as a dialog that was answered does.
  dialog->Show();
  ASSERT_TRUE(pump_until([&] { return gdk_window_is_viewable(window_of(dialog)) != 0; }));
  XSync(x_display(), False);
  ASSERT_TRUE(holds_keyboard(dialog));
  vesk_keyboard_hand_home(dialog);
  XSync(x_display(), False);
  EXPECT_TRUE(holds_keyboard(home));
  dialog->Destroy();
  pump_gui_events();
}

// The root window's announcement, as a window manager makes it and as one that ended leaves it.
TEST(WindowManagerCheck, ReadsTheRootWindowsAnnouncement) {
  Display *x = x_display();
  const Window root = DefaultRootWindow(x);
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  auto announce = [&](Window on, Window named) {
    XChangeProperty(x, on, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&named), 1);
    XSync(x, False);
  };
  GdkScreen *screen = gdk_screen_get_default();
  EXPECT_EQ(vesk_window_manager_running(screen), 0);
  const Window manager = XCreateSimpleWindow(x, root, 0, 0, 1, 1, 0, 0, 0);
  announce(root, manager);
  // Its own window does not name itself (yet): no manager.
  EXPECT_EQ(vesk_window_manager_running(screen), 0);
  announce(manager, manager);
  EXPECT_EQ(vesk_window_manager_running(screen), 1);
  // Ended: the window is gone, the root's property left behind.
  XDestroyWindow(x, manager);
  XSync(x, False);
  EXPECT_EQ(vesk_window_manager_running(screen), 0);
  XDeleteProperty(x, root, check);
  // A manager that announces nothing but manages the root window's children.
  Display *other = XOpenDisplay(DisplayString(x));
  ASSERT_NE(other, nullptr);
  XSelectInput(other, DefaultRootWindow(other), SubstructureRedirectMask);
  XSync(other, False);
  EXPECT_EQ(vesk_window_manager_running(screen), 1);
  XCloseDisplay(other);
  EXPECT_TRUE(pump_until([&] { return vesk_window_manager_running(screen) == 0; }));
}

}  // namespace
