// The command line at a hidden prompt as GTK sees it: key presses and clicks delivered to its
// window as the display delivers them, and what the toolkit itself would do with them (its key
// bindings, its menu, its selection, its input method, its accessible) watched from outside.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>

#include <string>
#include <vector>

#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/clipboard.h"
#include "toolkit/keyboard/command_line_input.h"

namespace {

class entering_line : public vesk_command_line_input {
 public:
  explicit entering_line(wxWindow *parent)
      : vesk_command_line_input(parent, wxID_ANY, "cmd", 100) {}
  void handle_command_entered(const char *line) override { entered.push_back(line); }
  int handle_key(int keycode, int ctrl, int alt, int shift) override {
    keys.push_back(keycode);
    return 0;
  }
  // The client walks (or, at a prompt, refuses to) on each code that has a command.
  int handle_keypad_key(int code, int repeating) override {
    if (!code) return 0;
    walks.push_back(code);
    return 1;
  }
  std::vector<std::string> entered;
  std::vector<int> keys;
  std::vector<int> walks;
};

// Counts the emissions of every key-binding signal of the text view (select-all, copy, the
// movements, popup-menu, insert-emoji, ...; not the focus, which a click takes, nor the input
// method's preedit) and of the signal that fills its context menu, on the one view watched.
struct binding_watch {
  explicit binding_watch(GtkWidget *watched) : view(watched) {
    for (GType type : {GTK_TYPE_TEXT_VIEW, GTK_TYPE_WIDGET}) {
      guint count = 0;
      guint *ids = g_signal_list_ids(type, &count);
      for (guint i = 0; i < count; i++) {
        GSignalQuery query;
        g_signal_query(ids[i], &query);
        const std::string name = query.signal_name;
        if (((query.signal_flags & G_SIGNAL_ACTION) && name != "grab-focus" &&
             name != "preedit-changed") ||
            name == "populate-popup")
          hooks.push_back({ids[i], g_signal_add_emission_hook(ids[i], 0, emitted, this, nullptr)});
      }
      g_free(ids);
    }
  }
  ~binding_watch() {
    for (const auto &hook : hooks) g_signal_remove_emission_hook(hook.first, hook.second);
  }
  static gboolean emitted(GSignalInvocationHint *hint, guint, const GValue *values, void *data) {
    auto *self = static_cast<binding_watch *>(data);
    if (g_value_get_object(&values[0]) == self->view) {
      GSignalQuery query;
      g_signal_query(hint->signal_id, &query);
      self->signals.push_back(query.signal_name);
    }
    return TRUE;
  }
  GtkWidget *view;
  std::vector<std::pair<guint, gulong>> hooks;
  std::vector<std::string> signals;
};

struct HiddenTextGuard : ::testing::Test {
  void SetUp() override {
    top = new wxFrame(nullptr, wxID_ANY, "hidden line", wxPoint(700, 420), wxSize(500, 120));
    line = new entering_line(top);
    top->Show();
    ASSERT_TRUE(pump_until([&] { return line->IsShownOnScreen(); }));
    line->SetFocus();
    view = line->GetConnectWidget();
    ASSERT_TRUE(GTK_IS_TEXT_VIEW(view));
    buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    auto preedit = +[](GtkTextView *, char *text, void *data) {
      static_cast<HiddenTextGuard *>(data)->preedits.push_back(text);
    };
    g_signal_connect(view, "preedit-changed", G_CALLBACK(preedit), this);
  }
  void TearDown() override {
    g_signal_handlers_disconnect_by_data(view, this);
    top->Destroy();
    pump_gui_events();
  }
  // A key press and its release, with the modifiers, delivered to the frame's window as the
  // display delivers a key: GTK hands it on to the focused line.
  void key(guint keyval, guint modifiers = 0) {
    send(GDK_KEY_PRESS, keyval, modifiers);
    send(GDK_KEY_RELEASE, keyval, modifiers);
    pump_gui_events();
  }
  // Control+Shift+U as the player types it: the modifier keys pressed first and released last
  // (the input method's sequence goes on once they are up).
  void control_shift_u() {
    send(GDK_KEY_PRESS, GDK_KEY_Control_L, 0);
    send(GDK_KEY_PRESS, GDK_KEY_Shift_L, GDK_CONTROL_MASK);
    send(GDK_KEY_PRESS, GDK_KEY_U, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    send(GDK_KEY_RELEASE, GDK_KEY_U, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    send(GDK_KEY_RELEASE, GDK_KEY_Shift_L, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    send(GDK_KEY_RELEASE, GDK_KEY_Control_L, GDK_CONTROL_MASK);
    pump_gui_events();
  }
  void send(GdkEventType type, guint keyval, guint modifiers) {
    GdkDisplay *display = gtk_widget_get_display(view);
    GdkKeymapKey *entries = nullptr;
    gint count = 0;
    guint16 code = 0;
    guint8 group = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &entries,
                                          &count) && count > 0) {
      code = static_cast<guint16>(entries[0].keycode);
      group = static_cast<guint8>(entries[0].group);
    }
    g_free(entries);
    {
      GdkEvent *event = gdk_event_new(type);
      GdkWindow *window = gtk_widget_get_window(GTK_WIDGET(top->GetHandle()));
      event->key.window = GDK_WINDOW(g_object_ref(window));
      event->key.send_event = TRUE;
      event->key.time = GDK_CURRENT_TIME;
      event->key.state = modifiers;
      event->key.keyval = keyval;
      event->key.hardware_keycode = code;
      event->key.group = group;
      event->key.string = g_strdup("");
      gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
  }
  void type(const char *text) {
    for (const char *p = text; *p; p++) key(gdk_unicode_to_keyval(static_cast<guchar>(*p)));
  }
  // Presses of the mouse button at a point of the line's text, as many in a row as clicks (a
  // double or triple click), each with its release.
  void click(guint button, int clicks = 1) {
    GdkDisplay *display = gtk_widget_get_display(view);
    GdkWindow *text_window = gtk_text_view_get_window(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_TEXT);
    for (int i = 0; i < clicks; i++) {
      for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent *event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(text_window));
        event->button.send_event = TRUE;
        event->button.time = event_time + i;
        event->button.x = 10;
        event->button.y = 5;
        event->button.button = button;
        gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
        gtk_main_do_event(event);
        gdk_event_free(event);
      }
    }
    // The next click is no part of this one.
    event_time += 10000;
    pump_gui_events();
  }
  // The view builds its context menu once the clipboard has said what it offers: once an
  // answer asked for later has come, the menu has been built, when one was asked for.
  void settle_menu() {
    gtk_clipboard_wait_for_targets(gtk_widget_get_clipboard(view, GDK_SELECTION_CLIPBOARD), nullptr,
                                   nullptr);
    pump_gui_events();
  }
  bool has_selection() const { return gtk_text_buffer_get_has_selection(buffer); }
  bool owns_primary() const {
    return gtk_clipboard_get_owner(gtk_widget_get_clipboard(view, GDK_SELECTION_PRIMARY)) ==
           G_OBJECT(buffer);
  }
  AtkObject *accessible() const { return gtk_widget_get_accessible(view); }
  std::string accessible_text() const {
    char *text = atk_text_get_text(ATK_TEXT(accessible()), 0, -1);
    std::string result = text ? text : "";
    g_free(text);
    return result;
  }
  std::string held() const { return line->line_text().ToStdString(wxConvUTF8); }

