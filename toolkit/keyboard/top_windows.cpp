/*
 * Keeps the registry of watched windows, one record for each top-level widget, and follows the
 * owner links between their rules. Finding a window never adds a record; watching one does, and it
 * watches the windows it is transient for as well. The map holds each record by unique_ptr, so a
 * record stays at one address until it is forgotten, and the plain rules.owner pointers rely on
 * that.
 */
#include "toolkit/keyboard/top_windows.h"

#include <wx/defs.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>

namespace {

top_window_map windows;
GtkWidget *home_top = nullptr;
void (*on_watch)(top_window *w) = nullptr;

}  // namespace

top_window_map &vesk_top_windows() { return windows; }

void vesk_top_windows_on_watch(void (*watched)(top_window *w)) { on_watch = watched; }

top_window *vesk_top_window_find(GtkWidget *top) {
  const auto it = windows.find(top);
  return it == windows.end() ? nullptr : it->second.get();
}

top_window *vesk_top_window_of(const key_window *rules) {
  for (auto &entry : windows)
    if (&entry.second->rules == rules) return entry.second.get();
  return nullptr;
}

key_window *vesk_top_window_owner_of(GtkWindow *window) {
  GtkWindow *owner = gtk_window_get_transient_for(window);
  top_window *w = owner ? vesk_top_window_watch(owner) : nullptr;
  return w ? &w->rules : nullptr;
}

bool vesk_widget_viewable(GtkWidget *widget) {
  GdkWindow *window = widget ? gtk_widget_get_window(widget) : nullptr;
  return window && gdk_window_is_viewable(window);
}

key_window::role_kind vesk_top_window_role(const top_window *w) {
  if (w->widget == home_top) return key_window::HOME;
  return w->output_only ? key_window::OUTPUT_ONLY : key_window::TAKES_KEYS;
}

top_window *vesk_top_window_watch(GtkWindow *window) {
  if (!window) return nullptr;
  GtkWidget *widget = GTK_WIDGET(window);
  // A window known already comes back as it stands: neither its owner nor whether it shows is read
  // again here.
  if (top_window *known = vesk_top_window_find(widget)) return known;
  auto w = std::make_unique<top_window>();
  w->widget = widget;
  w->rules.shown = vesk_widget_viewable(widget);
  w->rules.role = vesk_top_window_role(w.get());
  top_window *added = w.get();
  // Stored before its owner is looked up, since that lookup comes back into this function for the
  // transient parent. For a question over a chooser over the main window, the callback below runs
  // for the main window first and for the question last.
  windows[widget] = std::move(w);
  added->rules.owner = vesk_top_window_owner_of(window);
  if (on_watch) on_watch(added);
  return added;
}

key_window *vesk_top_window_rules(GtkWidget *top) {
  top_window *w = vesk_top_window_watch(top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
  return w ? &w->rules : nullptr;
}

std::unique_ptr<top_window> vesk_top_window_forget(GtkWidget *top) {
  const auto it = windows.find(top);
  if (it == windows.end()) return nullptr;
  // Taken out before the erase, so that the record outlives its entry: other windows' owner
  // pointers may still lead to these rules, and the caller redirects them before it lets the
  // record go.
  std::unique_ptr<top_window> gone = std::move(it->second);
  windows.erase(it);
  if (top == home_top) home_top = nullptr;
  return gone;
}

GtkWidget *vesk_top_windows_home() { return home_top; }
void vesk_top_windows_set_home(GtkWidget *top) { home_top = top; }

GtkWindow *vesk_toplevel_of(GtkWidget *widget) {
  GtkWidget *top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

bool vesk_top_window_asks_question(const top_window *w) {
  for (const auto &entry : windows)
    if (entry.second->rules.owner == &w->rules && entry.second->rules.shown) return true;
  return false;
}

bool vesk_top_window_in_chain(const key_window *w, const key_window *top) {
  for (const key_window *r = w; r; r = r->owner)
    if (r == top) return true;
  return false;
}

GtkWidget *vesk_top_window_next_holder(const top_window *w) {
  // Starts at the owner, so the window itself is never chosen. A question whose chooser is hidden
  // passes over the chooser and reaches the main window.
  for (const key_window *r = w->rules.owner; r; r = r->owner) {
    if (r->role != key_window::TAKES_KEYS || !r->shown || r->destroyed) continue;
    if (const top_window *owner = vesk_top_window_of(r)) return owner->widget;
  }
  return home_top;
}

#endif
