#include "toolkit/keyboard/hidden_text_guard.h"

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#ifdef __WXGTK3__

namespace {

// What the view holds in place of each character of the secret, as GTK's own password entry
// shows it (U+25CF, black circle, in UTF-8).
constexpr char kPlaceholder[] = "\xe2\x97\x8f";

// The key under which a guarded view holds its guard's native side.
constexpr char kGuardKey[] = "vesk-hidden-text-guard";

// The copy and cut of accessibility tools (AT-SPI EditableText copyText and cutText) run the
// view's accessible's own, which read the view: while its guard is on, they would put the
// placeholders on the clipboard, replacing another program's text and telling the secret's
// length, and a cut would take characters out of the secret. The two operations of each
// accessible class met are wrapped once, for every view of that class: a view whose guard is
// on is left alone, any other goes to the class's own.
struct accessible_edits {
  AtkEditableTextIface *iface;
  void (*copy_text)(AtkEditableText *, gint, gint);
  void (*cut_text)(AtkEditableText *, gint, gint);
};
std::vector<accessible_edits> &wrapped_accessibles() {
  static std::vector<accessible_edits> wrapped;
  return wrapped;
}

const accessible_edits *own_edits(AtkEditableText *text) {
  AtkEditableTextIface *iface = ATK_EDITABLE_TEXT_GET_IFACE(text);
  for (const accessible_edits &e : wrapped_accessibles())
    if (e.iface == iface) return &e;
  return nullptr;
}

int guarded(AtkEditableText *text);

void guarded_copy_text(AtkEditableText *text, gint start, gint end) {
  const accessible_edits *own = own_edits(text);
  if (!guarded(text) && own && own->copy_text) own->copy_text(text, start, end);
}

void guarded_cut_text(AtkEditableText *text, gint start, gint end) {
  const accessible_edits *own = own_edits(text);
  if (!guarded(text) && own && own->cut_text) own->cut_text(text, start, end);
}

void wrap_accessible_edits(GtkWidget *view) {
  AtkObject *accessible = gtk_widget_get_accessible(view);
  if (!accessible || !ATK_IS_EDITABLE_TEXT(accessible)) return;
  AtkEditableTextIface *iface = ATK_EDITABLE_TEXT_GET_IFACE(accessible);
  if (iface->copy_text == guarded_copy_text) return;
  wrapped_accessibles().push_back({iface, iface->copy_text, iface->cut_text});
  iface->copy_text = guarded_copy_text;
  iface->cut_text = guarded_cut_text;
}

}  // namespace

struct vesk_hidden_text_guard::native_view {
  vesk_hidden_text_guard *guard;
  GtkTextView *view;
  GtkTextBuffer *buffer;
  // The guard's own input method, while on.
  GtkIMContext *input_method = nullptr;
  // The view's last context menu, while it exists.
  GtkWidget *menu = nullptr;
  // While the placeholders of an insertion are inserted in its place.
  int substituting = 0;
  // The view's own input method has a sequence pending (its preedit is not empty).
  int view_composing = 0;

  // Whatever puts text into the view while on (typing, a paste, the program), the text is kept
  // and placeholders go in instead, before anything else sees the insertion: the view's
  // accessible and its change events, the view's own handler.
  static void text_inserted(GtkTextBuffer *buffer, GtkTextIter *at, char *text, int length,
                            native_view *self) {
    vesk_hidden_text_guard *guard = self->guard;
    if (!guard->on || self->substituting || length <= 0) return;
    const wxString piece = wxString::FromUTF8(text, length);
    const size_t offset = std::min<size_t>(gtk_text_iter_get_offset(at), guard->secret.length());
    guard->secret.insert(offset, piece);
    std::string placeholders;
    for (size_t i = 0; i < piece.length(); i++) placeholders += kPlaceholder;
    g_signal_stop_emission_by_name(buffer, "insert-text");
    self->substituting = 1;
    // The insertion leaves the location after what it inserted, as its callers expect.
    gtk_text_buffer_insert(buffer, at, placeholders.data(), static_cast<int>(placeholders.size()));
    self->substituting = 0;
  }

  static void range_deleted(GtkTextBuffer *, GtkTextIter *start, GtkTextIter *end,
                            native_view *self) {
    vesk_hidden_text_guard *guard = self->guard;
    if (!guard->on) return;
    const size_t length = guard->secret.length();
    const size_t from = std::min<size_t>(gtk_text_iter_get_offset(start), length);
    const size_t to = std::min<size_t>(gtk_text_iter_get_offset(end), length);
    if (to > from) guard->secret.erase(from, to - from);
  }

