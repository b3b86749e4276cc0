// What the keyboard's rules know of GTK's own widgets holds for the GTK the tests run on: its
// file chooser takes in a typed name only a moment after the name changed (not as it changes),
// by itself, and at once when told its selection changed; and the facts were read from this GTK's
// release (a newer one: read them again).

#include "toolkit/keyboard/gtk_widget_facts.h"

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include "tests/support/environment_holder.h"
#include "tests/toolkit/wx_test_environment.h"

namespace {

TEST(GtkWidgetFacts, WereReadFromThisRelease) {
  EXPECT_EQ(gtk_get_major_version(), guint(kGtkFactsMajor));
  EXPECT_EQ(gtk_get_minor_version(), guint(kGtkFactsMinor))
      << "the facts of toolkit/keyboard/gtk_widget_facts.h were read from GTK " << kGtkFactsMajor
      << "." << kGtkFactsMinor << "." << kGtkFactsMicro << ", this is " << gtk_get_major_version()
      << "." << gtk_get_minor_version() << "." << gtk_get_micro_version() << ": read them again";
}

// GTK's file chooser, saving, with its name field focused: Save is greyed out while the name it has
// taken in is empty. A name set into the field is not taken in as it is set; the chooser takes it
// in by itself a moment later, or at once through vesk_gtk_chooser_take_in_typed_name.
TEST(GtkWidgetFacts, AFileChooserTakesInATypedNameOnlyAMomentLater) {
  environment_holder settings("GSETTINGS_BACKEND", "memory");
  gchar *folder = g_dir_make_tmp("chooser-XXXXXX", nullptr);
  ASSERT_NE(folder, nullptr);
  GtkWidget *chooser =
      gtk_file_chooser_dialog_new("Save", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
  gtk_widget_show(chooser);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), "");
  GtkWidget *save = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  auto name_field = [&]() -> GtkEntry * {
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(chooser));
    return focus && GTK_IS_ENTRY(focus) ? GTK_ENTRY(focus) : nullptr;
  };
  ASSERT_TRUE(pump_until([&] { return name_field() && !gtk_widget_is_sensitive(save); }))
      << "the chooser's name field never had the focus with Save greyed out";

  gtk_entry_set_text(name_field(), "name");
  EXPECT_FALSE(gtk_widget_is_sensitive(save))
      << "GTK's file chooser takes in a typed name as it changes now: "
         "vesk_gtk_chooser_take_in_typed_name is no longer needed";
  EXPECT_TRUE(pump_until([&] { return gtk_widget_is_sensitive(save) != 0; }))
      << "GTK's file chooser never took in the typed name by itself";

  gtk_entry_set_text(name_field(), "");
  ASSERT_TRUE(pump_until([&] { return !gtk_widget_is_sensitive(save); }));
  gtk_entry_set_text(name_field(), "other");
  vesk_gtk_chooser_take_in_typed_name(chooser);
  EXPECT_TRUE(gtk_widget_is_sensitive(save))
      << "GTK's file chooser no longer takes in the typed name when told its selection changed";

  gtk_widget_destroy(chooser);
  pump_gui_events();
  g_rmdir(folder);
  g_free(folder);
}

}  // namespace
