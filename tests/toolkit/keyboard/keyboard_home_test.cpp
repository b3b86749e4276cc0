// Where typed keys go, as GTK delivers them: an output-only frame's keys and the keys of a window
// that has gone reach the home window; a dialog's button pressed from the keyboard acts as the key
// goes down; a held key repeats nowhere once its window has gone or its work is done; a dialog
// that decides its answer keeps the keys typed after the answering key until it has, and GTK's
// file chooser answered by Return right after the name takes the name as typed, and right after
// it made a folder saves into that folder; and without a window manager (the tests' display has
// none) a dialog takes the keyboard as it shows and gives it back to the home window as it goes.
// The window manager check reads the root window's announcement.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tests/support/environment_holder.h"
#include "tests/toolkit/keyboard/queued_keys.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/keyboard/key_record.h"
#include "toolkit/keyboard/keyboard_home.h"
#include "toolkit/keyboard/window_close_path.h"
#include "toolkit/window_manager.h"

namespace {

void type_key(wxWindow *top, const char *name) {
  queue_key_event(top, name, GDK_KEY_PRESS);
  queue_key_event(top, name, GDK_KEY_RELEASE);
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

// Lets GTK handle what is queued, the key events first.
void pump_queued() {
  GdkDisplay *display = gdk_display_get_default();
  pump_until([&] { return !gdk_display_peek_event(display); });
  pump_gui_events();
}

// A key event as the X server sends it to the window (a press or a release), to the program that
// made the window, as it would send one typed while the window holds the keyboard.
void send_key_event(Window to, const char *key, int type) {
  XEvent event{};
  event.xkey.type = type;
  event.xkey.display = x_display();
  event.xkey.window = to;
  event.xkey.root = DefaultRootWindow(x_display());
  event.xkey.time = CurrentTime;
  event.xkey.same_screen = True;
  event.xkey.keycode = keycode_of(key);
  XSendEvent(x_display(), to, False, 0, &event);
}

// A window of the toolkit's own (as a chooser's question is) that has answered is closed through
// the window path while a key the X server sent it is still on its way: the key goes through the
// router, to where the keyboard goes after the window (here the home window), before the window
// is destroyed. (Destroyed at once, GDK would drop the key unseen: it no longer knows the window.)
TEST_F(KeyboardHome, AWindowClosedWithAKeyOnItsWayHandsTheKeyToTheRouter) {
  GtkWidget *question = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_transient_for(GTK_WINDOW(question), GTK_WINDOW(home->GetHandle()));
  bool destroyed = false;
  g_signal_connect_swapped(question, "destroy", G_CALLBACK(+[](bool *flag) { *flag = true; }),
                           &destroyed);
  gtk_widget_show(question);
  ASSERT_TRUE(pump_until([&] {
    GdkWindow *window = gtk_widget_get_window(question);
    return window && gdk_window_is_viewable(window);
  }));
  pump_queued();
  const Window xid = GDK_WINDOW_XID(gtk_widget_get_window(question));
  send_key_event(xid, "x", KeyPress);
  send_key_event(xid, "x", KeyRelease);
  XFlush(x_display());
  vesk_keyboard_close_window(question);
  EXPECT_FALSE(destroyed);
  ASSERT_TRUE(pump_until([&] { return destroyed; }));
  pump_queued();
  EXPECT_EQ(line->GetValue(), "x");
}

// Return on a dialog's button presses it as the key goes down (the platform's own would act only
// when a key comes up, or a quarter of a second later, holding the keyboard meanwhile): the dialog
// is answered before any other key comes, and the key typed next goes on to the home window.
TEST_F(KeyboardHome, ADialogsButtonPressedFromTheKeyboardActsAsTheKeyGoesDown) {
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
  pump_queued();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(gdk_window_is_viewable(window_of(dialog)));
  type_key(dialog, "x");
  queue_key_event(dialog, "Return", GDK_KEY_RELEASE);
  type_key(home, "period");
  ASSERT_TRUE(pump_until([&] { return line->GetValue().EndsWith("."); }));
  EXPECT_EQ(line->GetValue(), "x.");
  EXPECT_EQ(clicks, 1);
  dialog->Destroy();
}

// Escape held in a dialog hides it as it goes down; its repeats and its release belong to the
// dialog, and once that has gone they go nowhere, wherever the X server sends them: the home
// window's line keeps what it holds. Pressed again there, Escape reaches it.
TEST_F(KeyboardHome, AHeldKeyRepeatsNowhereOnceItsWindowHasGone) {
  keys_down_at_the_server held{"Escape"};
  line->ChangeValue("say partial");
  line->SetInsertionPointEnd();
  std::vector<int> home_keys;
  line->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent &event) {
    home_keys.push_back(event.GetKeyCode());
    event.Skip();
  });
  wxDialog *dialog = new vesk_keyboard_returning<wxDialog>(home, wxID_ANY, "dialog");
  auto *recorder = new key_recorder(dialog);
  recorder->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent &event) {
    recorder->presses.push_back(event.GetKeyCode());
    if (event.GetKeyCode() == WXK_ESCAPE) dialog->Hide();
  });
  dialog->Show();
  recorder->SetFocus();
  ASSERT_TRUE(pump_until([&] { return gdk_window_is_viewable(window_of(dialog)) != 0; }));
  queue_key_event(dialog, "Escape", GDK_KEY_PRESS);
  for (int i = 0; i < 3; i++) queue_key_event(dialog, "Escape", GDK_KEY_PRESS);
  for (int i = 0; i < 3; i++) queue_key_event(home, "Escape", GDK_KEY_PRESS);
  queue_key_event(home, "Escape", GDK_KEY_RELEASE);
  pump_queued();
  EXPECT_EQ(recorder->presses, std::vector<int>{WXK_ESCAPE});
  EXPECT_EQ(home_keys, std::vector<int>());
  EXPECT_EQ(line->GetValue(), "say partial");
  type_key(home, "Escape");
  ASSERT_TRUE(pump_until([&] { return !home_keys.empty(); }));
  EXPECT_EQ(home_keys, std::vector<int>{WXK_ESCAPE});
  dialog->Destroy();
}

