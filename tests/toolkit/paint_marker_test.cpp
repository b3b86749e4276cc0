// The event a window sends itself after a paint from shared memory: the connection reads it
// and knows the server is past the paint, and when it came back, but it never reaches the event
// queue (the main loop would wake up for it), while every other client message still does.
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/frame.h>

#include <string>

#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/paint_marker.h"

namespace {

TEST(PaintMarker, IsReadAndTimedButNeverQueuedWhileOtherClientMessagesAre) {
  auto *frame = new wxFrame(nullptr, wxID_ANY, "paint marker", wxPoint(40, 40), wxSize(200, 100));
  frame->Show();
  ASSERT_TRUE(pump_until([&] { return frame->IsShownOnScreen(); }));
  GdkWindow *top = gtk_widget_get_window(frame->GetHandle());
  ASSERT_NE(top, nullptr);
  Display *display = GDK_WINDOW_XDISPLAY(top);
  const Window xid = gdk_x11_window_get_xid(top);
  // The types of the client messages queued for the frame, by name.
  auto queued_client_messages = [&] {
    XSync(display, False);  // the server is past everything sent, and the connection read it
    std::string names;
    XEvent event;
    while (XCheckTypedWindowEvent(display, xid, ClientMessage, &event)) {
      char *name = XGetAtomName(display, event.xclient.message_type);
      names += std::string(names.empty() ? "" : " ") + (name ? name : "(no name)");
      if (name) XFree(name);
    }
    return names;
  };
  EXPECT_EQ(queued_client_messages(), "");
  ASSERT_TRUE(vesk_paint_marker_ready(display));
  unsigned long numbers[3];
  for (unsigned long &n : numbers) n = vesk_send_paint_marker(display, xid);
  EXPECT_EQ(numbers[1], numbers[0] + 1);
  EXPECT_EQ(numbers[2], vesk_paint_marker_last());
  EXPECT_EQ(queued_client_messages(), "");
  // Each came back, and the time it took is known; one never sent has none.
  for (unsigned long n : numbers) EXPECT_GE(vesk_paint_marker_answer_us(n), 0) << n;
  EXPECT_EQ(vesk_paint_marker_answer_us(numbers[2] + 1), -1);
  EXPECT_EQ(vesk_paint_marker_answer_us(0), -1);

  XClientMessageEvent other{};
  other.type = ClientMessage;
  other.window = xid;
  other.message_type = XInternAtom(display, "_SOME_OTHER_MESSAGE", False);
  other.format = 32;
  other.data.l[0] = 7;
  XSendEvent(display, xid, False, NoEventMask, reinterpret_cast<XEvent *>(&other));
  vesk_send_paint_marker(display, xid);
  XSendEvent(display, xid, False, NoEventMask, reinterpret_cast<XEvent *>(&other));
  EXPECT_EQ(queued_client_messages(), "_SOME_OTHER_MESSAGE _SOME_OTHER_MESSAGE");
  frame->Destroy();
  pump_gui_events();
}

}  // namespace
