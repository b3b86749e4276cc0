// The primary selection as another program owns it: an owner that never answers, or that says
// which forms it offers and never gives the text, costs a paste about two seconds and is named
// as the reason; text offered only in forms not read here is named too. While a paste waits,
// the player's input waits with it, the process's own event handler stays the one that handles
// everything, and a second paste is refused with its reason.
#include "toolkit/clipboard.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_deadline.h"
#include "tests/toolkit/selection_owner_process.h"
#include "tests/toolkit/wx_test_environment.h"

namespace {

using selection_owner = selection_owner_process;

struct read_result {
  int ok;
  std::string text;
  std::string reason;
  double seconds;
};

read_result read_selection() {
  wxString text = "untouched";
  char reason[160] = "";
  const auto start = std::chrono::steady_clock::now();
  const int ok = get_clipboard_data(text, nullptr, reason, sizeof reason);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {ok, text.ToStdString(), reason, took.count()};
}

TEST(Clipboard, AnOwnerThatDoesNotAnswerCostsAPasteAboutTwoSeconds) {
  const std::vector<std::string> offers[] = {{}, {"UTF8_STRING", "STRING"}};
  for (const std::vector<std::string> &offered : offers) {
    const std::string name = offered.empty() ? "nothing answered" : offered.back();
    selection_owner owner(offered);
    ASSERT_TRUE(owner.owns) << name;
    const read_result r = read_selection();
    EXPECT_EQ(r.ok, 0) << name;
    EXPECT_EQ(r.reason, "the selection's owner did not answer") << name;
    EXPECT_EQ(r.text, "untouched") << name;
    // Each question alone would wait half a minute for GTK to give up.
    EXPECT_GE(r.seconds, 1.5) << name;
    EXPECT_LT(r.seconds, 6.0) << name;
  }
  // The questions left unanswered do not stand in the way of the next paste.
  set_clipboard_data("after the silent owners");
  const read_result r = read_selection();
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.text, "after the silent owners");
}

// An owner that is answering is no silent owner: a long text that comes piece by piece, over
// more than the two seconds, is read whole.
TEST(Clipboard, ALongTextThatComesSlowlyIsReadWhole) {
  std::string text;
  for (int i = 0; i < 12; i++) text += "piece " + std::to_string(i) + " of a long selection; ";
  selection_owner owner({"--slowly", text, "12"});
  ASSERT_TRUE(owner.owns);
  const read_result r = read_selection();
  EXPECT_EQ(r.ok, 1) << r.reason;
  EXPECT_EQ(r.text, text);
  EXPECT_GT(r.seconds, 2.0);
}

// An owner that keeps sending pieces is not read on for ever: past the longest read, the paste
// gives up and says why, and the player's keys are free again.
TEST(Clipboard, ATextThatKeepsComingPastTheLongestReadIsGivenUp) {
  std::string text;
  for (int i = 0; i < 40; i++) text += "piece " + std::to_string(i) + " of an endless selection; ";
  selection_owner owner({"--slowly", text, "40"});
  ASSERT_TRUE(owner.owns);
  set_clipboard_longest_read_for_tests(1.0);
  const read_result r = read_selection();
  set_clipboard_longest_read_for_tests(20.0);
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.reason, "the selection's owner did not send the whole text in time");
  EXPECT_EQ(r.text, "untouched");
  EXPECT_LT(r.seconds, 6.0);
}

// An event handler of the process's own, as the GUI library puts one in while it yields: it
// counts what reaches it and hands everything on to GTK.
struct counting_handler {
  int events = 0;
  int keys = 0;

  counting_handler() { gdk_event_handler_set(handle, this, nullptr); }
  ~counting_handler() { gdk_event_handler_set(gtk_own, nullptr, nullptr); }
  static void gtk_own(GdkEvent *event, gpointer) { gtk_main_do_event(event); }
  static void handle(GdkEvent *event, gpointer data) {
    auto *self = static_cast<counting_handler *>(data);
    self->events++;
    if (event->type == GDK_KEY_PRESS) self->keys++;
    gtk_main_do_event(event);
  }
};

// A key pressed a tenth of a second into the paste, as GDK queues it.
gboolean press_a_key(gpointer) {
  GdkEvent *key = gdk_event_new(GDK_KEY_PRESS);
  key->key.window = GDK_WINDOW(g_object_ref(gdk_get_default_root_window()));
  key->key.keyval = GDK_KEY_a;
  key->key.time = GDK_CURRENT_TIME;
  gdk_display_put_event(gdk_display_get_default(), key);
  gdk_event_free(key);
  return G_SOURCE_REMOVE;
}

TEST(Clipboard, APasteLeavesTheProcesssEventHandlerInPlaceAndHoldsTheKeysForIt) {
  const std::string text = "piece one, piece two, piece three; ";
  selection_owner owner({"--slowly", text, "3"});
  ASSERT_TRUE(owner.owns);
  counting_handler handler;
  g_timeout_add(100, press_a_key, nullptr);
  const read_result r = read_selection();
  EXPECT_EQ(r.ok, 1) << r.reason;
  EXPECT_EQ(r.text, text);
  // The owner's pieces came as events, and the handler in place handled them.
  EXPECT_GT(handler.events, 0) << "the events of the paste bypassed the process's handler";
  EXPECT_EQ(handler.keys, 0) << "a key pressed during the paste was handled before the text";
  // The key was held for after the paste, and goes to the same handler within a few passes of
  // the loop.
  for (test_deadline limit(10000); handler.keys == 0 && !limit.passed();)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(handler.keys, 1) << "the handler in place before the paste no longer gets the events";
}

// A paste asked for while one waits (by a timer, say) says so.
gboolean paste_again(gpointer reason) {
  wxString text;
  get_clipboard_data(text, nullptr, static_cast<char *>(reason), 160);
  return G_SOURCE_REMOVE;
}

TEST(Clipboard, ASecondPasteWhileOneWaitsSaysSo) {
  const std::string text = "one text, slowly; ";
  selection_owner owner({"--slowly", text, "3"});
  ASSERT_TRUE(owner.owns);
  char second[160] = "";
  g_timeout_add(100, paste_again, second);
  const read_result r = read_selection();
  EXPECT_STREQ(second, "a paste is already waiting");
  EXPECT_EQ(r.ok, 1) << r.reason;
  EXPECT_EQ(r.text, text);
}

TEST(Clipboard, TheReasonSaysWhetherTextIsOfferedInAnotherForm) {
  const struct {
    std::vector<std::string> offered;
    const char *reason;
  } rows[] = {
      {{"TEXT", "COMPOUND_TEXT"},
       "the selected text is offered only in a form the client does not read"},
      {{"COMPOUND_TEXT"}, "the selected text is offered only in a form the client does not read"},
      {{"TEXT"}, "the selected text is offered only in a form the client does not read"},
      {{"image/png"}, "no text is selected"},
  };
  for (const auto &row : rows) {
    selection_owner owner(row.offered);
    ASSERT_TRUE(owner.owns) << row.reason;
    const read_result r = read_selection();
    EXPECT_EQ(r.ok, 0) << row.offered.back();
    EXPECT_EQ(r.reason, row.reason) << row.offered.back();
    EXPECT_EQ(r.text, "untouched") << row.offered.back();
  }
}

}  // namespace