// A key pressed in a dialog whose release went where the program did not see it (to another
// program, while the keyboard was there) is still down in the record; once another key has gone
// down after it, the X server repeats it no more, so its next press is pressed anew and reaches
// the window that holds the keyboard, even though the dialog it first went to is gone. (Before:
// taken as a repeat of the press in the dialog, it went nowhere, and the first letter of the line
// typed after Save Logfile was lost: the X server, asked which keys are down as the keyboard came
// back home, answered after the key had gone down again.)
TEST_F(KeyboardHome, AKeyPressedAgainAfterAnotherKeyIsPressedAnewThoughItsReleaseWasNotSeen) {
  // As the keyboard comes back home, the X server has the key down already: pressed anew.
  keys_down_at_the_server held{"s"};
  wxDialog *dialog = new wxDialog(home, wxID_ANY, "dialog");
  auto *recorder = new key_recorder(dialog);
  dialog->Show();
  recorder->SetFocus();
  ASSERT_TRUE(pump_until([&] { return gdk_window_is_viewable(window_of(dialog)) != 0; }));
  queue_key_event(dialog, "s", GDK_KEY_PRESS);
  ASSERT_TRUE(pump_until([&] { return !recorder->presses.empty(); }));
  dialog->Destroy();
  pump_gui_events();
  type_key(home, "x");
  type_key(home, "s");
  type_key(home, "period");
  ASSERT_TRUE(pump_until([&] { return line->GetValue().EndsWith("."); }));
  EXPECT_EQ(line->GetValue(), "xs.");
  // The same key held in the home window repeats there as before.
  queue_key_event(home, "y", GDK_KEY_PRESS);
  queue_key_event(home, "y", GDK_KEY_PRESS);
  queue_key_event(home, "y", GDK_KEY_RELEASE);
  type_key(home, "period");
  ASSERT_TRUE(pump_until([&] { return line->GetValue().EndsWith("yy."); }));
  EXPECT_EQ(line->GetValue(), "xs.yy.");
}

