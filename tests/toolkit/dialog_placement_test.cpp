// Dialogs lie wholly on the monitor of the window they belong to, also when that window hangs off
// the screen: a dialog centred over it is kept within the monitor before it shows, and one that
// maps partly off it anyway (a chooser placed by the platform) is moved onto it. The tests'
// display has no window manager: a window shows where it is asked to be, without a frame.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/dialog_placement.h"
#include "toolkit/display_size.h"

namespace {

// Where the window shows on the screen, asked of the X server once it has done all this process
// asked of it.
wxRect shown_at(GtkWidget *top) {
  GdkWindow *window = gtk_widget_get_window(top);
  if (!window) return wxRect();
  Display *x = GDK_WINDOW_XDISPLAY(window);
  XSync(x, False);
  XWindowAttributes a{};
  if (!XGetWindowAttributes(x, GDK_WINDOW_XID(window), &a)) return wxRect();
  return wxRect(a.x, a.y, a.width, a.height);
}

wxRect shown_at(wxWindow *top) { return shown_at(top->GetHandle()); }

bool mapped(wxWindow *top) {
  GdkWindow *window = gtk_widget_get_window(top->GetHandle());
  return window && gdk_window_is_viewable(window);
}

const wxRect kScreen(0, 0, 1280, 1024);

class DialogPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(900, 800), wxSize(600, 400));
    owner->Show();
    ASSERT_TRUE(pump_until([&] { return mapped(owner) && shown_at(owner).GetTopLeft() == wxPoint(900, 800); }));
  }
  void TearDown() override {
    owner->Destroy();
    pump_gui_events();
  }
  wxFrame *owner = nullptr;
};

TEST_F(DialogPlacement, CentredOverAWindowOffTheScreenItStaysOnTheMonitor) {
  auto *dialog = new wxDialog(owner, wxID_ANY, "centred", wxDefaultPosition, wxSize(300, 120));
  center_window_on_parent(owner, dialog);
  // The owner's centre is (1200, 1000): the dialog goes as near it as the monitor allows.
  EXPECT_EQ(dialog->GetPosition(), wxPoint(1280 - 300, 1024 - 120));
  ASSERT_TRUE(pump_until([&] { return mapped(dialog) && shown_at(dialog).GetSize() == wxSize(300, 120); }));
  EXPECT_TRUE(kScreen.Contains(shown_at(dialog))) << shown_at(dialog).x << "," << shown_at(dialog).y;
  dialog->Destroy();
}

// (A chooser of the platform's own, asked for a place partly off the monitor.)
TEST_F(DialogPlacement, ADialogThatMapsPartlyOffTheMonitorIsMovedOntoIt) {
  vesk_keep_dialogs_on_monitor();
  for (const wxPoint &asked : {wxPoint(1100, 950), wxPoint(-150, -40)}) {
    GtkWidget *dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(owner->GetHandle()));
    gtk_window_set_default_size(GTK_WINDOW(dialog), 300, 120);
    gtk_window_move(GTK_WINDOW(dialog), asked.x, asked.y);
    int maps = 0;
    g_signal_connect_swapped(dialog, "map-event", G_CALLBACK(+[](int *n) {
                               ++*n;
                               return FALSE;
                             }),
                             &maps);
    gtk_widget_show(dialog);
    // Moved as its map is told, before anything else sees the map.
    ASSERT_TRUE(pump_until([&] { return maps > 0; }));
    const wxRect at = shown_at(dialog);
    EXPECT_TRUE(kScreen.Contains(at))
        << "asked for " << asked.x << "," << asked.y << ", shows at " << at.x << "," << at.y;
    gtk_widget_destroy(dialog);
    pump_gui_events();
  }
  // A window that belongs to none is left where it asked to be.
  GtkWidget *alone = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(alone), 300, 120);
  gtk_window_move(GTK_WINDOW(alone), 1100, 950);
  gtk_widget_show(alone);
  EXPECT_TRUE(pump_until([&] { return shown_at(alone).GetTopLeft() == wxPoint(1100, 950); }));
  gtk_widget_destroy(alone);
}

}  // namespace