  // A selection would make the view the owner of the X primary selection (taking it from the
  // program that held it) and offer the placeholders there: it is undone before the buffer's own
  // handler claims it. The cursor goes back to the selection's anchor, where a selection made by
  // moving the cursor began.
  static void mark_moved(GtkTextBuffer *buffer, GtkTextIter *, GtkTextMark *mark,
                         native_view *self) {
    if (!self->guard->on) return;
    GtkTextMark *insert = gtk_text_buffer_get_insert(buffer);
    GtkTextMark *bound = gtk_text_buffer_get_selection_bound(buffer);
    if (mark != insert && mark != bound) return;
    GtkTextIter cursor, other;
    gtk_text_buffer_get_iter_at_mark(buffer, &cursor, insert);
    gtk_text_buffer_get_iter_at_mark(buffer, &other, bound);
    if (gtk_text_iter_equal(&cursor, &other)) return;
    g_signal_stop_emission_by_name(buffer, "mark-set");
    gtk_text_buffer_move_mark(buffer, insert, &other);
  }

  // Every key that the control's owner passed on stops here while on, before the view's own
  // handler (its input method and its bindings). A release still goes to the guard's input
  // method, which ends a Control+Shift+U sequence on one.
  static gboolean key_reached_view(GtkWidget *, GdkEventKey *event, native_view *self) {
    if (!self->guard->on) return FALSE;
    if (event->type == GDK_KEY_RELEASE && self->input_method)
      gtk_im_context_filter_keypress(self->input_method, event);
    return TRUE;
  }

  // No button press reaches the view while on: no selecting, no drag, no menu. (The control's
  // owner handles the presses it wants, a click's focus and a middle click's paste, first.)
  static gboolean button_reached_view(GtkWidget *, GdkEvent *, native_view *self) {
    return self->guard->on ? TRUE : FALSE;
  }

  // No drop is taken while on: a drag over the view is told that it may not drop there, and a
  // drop (or its text) that comes all the same is refused.
  static gboolean drag_moved(GtkWidget *, GdkDragContext *context, gint, gint, guint time,
                             native_view *self) {
    if (!self->guard->on) return FALSE;
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
  }
  static gboolean dropped(GtkWidget *, GdkDragContext *context, gint, gint, guint time,
                          native_view *self) {
    if (!self->guard->on) return FALSE;
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  static void drop_received(GtkWidget *view, GdkDragContext *context, gint, gint,
                            GtkSelectionData *, guint, guint time, native_view *self) {
    if (!self->guard->on) return;
    g_signal_stop_emission_by_name(view, "drag-data-received");
    gtk_drag_finish(context, FALSE, FALSE, time);
  }

  // The menu keys' request (Shift+F10, Menu), however it comes.
  static gboolean menu_requested(GtkWidget *, native_view *self) {
    return self->guard->on ? TRUE : FALSE;
  }

  // The context menu the view builds, remembered while it exists (to close it at a prompt).
  static void menu_filled(GtkTextView *, GtkWidget *popup, native_view *self) {
    if (!GTK_IS_MENU(popup) || popup == self->menu) return;
    self->forget_menu();
    self->menu = popup;
    g_object_add_weak_pointer(G_OBJECT(popup), reinterpret_cast<void **>(&self->menu));
  }

  void forget_menu() {
    if (menu) g_object_remove_weak_pointer(G_OBJECT(menu), reinterpret_cast<void **>(&menu));
    menu = nullptr;
  }

  static void view_preedit_changed(GtkTextView *, char *preedit, native_view *self) {
    self->view_composing = preedit && *preedit;
  }

  // What the guard's input method types goes into the control as any text put there does.
  static void committed(GtkIMContext *, char *text, native_view *self) {
    if (self->guard->on && text && *text)
      self->guard->control->WriteText(wxString::FromUTF8(text));
  }

  void set_role(AtkRole role) {
    if (AtkObject *accessible = gtk_widget_get_accessible(GTK_WIDGET(view)))
      atk_object_set_role(accessible, role);
  }

  void start_input_method() {
    input_method = gtk_im_context_simple_new();
    gtk_im_context_set_client_window(input_method,
                                     gtk_text_view_get_window(view, GTK_TEXT_WINDOW_TEXT));
    g_signal_connect(input_method, "commit", G_CALLBACK(committed), this);
    gtk_im_context_focus_in(input_method);
  }

  void drop_input_method() {
    if (!input_method) return;
    g_signal_handlers_disconnect_by_data(input_method, this);
    gtk_im_context_focus_out(input_method);
    gtk_im_context_set_client_window(input_method, nullptr);
    g_object_unref(input_method);
    input_method = nullptr;
  }
};

vesk_hidden_text_guard::vesk_hidden_text_guard(wxTextCtrl *control) : control(control) {
  GtkWidget *widget = control ? control->GetConnectWidget() : nullptr;
  if (!widget || !GTK_IS_TEXT_VIEW(widget)) return;
  GtkTextView *view = GTK_TEXT_VIEW(widget);
  native = new native_view{this, view, gtk_text_view_get_buffer(view)};
  g_object_set_data(G_OBJECT(view), kGuardKey, this);
  wrap_accessible_edits(widget);
  // The line holds plain ASCII: no emoji chooser, by its keys (Control+. and Control+;) or its
  // menu item, at any time.
  const int hints = gtk_text_view_get_input_hints(view) | GTK_INPUT_HINT_NO_EMOJI;
  gtk_text_view_set_input_hints(view, static_cast<GtkInputHints>(hints));
  // Connected now, before anything else (the view's accessible among them) connects to the
  // buffer: the substitution comes first. The key and button handlers come after the control's
  // own, so that its owner still sees every key and click first.
  g_signal_connect(native->buffer, "insert-text", G_CALLBACK(native_view::text_inserted), native);
  g_signal_connect(native->buffer, "delete-range", G_CALLBACK(native_view::range_deleted), native);
  g_signal_connect(native->buffer, "mark-set", G_CALLBACK(native_view::mark_moved), native);
  g_signal_connect(view, "key-press-event", G_CALLBACK(native_view::key_reached_view), native);
  g_signal_connect(view, "key-release-event", G_CALLBACK(native_view::key_reached_view), native);
  g_signal_connect(view, "button-press-event", G_CALLBACK(native_view::button_reached_view),
                   native);
  g_signal_connect(view, "drag-motion", G_CALLBACK(native_view::drag_moved), native);
  g_signal_connect(view, "drag-drop", G_CALLBACK(native_view::dropped), native);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(native_view::drop_received), native);
  g_signal_connect(view, "popup-menu", G_CALLBACK(native_view::menu_requested), native);
  g_signal_connect(view, "populate-popup", G_CALLBACK(native_view::menu_filled), native);
  g_signal_connect(view, "preedit-changed", G_CALLBACK(native_view::view_preedit_changed), native);
}

