// The question the file dialog asks before it saves over a file that exists: the choice that
// keeps the file is its default and holds the keyboard, so that Return, Enter, Space and Escape
// keep the file and leave the chooser up with its name, for another; Replace saves over it.
#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/frame.h>

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <string>

#include "tests/support/environment_holder.h"
#include "tests/toolkit/keyboard/queued_keys.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/keyboard/keyboard_home.h"
#include "toolkit/replace_question.h"

namespace {

// The question the chooser shows, or null.
GtkWidget *question_of(GtkWidget *chooser) {
  GList *tops = gtk_window_list_toplevels();
  GtkWidget *found = nullptr;
  for (GList *t = tops; t; t = t->next) {
    GtkWindow *w = GTK_WINDOW(t->data);
    if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(GTK_WIDGET(w)) &&
        gtk_window_get_transient_for(w) == GTK_WINDOW(chooser))
      found = GTK_WIDGET(w);
  }
  g_list_free(tops);
  return found;
}

bool viewable(GtkWidget *widget) {
  GdkWindow *window = gtk_widget_get_window(widget);
  return window && gdk_window_is_viewable(window);
}

void type_to(GtkWidget *top, const char *key) {
  queue_key_event(gtk_widget_get_window(top), key, GDK_KEY_PRESS);
  queue_key_event(gtk_widget_get_window(top), key, GDK_KEY_RELEASE);
}

// The player, at the chooser's modal loop: Return saves the name shown (that of a file that
// exists); once the question shows, the answer key (none: a click on Replace); once it has gone,
// what the chooser did. Each step waits for the one before to take effect.
struct player {
  GtkWidget *chooser = nullptr;
  const char *answer_key = nullptr;
  int step = 0;
  bool asked = false;
  bool default_keeps = false;
  bool keyboard_on_keep = false;
  bool chooser_stayed = false;
  gint64 give_up_at = 0;
};

gboolean act(gpointer data) {
  player *p = static_cast<player *>(data);
  GtkWidget *question = question_of(p->chooser);
  if (g_get_monotonic_time() > p->give_up_at) {
    if (question) gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_DELETE_EVENT);
    gtk_dialog_response(GTK_DIALOG(p->chooser), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
  }
  switch (p->step) {
    case 0: {
      // (Once the chooser has taken in the name it shows: its Save button is no longer grey; and
      // once it holds the keyboard, as for the question below: a key goes where the keyboard is.)
      GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(p->chooser));
      GtkWidget *save =
          gtk_dialog_get_widget_for_response(GTK_DIALOG(p->chooser), GTK_RESPONSE_ACCEPT);
      if (!viewable(p->chooser) || !gtk_window_has_toplevel_focus(GTK_WINDOW(p->chooser)) ||
          !focus || !GTK_IS_ENTRY(focus) || !save || !gtk_widget_is_sensitive(save))
        return G_SOURCE_CONTINUE;
      type_to(p->chooser, "Return");
      p->step = 1;
      return G_SOURCE_CONTINUE;
    }
    case 1: {
      // (Once it holds the keyboard, as the player sees it: the X server sends the keys there.)
      if (!question || !viewable(question) ||
          !gtk_window_has_toplevel_focus(GTK_WINDOW(question)))
        return G_SOURCE_CONTINUE;
      p->asked = true;
      GtkWidget *keep = gtk_dialog_get_widget_for_response(GTK_DIALOG(question),
                                                           GTK_RESPONSE_CANCEL);
      p->default_keeps = keep && gtk_window_get_default_widget(GTK_WINDOW(question)) == keep;
      p->keyboard_on_keep = keep && gtk_window_get_focus(GTK_WINDOW(question)) == keep;
      if (p->answer_key) {
        type_to(question, p->answer_key);
      } else {
        gtk_button_clicked(GTK_BUTTON(
            gtk_dialog_get_widget_for_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT)));
      }
      p->step = 2;
      return G_SOURCE_CONTINUE;
    }
    default:
      if (question) return G_SOURCE_CONTINUE;
      // Gone: the chooser has saved, or stays up for another name (then it is cancelled here).
      if (viewable(p->chooser)) {
        p->chooser_stayed = true;
        gtk_dialog_response(GTK_DIALOG(p->chooser), GTK_RESPONSE_CANCEL);
      }
      return G_SOURCE_REMOVE;
  }
}

class ReplaceQuestion : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = g_dir_make_tmp("replace-XXXXXX", nullptr);
    ASSERT_NE(folder, nullptr);
    kept = std::string(folder) + "/kept.txt";
    ASSERT_TRUE(g_file_set_contents(kept.c_str(), "the player's own\n", -1, nullptr));
    // As in the client, where a button pressed from the keyboard acts as the key goes down, and
    // the chooser gives its answer as soon as the question has been answered.
    vesk_keyboard_watch();
    owner = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(20, 20), wxSize(300, 200));
    owner->Show();
  }
  void TearDown() override {
    owner->Destroy();
    pump_gui_events();
    g_unlink(kept.c_str());
    g_rmdir(folder);
    g_free(folder);
  }

  // Saves as kept.txt with the dialog's overwrite prompt, the question answered as p says: the
  // dialog's result and the path it gives.
  int save_over_kept(player *p, std::string *path) {
    wxFileDialog dialog(owner, "Save", folder, "kept.txt", "*.txt",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    vesk_ask_before_replacing(&dialog);
    p->chooser = dialog.GetHandle();
    p->give_up_at = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    const guint player_steps = g_timeout_add(20, &act, p);
    const int result = dialog.ShowModal();
    // (Its steps end with the dialog, whichever step it had come to.)
    if (GSource *source = g_main_context_find_source_by_id(nullptr, player_steps))
      g_source_destroy(source);
    *path = dialog.GetPath().utf8_string();
    return result;
  }

  environment_holder settings{"GSETTINGS_BACKEND", "memory"};
  gchar *folder = nullptr;
  std::string kept;
  wxFrame *owner = nullptr;
};

TEST_F(ReplaceQuestion, ReturnEnterSpaceAndEscapeKeepTheFileAndTheChooserStays) {
  for (const char *key : {"Return", "KP_Enter", "space", "Escape"}) {
    SCOPED_TRACE(key);
    player p;
    p.answer_key = key;
    std::string path;
    EXPECT_EQ(save_over_kept(&p, &path), wxID_CANCEL);
    EXPECT_TRUE(p.asked);
    EXPECT_TRUE(p.default_keeps);
    EXPECT_TRUE(p.keyboard_on_keep);
    EXPECT_TRUE(p.chooser_stayed);
  }
}

TEST_F(ReplaceQuestion, ReplaceSavesOverTheFile) {
  player p;
  std::string path;
  EXPECT_EQ(save_over_kept(&p, &path), wxID_OK);
  EXPECT_TRUE(p.asked);
  EXPECT_FALSE(p.chooser_stayed);
  EXPECT_EQ(path, kept);
}

}  // namespace
