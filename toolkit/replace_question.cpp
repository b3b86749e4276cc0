#include "toolkit/replace_question.h"

#include <wx/window.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

#include "toolkit/keyboard/window_close_path.h"

namespace {

#ifdef __WXGTK3__

// GTK's own texts for the question, in the player's language where GTK has them.
const char *gtk_text(const char *text) { return g_dgettext("gtk30", text); }

// The folder's name as the player knows it.
char *display_name_of_folder(GFile *folder) {
  if (GFileInfo *info = g_file_query_info(folder, G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME,
                                          G_FILE_QUERY_INFO_NONE, nullptr, nullptr)) {
    char *name = g_strdup(g_file_info_get_display_name(info));
    g_object_unref(info);
    return name;
  }
  return g_file_get_parse_name(folder);
}

// The chooser is about to save over the file it names: asks, and keeps the file unless the
// player picked Replace.
GtkFileChooserConfirmation ask(GtkFileChooser *chooser, gpointer) {
  GFile *file = gtk_file_chooser_get_file(chooser);
  GFile *folder = file ? g_file_get_parent(file) : nullptr;
  // (No file named, or the root folder: GTK's own rules.)
  if (!folder) {
    if (file) g_object_unref(file);
    return GTK_FILE_CHOOSER_CONFIRMATION_CONFIRM;
  }
  char *base = g_file_get_basename(file);
  char *name = g_filename_display_name(base);
  char *folder_name = display_name_of_folder(folder);
  GtkWidget *top = gtk_widget_get_toplevel(GTK_WIDGET(chooser));
  GtkWindow *owner = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  GtkWidget *question = gtk_message_dialog_new(
      owner, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
      gtk_text("A file named “%s” already exists.  Do you want to replace it?"), name);
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(question),
      gtk_text("The file already exists in “%s”.  Replacing it will overwrite its contents."),
      folder_name);
  GtkWidget *keep =
      gtk_dialog_add_button(GTK_DIALOG(question), gtk_text("_Cancel"), GTK_RESPONSE_CANCEL);
  GtkWidget *replace =
      gtk_dialog_add_button(GTK_DIALOG(question), gtk_text("_Replace"), GTK_RESPONSE_ACCEPT);
  gtk_style_context_add_class(gtk_widget_get_style_context(replace), "destructive-action");
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
  gtk_widget_grab_focus(keep);
  if (owner && gtk_window_has_group(owner))
    gtk_window_group_add_window(gtk_window_get_group(owner), GTK_WINDOW(question));
  // (Held while it runs: a question destroyed meanwhile, with the chooser, is still an object.)
  g_object_ref(question);
  const int answer = gtk_dialog_run(GTK_DIALOG(question));
  // The keys typed right after the answer may be on their way to it still: they go where the
  // keyboard goes next (the chooser) before the question is destroyed.
  vesk_keyboard_close_window(question);
  g_object_unref(question);
  g_free(folder_name);
  g_free(name);
  g_free(base);
  g_object_unref(folder);
  g_object_unref(file);
  return answer == GTK_RESPONSE_ACCEPT ? GTK_FILE_CHOOSER_CONFIRMATION_ACCEPT_FILENAME
                                       : GTK_FILE_CHOOSER_CONFIRMATION_SELECT_AGAIN;
}

#endif

}  // namespace

void vesk_ask_before_replacing(wxWindow *file_dialog) {
#ifdef __WXGTK3__
  GtkWidget *widget = file_dialog ? file_dialog->GetHandle() : nullptr;
  if (!widget || !GTK_IS_FILE_CHOOSER(widget)) return;
  g_signal_connect(widget, "confirm-overwrite", G_CALLBACK(&ask), nullptr);
#else
  (void)file_dialog;
#endif
}