  wxFrame *top = nullptr;
  entering_line *line = nullptr;
  GtkWidget *view = nullptr;
  GtkTextBuffer *buffer = nullptr;
  // The time of the next click's events, in milliseconds.
  guint32 event_time = 1000;
  // The preedit texts of the view's own input method, in order.
  std::vector<std::string> preedits;
};

std::string placeholders(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; i++) text += "\xe2\x97\x8f";
  return text;
}

// While hidden, not one of the view's own key bindings runs, whatever key the player presses
// (select-all by Control+A or Control+/, the selecting movements, the menu by Shift+F10 or the
// Menu key, the emoji chooser, overwrite, the toolkit's cut, copy and paste): the keys reach the
// client's bindings and go no further. Typing, editing and Enter still work: the secret goes out
// whole.
TEST_F(HiddenTextGuard, NoKeyReachesTheViewsOwnBindings) {
  line->hide_text();
  binding_watch watch(view);
  type("Zq7");
  struct chord {
    guint keyval, modifiers;
  };
  const chord chords[] = {
      {GDK_KEY_slash, GDK_CONTROL_MASK},     {GDK_KEY_a, GDK_CONTROL_MASK},
      {GDK_KEY_Home, GDK_SHIFT_MASK},        {GDK_KEY_Left, GDK_SHIFT_MASK},
      {GDK_KEY_End, GDK_SHIFT_MASK | GDK_CONTROL_MASK},
      {GDK_KEY_F10, GDK_SHIFT_MASK},         {GDK_KEY_Menu, 0},
      {GDK_KEY_period, GDK_CONTROL_MASK},    {GDK_KEY_semicolon, GDK_CONTROL_MASK},
      {GDK_KEY_Insert, 0},                   {GDK_KEY_Insert, GDK_CONTROL_MASK},
      {GDK_KEY_Delete, GDK_SHIFT_MASK},      {GDK_KEY_x, GDK_CONTROL_MASK},
      {GDK_KEY_backslash, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
  };
  line->keys.clear();
  for (const chord &c : chords) key(c.keyval, c.modifiers);
  EXPECT_EQ(line->keys.size(), std::size(chords));
  type("hunter2");
  EXPECT_EQ(watch.signals, std::vector<std::string>{});
  EXPECT_FALSE(has_selection());
  EXPECT_FALSE(owns_primary());
  EXPECT_EQ(held(), "Zq7hunter2");
  key(GDK_KEY_Return);
  ASSERT_EQ(line->entered, std::vector<std::string>{"Zq7hunter2"});
  // Shown again, the bindings are the view's as ever, but the emoji chooser never opens.
  line->show_text();
  key(GDK_KEY_period, GDK_CONTROL_MASK);
  type("lo");
  g_signal_emit_by_name(view, "insert-emoji");
  type("ok");
  EXPECT_EQ(line->GetValue(), "look");
  key(GDK_KEY_slash, GDK_CONTROL_MASK);
  EXPECT_TRUE(has_selection());
}

// The keys that edit the secret do it as a password field's do: with Control the word keys go to
// either end, so the cursor's place, which accessibility tools read, never tells the secret's
// words apart; nothing is ever selected.
TEST_F(HiddenTextGuard, EditingKeysEditTheSecret) {
  line->hide_text();
  type("pa$$w0rd-is_42");
  std::vector<int> stops;
  auto stop = [&](guint keyval) {
    key(keyval, GDK_CONTROL_MASK);
    stops.push_back(atk_text_get_caret_offset(ATK_TEXT(accessible())));
  };
  stop(GDK_KEY_Left);
  stop(GDK_KEY_Left);
  stop(GDK_KEY_Right);
  stop(GDK_KEY_KP_Left);
  EXPECT_EQ(stops, (std::vector<int>{0, 0, 14, 0}));
  key(GDK_KEY_End);
  key(GDK_KEY_Left);
  key(GDK_KEY_Left);
  key(GDK_KEY_BackSpace, GDK_CONTROL_MASK);
  EXPECT_EQ(held(), "42");
  type("X");
  key(GDK_KEY_Delete, GDK_CONTROL_MASK);
  EXPECT_EQ(held(), "X");
  key(GDK_KEY_Home);
  key(GDK_KEY_Delete);
  type("say hello");
  key(GDK_KEY_Left);
  key(GDK_KEY_Right);
  key(GDK_KEY_BackSpace);
  type("!");
  key(GDK_KEY_Left, GDK_SHIFT_MASK);
  key(GDK_KEY_Home, GDK_SHIFT_MASK);
  EXPECT_FALSE(has_selection());
  EXPECT_EQ(held(), "say hell!");
  EXPECT_EQ(line->GetValue().ToStdString(wxConvUTF8), placeholders(9));
}

// With keypad walking on, a keypad key that stands for a digit (Num Lock on, or Shift held)
// types that digit into the secret; only the keypad's movement keys go to the client, which
// sends no walking command into the prompt.
TEST_F(HiddenTextGuard, KeypadDigitsTypeIntoTheSecret) {
  line->set_keypad_walking(1);
  line->hide_text();
  type("pin");
  key(GDK_KEY_KP_1, GDK_MOD2_MASK);
  key(GDK_KEY_KP_2, GDK_MOD2_MASK);
  key(GDK_KEY_KP_End);
  key(GDK_KEY_KP_Down);
  key(GDK_KEY_KP_3, GDK_SHIFT_MASK);
  EXPECT_EQ(held(), "pin123");
  EXPECT_EQ(line->walks, (std::vector<int>{6, 7}));
  key(GDK_KEY_Return);
  EXPECT_EQ(line->entered, (std::vector<std::string>{"pin123"}));
}

// Shift+Insert, the native view's paste key, pastes at a prompt as it does in the shown line:
// the guard keeps the view's own binding for it from running, so the line pastes itself, into the
// secret at the cursor.
TEST_F(HiddenTextGuard, ShiftInsertPastesAtAPrompt) {
  for (int hidden : {1, 0}) {
    // Another test's program on the shared display may take the primary selection meanwhile:
    // the paste is tried again (three times at most).
    for (int attempt = 0; attempt < 3 && held() != "apastedb"; attempt++) {
      line->show_text();
      line->Clear();
      if (hidden) line->hide_text();
      type("ab");
      key(GDK_KEY_Left);
      set_clipboard_data("pasted");
      key(GDK_KEY_Insert, GDK_SHIFT_MASK);
    }
    EXPECT_EQ(held(), "apastedb") << (hidden ? "hidden" : "shown");
  }
  // A middle click elsewhere pastes nothing of this test's.
  set_clipboard_data("");
}

// Neither a click of any button (a triple click selects the line, the right button opens the
// menu) nor a selection made by the program takes the X primary selection or shows a selection.
// The middle click pastes the primary selection into the secret at the cursor, once, as the
// line's paste keys do: the line's own paste, never the view's besides.
TEST_F(HiddenTextGuard, NoClickSelectsOrOpensAnything) {
  line->hide_text();
  binding_watch watch(view);
  // The primary selection holds this test's own text, whatever an earlier test or another
  // program left there. Another test's program on the shared display may take it meanwhile: the
  // clicks are tried again on a new secret (three times at most).
  for (int attempt = 0; attempt < 3 && held() != "hunter2pasted"; attempt++) {
    if (attempt) {
      line->show_text();
      line->Clear();
      line->hide_text();
    }
    type("hunter2");
    set_clipboard_data("pasted");
    click(3);
    click(1, 3);
    click(2);
    settle_menu();
  }
  EXPECT_EQ(held(), "hunter2pasted");
  EXPECT_EQ(watch.signals, std::vector<std::string>{});
  EXPECT_FALSE(has_selection());
  // The menu asked for all the same (as the menu keys ask) does not open.
  gboolean shown = FALSE;
  g_signal_emit_by_name(view, "popup-menu", &shown);
  settle_menu();
  EXPECT_EQ(watch.signals, std::vector<std::string>{"popup-menu"});
  // A selection however made (the toolkit's select-all, or the program's) is undone before the
  // view can take the primary selection.
  g_signal_emit_by_name(view, "select-all", TRUE);
  line->SetSelection(0, 3);
  EXPECT_FALSE(has_selection());
  EXPECT_FALSE(owns_primary());
  EXPECT_EQ(held(), "hunter2pasted");
  // A middle click elsewhere pastes nothing of this test's.
  set_clipboard_data("");
}

// A context menu of the line left open when the prompt comes is closed.
TEST_F(HiddenTextGuard, AMenuOpenWhenThePromptComesCloses) {
  binding_watch watch(view);
  click(3);
  settle_menu();
  ASSERT_EQ(watch.signals, std::vector<std::string>{"populate-popup"});
  auto open_menu = [] {
    GtkWidget *menu = nullptr;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *i = toplevels; i; i = i->next)
      if (gtk_widget_get_visible(GTK_WIDGET(i->data)) &&
          GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(i->data))))
        menu = GTK_WIDGET(i->data);
    g_list_free(toplevels);
    return menu;
  };
  ASSERT_NE(open_menu(), nullptr);
  line->hide_text();
  pump_gui_events();
  EXPECT_EQ(open_menu(), nullptr);
}