namespace {

int guarded(AtkEditableText *text) {
  GtkWidget *widget = GTK_IS_ACCESSIBLE(text) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(text))
                                              : nullptr;
  const auto *guard = widget ? static_cast<const vesk_hidden_text_guard *>(
                                   g_object_get_data(G_OBJECT(widget), kGuardKey))
                             : nullptr;
  return guard && guard->is_on();
}

}  // namespace

vesk_hidden_text_guard::~vesk_hidden_text_guard() {
  if (!native) return;
  g_object_set_data(G_OBJECT(native->view), kGuardKey, nullptr);
  native->drop_input_method();
  native->forget_menu();
  g_signal_handlers_disconnect_by_data(native->buffer, native);
  g_signal_handlers_disconnect_by_data(native->view, native);
  delete native;
}

// The view's own reset (gtk_text_view_reset_im_context) resets only after a key that the view
// handled itself; the control's keys reach the input method through the GUI library, so the
// view's input method is given its module anew, which drops what it had pending.
void vesk_hidden_text_guard::reset_input_method() {
  if (!native) return;
  char *module = nullptr;
  g_object_get(native->view, "im-module", &module, nullptr);
  g_object_set(native->view, "im-module", module, nullptr);
  g_free(module);
  native->view_composing = 0;
}

void vesk_hidden_text_guard::finish_input_method(GdkEventKey *enter) {
  if (!native) return;
  if (on) {
    if (!composing()) return;
    if (enter) gtk_im_context_filter_keypress(native->input_method, enter);
    gtk_im_context_reset(native->input_method);
    return;
  }
  if (!native->view_composing) return;
  if (enter) gtk_text_view_im_context_filter_keypress(native->view, enter);
  reset_input_method();
}

void vesk_hidden_text_guard::begin() {
  if (on) return;
  secret.clear();
  on = 1;
  if (!native) return;
  reset_input_method();
  if (native->menu && gtk_widget_get_visible(native->menu))
    gtk_menu_popdown(GTK_MENU(native->menu));
  native->start_input_method();
  native->set_role(ATK_ROLE_PASSWORD_TEXT);
  gtk_text_view_set_input_purpose(native->view, GTK_INPUT_PURPOSE_PASSWORD);
}

void vesk_hidden_text_guard::end() {
  if (!on) return;
  on = 0;
  secret.clear();
  if (!native) return;
  native->drop_input_method();
  reset_input_method();
  native->set_role(ATK_ROLE_TEXT);
  gtk_text_view_set_input_purpose(native->view, GTK_INPUT_PURPOSE_FREE_FORM);
}

int vesk_hidden_text_guard::composing() const {
  if (!on || !native || !native->input_method) return 0;
  char *pending = nullptr;
  gtk_im_context_get_preedit_string(native->input_method, &pending, nullptr, nullptr);
  const int result = pending && *pending;
  g_free(pending);
  return result;
}

int vesk_hidden_text_guard::filter_key(GdkEventKey *event) {
  if (!on || !native || !native->input_method) return 0;
  return gtk_im_context_filter_keypress(native->input_method, event) ? 1 : 0;
}

#else

vesk_hidden_text_guard::vesk_hidden_text_guard(wxTextCtrl *control) : control(control) {}
vesk_hidden_text_guard::~vesk_hidden_text_guard() = default;
void vesk_hidden_text_guard::reset_input_method() {}
void vesk_hidden_text_guard::begin() { on = 1; }
void vesk_hidden_text_guard::end() { on = 0; }
int vesk_hidden_text_guard::composing() const { return 0; }
void vesk_hidden_text_guard::finish_input_method(GdkEventKey *) {}

#endif

wxString vesk_hidden_text_guard::text() const {
#ifdef __WXGTK3__
  if (on && native) return secret;
#endif
  return control ? control->GetValue() : wxString();
}