// A key whose work is done (the Enter of a secret, told by the window that took it) repeats
// nowhere while it is held, and types again once released and pressed anew.
TEST_F(KeyboardHome, ASpentKeyRepeatsNowhereUntilItsRelease) {
  auto *recorder = new key_recorder(home);
  recorder->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent &event) {
    recorder->presses.push_back(event.GetKeyCode());
    vesk_keyboard_key_spent(event);
  });
  recorder->SetFocus();
  pump_gui_events();
  queue_key_event(home, "Return", GDK_KEY_PRESS);
  queue_key_event(home, "Return", GDK_KEY_PRESS);
  queue_key_event(home, "Return", GDK_KEY_PRESS);
  queue_key_event(home, "Return", GDK_KEY_RELEASE);
  type_key(home, "Return");
  pump_queued();
  EXPECT_EQ(recorder->presses, (std::vector<int>{WXK_RETURN, WXK_RETURN}));
}

// A dialog as GTK's file chooser is: asked for its answer (Return in its entry activates its
// default button), it looks at the file named first, with the busy cursor on its window, and
// gives its answer only then, or not at all (a folder was named: it went there).
struct deciding_dialog {
  GtkWidget *dialog = gtk_dialog_new();
  GtkWidget *entry = gtk_entry_new();
  bool deferred = false;
  // How many times it looks at the file before it answers.
  int looks = 1;
  int answers = 0;

  explicit deciding_dialog(wxWindow *owner) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(owner->GetHandle()));
    gtk_window_set_title(GTK_WINDOW(dialog), "deciding");
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), entry);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Save", GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog *d, gint, deciding_dialog *self) {
                       if (self->looks > 0) {
                         self->looks--;
                         self->deferred = true;
                         g_signal_stop_emission_by_name(d, "response");
                         busy(d, true);
                         return;
                       }
                       self->answers++;
                       gtk_widget_hide(GTK_WIDGET(d));
                     }),
                     this);
    gtk_widget_show_all(dialog);
    gtk_widget_grab_focus(entry);
  }
  ~deciding_dialog() { gtk_widget_destroy(dialog); }
  static void busy(GtkDialog *d, bool on) {
    GdkWindow *window = gtk_widget_get_window(GTK_WIDGET(d));
    GdkCursor *cursor = on ? gdk_cursor_new_from_name(gdk_window_get_display(window), "progress")
                           : nullptr;
    gdk_window_set_cursor(window, cursor);
    if (cursor) g_object_unref(cursor);
  }
  // Its look at the file is over: it answers, or goes on without answering.
  void decided(bool answer) {
    busy(GTK_DIALOG(dialog), false);
    if (answer) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  }
  std::string text() const { return gtk_entry_get_text(GTK_ENTRY(entry)); }
};

void queue_to(GtkWidget *top, const char *key, GdkEventType type) {
  queue_key_event(gtk_widget_get_window(top), key, type);
}

void type_to(GtkWidget *top, const char *key) {
  queue_to(top, key, GDK_KEY_PRESS);
  queue_to(top, key, GDK_KEY_RELEASE);
}

// The keys typed right after the answering key, while the dialog decides, never reach it: its
// answer is what stood when that key went down. They go on to the home window once it has
// answered, or to it once it has gone on without answering.
TEST_F(KeyboardHome, ADialogDecidingItsAnswerKeepsTheKeysTypedAfterTheAnsweringKey) {
  for (bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "not answered");
    line->ChangeValue("");
    deciding_dialog d(home);
    ASSERT_TRUE(
        pump_until([&] { return gdk_window_is_viewable(gtk_widget_get_window(d.dialog)); }));
    gtk_entry_set_text(GTK_ENTRY(d.entry), "name.txt");
    gtk_editable_set_position(GTK_EDITABLE(d.entry), -1);
    queue_to(d.dialog, "Return", GDK_KEY_PRESS);
    for (const char *key : {"s", "a", "y"}) type_to(d.dialog, key);
    queue_to(d.dialog, "Return", GDK_KEY_RELEASE);
    pump_queued();
    EXPECT_TRUE(d.deferred);
    EXPECT_EQ(d.text(), "name.txt");
    EXPECT_EQ(line->GetValue(), "");
    d.decided(answered);
    // Not answered, it takes the keys once it is seen to be no longer busy.
    ASSERT_TRUE(pump_until([&] { return answered || d.text() == "name.txtsay"; }));
    type_key(home, "period");
    ASSERT_TRUE(pump_until([&] { return line->GetValue().EndsWith("."); }));
    EXPECT_EQ(d.answers, answered ? 1 : 0);
    EXPECT_EQ(line->GetValue(), answered ? "say." : ".");
    EXPECT_EQ(d.text(), answered ? "name.txt" : "name.txtsay");
  }
}