// Accessibility tools find a password field that gives placeholders, never the secret, and its
// change events carry placeholders; once shown again the line is a text field as before.
TEST_F(HiddenTextGuard, AccessibilityToolsFindAPasswordField) {
  EXPECT_EQ(atk_object_get_role(accessible()), ATK_ROLE_TEXT);
  std::vector<std::string> inserted;
  g_signal_connect(accessible(), "text-insert",
                   G_CALLBACK(+[](AtkObject *object, int at, int length, char *text, void *data) {
                     static_cast<std::vector<std::string> *>(data)->push_back(text ? text : "");
                   }),
                   &inserted);
  line->hide_text();
  EXPECT_EQ(atk_object_get_role(accessible()), ATK_ROLE_PASSWORD_TEXT);
  type("Zq7");
  line->WriteText("hunter2");
  EXPECT_EQ(accessible_text(), placeholders(10));
  EXPECT_EQ(held(), "Zq7hunter2");
  for (const std::string &text : inserted)
    EXPECT_EQ(text, placeholders(g_utf8_strlen(text.c_str(), -1)));
  line->show_text();
  EXPECT_EQ(atk_object_get_role(accessible()), ATK_ROLE_TEXT);
  type("ok");
  EXPECT_EQ(accessible_text(), "ok");
  g_signal_handlers_disconnect_by_data(accessible(), &inserted);
}

