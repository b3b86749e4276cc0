// Where typed keys go: an output-only frame refuses the keyboard, and the keys it is given all the
// same reach the home window. The tests' display has no window manager.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstring>

#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/keyboard_home.h"

namespace {

// A press or a release of the key with the keyval name, as GDK queues what comes from the X
// display, for the top-level window's GDK window.
void queue_key(wxWindow *top, const char *name, GdkEventType type) {
  static guint32 time = 1000;
  const guint keyval = gdk_keyval_from_name(name);
  GdkKeymapKey *keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval,
                                    &keys, &count);
  GdkEvent *event = gdk_event_new(type);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top->GetHandle())));
  event->key.keyval = keyval;
  event->key.time = ++time;
  event->key.hardware_keycode = count > 0 ? guint16(keys[0].keycode) : 0;
  const gunichar c = gdk_keyval_to_unicode(keyval);
  char utf8[8] = "";
  if (c >= 0x20) utf8[g_unichar_to_utf8(c, utf8)] = 0;
  event->key.string = g_strdup(utf8);
  event->key.length = gint(strlen(utf8));
  gdk_event_set_device(event, gdk_seat_get_keyboard(
                                  gdk_display_get_default_seat(gdk_display_get_default())));
  gdk_display_put_event(gdk_display_get_default(), event);
  gdk_event_free(event);
  g_free(keys);
}

void type_key(wxWindow *top, const char *name) {
  queue_key(top, name, GDK_KEY_PRESS);
  queue_key(top, name, GDK_KEY_RELEASE);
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

}  // namespace
