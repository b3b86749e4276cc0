/*
 * Reads the inner state of GTK windows from what GTK does publish: the focus widget, the default
 * widget, their ancestors and the cursor. Three functions answer a question about a window; the
 * other two act, one by emitting a signal and one by delivering a made-up key release. Nothing is
 * remembered between calls, so an answer holds only for the moment it is given. Without GTK 3 the
 * questions answer false and the actions do nothing.
 */
#include "toolkit/keyboard/gtk_widget_facts.h"

#include <wx/defs.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>

namespace {

// Whether a label of the popover other than the entry's own (its title) says something: the
// popover has looked at the name typed and refused it (a file has it, it cannot be a name).
bool popover_says_something(GtkWidget *widget, GtkWidget *entry) {
  if (GTK_IS_LABEL(widget))
    return gtk_label_get_mnemonic_widget(GTK_LABEL(widget)) != entry &&
           *gtk_label_get_text(GTK_LABEL(widget));
  // (A button's label is no message.)
  if (!GTK_IS_CONTAINER(widget) || GTK_IS_BUTTON(widget)) return false;
  struct search {
    GtkWidget *entry;
    bool found;
  } s{entry, false};
  // The walk cannot be stopped early, so once a label is found the flag makes the remaining
  // children pass unread. Unlike foreach, forall also reaches a container's internal children.
  gtk_container_forall(GTK_CONTAINER(widget),
                       +[](GtkWidget *child, gpointer data) {
                         auto *search = static_cast<struct search *>(data);
                         if (!search->found)
                           search->found = popover_says_something(child, search->entry);
                       },
                       &s);
  return s.found;
}

}  // namespace

void vesk_gtk_chooser_take_in_typed_name(GtkWidget *top) {
  GtkWindow *window = top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  // A popup without a transient parent leaves window null, and the focus test below then ends the
  // call.
  if (window && gtk_window_get_window_type(window) == GTK_WINDOW_POPUP)
    window = gtk_window_get_transient_for(window);
  GtkWidget *focus = window ? gtk_window_get_focus(window) : nullptr;
  if (!focus || !GTK_IS_ENTRY(focus)) return;
  GtkWidget *chooser = gtk_widget_get_ancestor(focus, GTK_TYPE_FILE_CHOOSER_WIDGET);
  if (!chooser) return;
  const GtkFileChooserAction action = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser));
  if (action != GTK_FILE_CHOOSER_ACTION_SAVE && action != GTK_FILE_CHOOSER_ACTION_CREATE_FOLDER)
    return;
  // The handlers run before the emission returns, so the name is taken in before the caller goes
  // on.
  g_signal_emit_by_name(chooser, "selection-changed");
}

bool vesk_gtk_popover_checking_name(GtkWidget *top) {
  GtkWindow *window = GTK_WINDOW(top);
  GtkWidget *focus = gtk_window_get_focus(window);
  GtkWidget *default_widget = gtk_window_get_default_widget(window);
  // A default button that is already sensitive has nothing pending, so only a greyed one is looked
  // at further.
  if (!focus || !GTK_IS_ENTRY(focus) || !default_widget || gtk_widget_is_sensitive(default_widget))
    return false;
  GtkWidget *popover = gtk_widget_get_ancestor(default_widget, GTK_TYPE_POPOVER);
  if (!popover || !gtk_widget_get_mapped(popover) || !gtk_widget_is_ancestor(focus, popover) ||
      !gtk_entry_get_activates_default(GTK_ENTRY(focus)) || !*gtk_entry_get_text(GTK_ENTRY(focus)))
    return false;
  // With a name typed and the button grey, silence means the look is still under way and a message
  // means the name was refused.
  return !popover_says_something(popover, focus);
}

bool vesk_gtk_popover_closing(GtkWidget *top) {
  GtkWindow *window = GTK_WINDOW(top);
  GtkWidget *default_widget = gtk_window_get_default_widget(window);
  GtkWidget *popover =
      default_widget ? gtk_widget_get_ancestor(default_widget, GTK_TYPE_POPOVER) : nullptr;
  if (!popover || !gtk_widget_get_mapped(popover)) return false;
  GtkWidget *focus = gtk_window_get_focus(window);
  return !focus || !gtk_widget_is_ancestor(focus, popover);
}

bool vesk_gtk_window_shows_busy_cursor(GtkWidget *top) {
  GdkWindow *window = gtk_widget_get_window(top);
  return window && gdk_window_get_cursor(window);
}

void vesk_gtk_button_act_now(GtkWidget *button, unsigned time) {
  GdkWindow *window = gtk_widget_get_window(button);
  if (!window || !gtk_widget_get_realized(button)) return;
  GdkEvent *release = gdk_event_new(GDK_KEY_RELEASE);
  // gdk_event_free drops a reference to the window and frees the string, so the event must own
  // both.
  release->key.window = GDK_WINDOW(g_object_ref(window));
  release->key.send_event = TRUE;
  release->key.time = time;
  release->key.keyval = GDK_KEY_Return;
  release->key.string = g_strdup("");
  gtk_widget_event(button, release);
  gdk_event_free(release);
}

#else
void vesk_gtk_chooser_take_in_typed_name(GtkWidget *) {}
bool vesk_gtk_popover_checking_name(GtkWidget *) { return false; }
bool vesk_gtk_popover_closing(GtkWidget *) { return false; }
bool vesk_gtk_window_shows_busy_cursor(GtkWidget *) { return false; }
void vesk_gtk_button_act_now(GtkWidget *, unsigned) {}
#endif