// The copy and cut of accessibility tools (AT-SPI EditableText copyText and cutText) do nothing
// at a prompt: the clipboard keeps another program's text, and the secret stays whole. Shown,
// they copy and cut as ever.
TEST_F(HiddenTextGuard, AccessibleCopyAndCutDoNothingAtAPrompt) {
  GtkClipboard *clipboard = gtk_widget_get_clipboard(view, GDK_SELECTION_CLIPBOARD);
  auto clipboard_text = [&] {
    char *text = gtk_clipboard_wait_for_text(clipboard);
    std::string result = text ? text : "";
    g_free(text);
    return result;
  };
  AtkEditableText *editable = ATK_EDITABLE_TEXT(accessible());
  line->hide_text();
  type("hunter2");
  // Another test's program on the shared display may take the clipboard meanwhile: the copy is
  // tried again (three times at most) while the clipboard does not hold what was put there.
  for (int attempt = 0; attempt < 3; attempt++) {
    gtk_clipboard_set_text(clipboard, "theirs", -1);
    atk_editable_text_copy_text(editable, 0, 7);
    atk_editable_text_cut_text(editable, 0, 3);
    pump_gui_events();
    const std::string now = clipboard_text();
    EXPECT_NE(now, placeholders(7));
    EXPECT_NE(now, placeholders(3));
    if (now == "theirs") break;
  }
  EXPECT_EQ(held(), "hunter2");
  line->show_text();
  type("look");
  for (int attempt = 0; attempt < 3 && clipboard_text() != "lo"; attempt++) {
    line->ChangeValue("look");
    atk_editable_text_cut_text(editable, 0, 2);
    pump_gui_events();
  }
  EXPECT_EQ(clipboard_text(), "lo");
  EXPECT_EQ(line->GetValue(), "ok");
}