// GTK's file chooser saving into folder, Save its default, as the GUI library's file dialog makes it.
GtkWidget *saving_chooser(GtkWindow *parent, const gchar *folder) {
  GtkWidget *chooser = gtk_file_chooser_dialog_new("Save", parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                   "_Cancel", GTK_RESPONSE_CANCEL, "_Save",
                                                   GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
  return chooser;
}

// The answers a chooser gave: how many, the last one and the file it named.
struct chooser_answers {
  int answers = 0;
  int response = 0;
  std::string name;
};

// saving_chooser, its answers recorded in *seen (a chooser that answers hides, as the client's
// do), shown.
GtkWidget *shown_saving_chooser(GtkWindow *parent, const gchar *folder, chooser_answers *seen) {
  GtkWidget *chooser = saving_chooser(parent, folder);
  g_signal_connect(chooser, "response",
                   G_CALLBACK(+[](GtkDialog *d, gint response, chooser_answers *answer) {
                     answer->answers++;
                     answer->response = response;
                     if (gchar *name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                       answer->name = name;
                       g_free(name);
                     }
                     gtk_widget_hide(GTK_WIDGET(d));
                   }),
                   seen);
  gtk_widget_show(chooser);
  return chooser;
}

// The chooser is on screen and holds the keyboard, its name field focused.
bool chooser_takes_keys(GtkWidget *chooser) {
  GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(chooser));
  return gdk_window_is_viewable(gtk_widget_get_window(chooser)) &&
         gtk_window_has_toplevel_focus(GTK_WINDOW(chooser)) && focus && GTK_IS_ENTRY(focus);
}

// GTK's file chooser, saving, takes in the name typed into its entry only some 150 ms after the
// last key, its Save button greyed out until then. Return pressed right after the name answers
// with the name as typed, and the keys typed after Return go home once it has answered.
TEST_F(KeyboardHome, AFileChooserAnsweredByReturnRightAfterTheNameTakesTheNameAsTyped) {
  // (Without a session bus the chooser's own settings stay in memory.)
  environment_holder settings("GSETTINGS_BACKEND", "memory");
  gchar *folder = g_dir_make_tmp("chooser-XXXXXX", nullptr);
  ASSERT_NE(folder, nullptr);
  chooser_answers seen;
  GtkWidget *chooser = shown_saving_chooser(GTK_WINDOW(home->GetHandle()), folder, &seen);
  // As the chooser stands once it has taken in that no name is typed: Save greyed out.
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), "");
  GtkWidget *save = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(
      pump_until([&] { return chooser_takes_keys(chooser) && !gtk_widget_is_sensitive(save); }));
  for (const char *key : {"n", "a", "m", "e"}) type_to(chooser, key);
  queue_to(chooser, "Return", GDK_KEY_PRESS);
  for (const char *key : {"s", "a", "y"}) type_to(chooser, key);
  queue_to(chooser, "Return", GDK_KEY_RELEASE);
  EXPECT_TRUE(pump_until([&] { return seen.answers > 0; }));
  EXPECT_EQ(seen.answers, 1);
  EXPECT_EQ(seen.response, GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(seen.name, std::string(folder) + "/name");
  type_key(home, "period");
  ASSERT_TRUE(pump_until([&] { return line->GetValue().EndsWith("."); }));
  EXPECT_EQ(line->GetValue(), "say.");
  gtk_widget_destroy(chooser);
  pump_gui_events();
  g_rmdir(folder);
  g_free(folder);
}