// The input method: a sequence begun in the shown line ends when the prompt comes; at the
// prompt the keys compose through an input method the view never draws; a sequence pending when
// the prompt ends is gone, and the next key types as it would have.
TEST_F(HiddenTextGuard, InputMethodSequencesStayOnTheirSideOfThePrompt) {
  key(GDK_KEY_dead_acute);
  ASSERT_FALSE(preedits.empty());
  EXPECT_NE(preedits.back(), "");
  line->hide_text();
  ASSERT_FALSE(preedits.empty());
  EXPECT_EQ(preedits.back(), "") << "the sequence begun before the prompt is still pending";
  preedits.clear();
  key(GDK_KEY_dead_acute);
  type("e");
  control_shift_u();
  type("41 ");
  key(GDK_KEY_dead_acute);
  EXPECT_EQ(preedits, std::vector<std::string>{}) << "the view drew a sequence at the prompt";
  EXPECT_EQ(held(), "\xc3\xa9" "A");
  line->show_text();
  type("e");
  EXPECT_EQ(line->GetValue(), "e");
  line->Clear();
  line->hide_text();
  control_shift_u();
  type("41");
  line->show_text();
  type(" x");
  EXPECT_EQ(line->GetValue(), " x");
}

// Enter finishes a sequence pending in the input method as a key that cannot compose does (a dead
// key commits its accent, Control+Shift+U the character typed so far) before the line is taken,
// hidden and shown alike; nothing pending is carried into the next line, which goes out whole.
TEST_F(HiddenTextGuard, EnterFinishesAPendingSequenceBeforeTheLineIsTaken) {
  for (int hidden : {1, 0}) {
    SCOPED_TRACE(hidden ? "hidden" : "shown");
    line->entered.clear();
    line->show_text();
    line->Clear();
    if (hidden) line->hide_text();
    type("pw");
    control_shift_u();
    type("41");
    key(GDK_KEY_Return);
    type("xyz");
    key(GDK_KEY_Return);
    type("pw");
    key(GDK_KEY_dead_acute);
    key(GDK_KEY_Return);
    type("xyz");
    key(GDK_KEY_Return);
    EXPECT_EQ(line->entered, (std::vector<std::string>{"pwA", "xyz", "pw'", "xyz"}));
  }
}

}  // namespace