// The same while the chooser's name field shows the names of the folder that begin as typed: their
// list holds the keyboard, and hands Return on to the field.
TEST_F(KeyboardHome, AFileChooserAnsweredByReturnFromItsListOfNamesTakesTheNameAsTyped) {
  environment_holder settings("GSETTINGS_BACKEND", "memory");
  gchar *folder = g_dir_make_tmp("chooser-XXXXXX", nullptr);
  ASSERT_NE(folder, nullptr);
  const std::string names[] = {std::string(folder) + "/log1", std::string(folder) + "/log2"};
  for (const std::string &name : names)
    ASSERT_TRUE(g_file_set_contents(name.c_str(), "", 0, nullptr));
  chooser_answers seen;
  GtkWidget *chooser = shown_saving_chooser(GTK_WINDOW(home->GetHandle()), folder, &seen);
  ASSERT_TRUE(pump_until([&] { return chooser_takes_keys(chooser); }));
  auto list_shown = [&] {
    GList *tops = gtk_window_list_toplevels();
    bool shown = false;
    for (GList *t = tops; t; t = t->next) {
      GtkWindow *w = GTK_WINDOW(t->data);
      shown |= gtk_window_get_window_type(w) == GTK_WINDOW_POPUP &&
               gtk_window_get_transient_for(w) == GTK_WINDOW(chooser) &&
               gtk_widget_get_mapped(GTK_WIDGET(w));
    }
    g_list_free(tops);
    return shown;
  };
  for (const char *key : {"l", "o", "g"}) type_to(chooser, key);
  ASSERT_TRUE(pump_until(list_shown));
  // As the chooser stands until it takes in the name, some 150 ms after the last key.
  GtkWidget *save = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  gtk_widget_set_sensitive(save, FALSE);
  type_to(chooser, "3");
  queue_to(chooser, "Return", GDK_KEY_PRESS);
  queue_to(chooser, "Return", GDK_KEY_RELEASE);
  EXPECT_TRUE(pump_until([&] { return seen.answers > 0; }));
  EXPECT_EQ(seen.response, GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(seen.name, std::string(folder) + "/log3");
  gtk_widget_destroy(chooser);
  pump_gui_events();
  for (const std::string &name : names) g_unlink(name.c_str());
  g_rmdir(folder);
  g_free(folder);
}

// The first widget within (its own internal children too) that is a GtkMenuButton with a popover.
GtkWidget *popover_button_in(GtkWidget *within) {
  if (GTK_IS_MENU_BUTTON(within) && gtk_menu_button_get_popover(GTK_MENU_BUTTON(within)))
    return within;
  if (!GTK_IS_CONTAINER(within)) return nullptr;
  struct search {
    GtkWidget *found = nullptr;
  } s;
  gtk_container_forall(GTK_CONTAINER(within),
                       +[](GtkWidget *child, gpointer data) {
                         auto *found = static_cast<search *>(data);
                         if (!found->found) found->found = popover_button_in(child);
                       },
                       &s);
  return s.found;
}

// GTK's saving file chooser makes a folder with Create Folder's popover: the folder's name typed,
// Return presses Create, and the popover fades out while the chooser goes into the new folder,
// showing the busy cursor until it has. Until the popover has hidden, Create stays the chooser's
// default, so a Return typed meanwhile did nothing (and one typed before the chooser was in the
// folder would have saved in the folder before); and Create is greyed out until the popover has
// looked whether a file has the name typed, so a Return typed right after the name did nothing
// either, and the file's name went into the folder's. Typed at once, the folder's name and Return,
// the file's name and Return: the folder is made, the file's name saved into it, and the keys
// after that go home.
TEST_F(KeyboardHome, AFileChoosersKeysTypedRightAfterItMadeAFolderSaveIntoThatFolder) {
  environment_holder settings("GSETTINGS_BACKEND", "memory");
  for (bool at_once : {false, true}) {
    SCOPED_TRACE(at_once ? "Return right after the folder's name"
                         : "Return once Create has looked at the folder's name");
    line->ChangeValue("");
    gchar *folder = g_dir_make_tmp("chooser-XXXXXX", nullptr);
    ASSERT_NE(folder, nullptr);
    const std::string made = std::string(folder) + "/made";
    chooser_answers seen;
    GtkWidget *chooser = shown_saving_chooser(GTK_WINDOW(home->GetHandle()), folder, &seen);
    GtkWindow *window = GTK_WINDOW(chooser);
    ASSERT_TRUE(pump_until([&] { return chooser_takes_keys(chooser); }));
    GtkWidget *create_folder = popover_button_in(chooser);
    ASSERT_NE(create_folder, nullptr);
    GtkWidget *popover = GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(create_folder)));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(create_folder), TRUE);
    ASSERT_TRUE(pump_until([&] {
      GtkWidget *focus = gtk_window_get_focus(window);
      return gtk_widget_get_mapped(popover) && focus && GTK_IS_ENTRY(focus) &&
             gtk_widget_is_ancestor(focus, popover);
    }));
    for (const char *key : {"m", "a", "d", "e"}) type_to(chooser, key);
    GtkWidget *create = gtk_window_get_default_widget(window);
    ASSERT_TRUE(pump_until([&] {
      create = gtk_window_get_default_widget(window);
      return create && gtk_widget_is_ancestor(create, popover) && gtk_widget_is_sensitive(create);
    }));
    // As the popover stands right after the name's last key: Create greyed out while it looks
    // again (the look comes back only after the keys already queued).
    if (at_once) g_signal_emit_by_name(gtk_window_get_focus(window), "changed");
    EXPECT_EQ(gtk_widget_is_sensitive(create), !at_once);
    type_to(chooser, "Return");
    for (const char *key : {"n", "a", "m", "e"}) type_to(chooser, key);
    queue_to(chooser, "Return", GDK_KEY_PRESS);
    for (const char *key : {"s", "a", "y"}) type_to(chooser, key);
    queue_to(chooser, "Return", GDK_KEY_RELEASE);
    EXPECT_TRUE(pump_until([&] { return seen.answers > 0; }));
    EXPECT_TRUE(g_file_test(made.c_str(), G_FILE_TEST_IS_DIR));
    EXPECT_EQ(seen.answers, 1);
    EXPECT_EQ(seen.response, GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(seen.name, made + "/name");
    type_key(home, "period");
    EXPECT_TRUE(pump_until([&] { return line->GetValue().EndsWith("."); }));
    EXPECT_EQ(line->GetValue(), "say.");
    gtk_widget_destroy(chooser);
    pump_gui_events();
    g_rmdir(made.c_str());
    g_rmdir(folder);
    g_free(folder);
  }
}

// Keys kept while the dialog decided are sent on once it has gone on without answering; a Return
// among them asks it again, and the keys kept after that Return wait for its answer as well.
TEST_F(KeyboardHome, AKeptReturnThatAsksTheDialogAgainKeepsTheKeysAfterIt) {
  line->ChangeValue("");
  deciding_dialog d(home);
  d.looks = 2;
  ASSERT_TRUE(pump_until([&] { return gdk_window_is_viewable(gtk_widget_get_window(d.dialog)); }));
  gtk_entry_set_text(GTK_ENTRY(d.entry), "name.txt");
  gtk_editable_set_position(GTK_EDITABLE(d.entry), -1);
  type_to(d.dialog, "Return");
  type_to(d.dialog, "Return");
  for (const char *key : {"s", "a", "y"}) type_to(d.dialog, key);
  pump_queued();
  EXPECT_EQ(d.looks, 1);
  // It goes on without answering (as the chooser does when the player keeps a file it asked
  // about): the second Return asks it again.
  d.decided(false);
  ASSERT_TRUE(pump_until([&] { return d.looks == 0; }));
  pump_queued();
  EXPECT_EQ(d.text(), "name.txt");
  d.decided(true);
  type_key(home, "period");
  ASSERT_TRUE(pump_until([&] { return line->GetValue().EndsWith("."); }));
  EXPECT_EQ(d.answers, 1);
  EXPECT_EQ(line->GetValue(), "say.");
  EXPECT_EQ(d.text(), "name.txt");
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
  // Handed home before it hides, as a dialog that was answered does (once it has heard that it
  // holds the keyboard, as one answered from the keyboard has).
  dialog->Show();
  ASSERT_TRUE(pump_until([&] { return gdk_window_is_viewable(window_of(dialog)) != 0; }));
  XSync(x_display(), False);
  ASSERT_TRUE(holds_keyboard(dialog));
  ASSERT_TRUE(
      pump_until([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(dialog->GetHandle())); }));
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
