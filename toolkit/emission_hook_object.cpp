/*
 * Reads an emission hook's first parameter, checking its type before each cast so a mismatch
 * yields null.
 */
#include "toolkit/emission_hook_object.h"

GObject *vesk_hook_object(const GValue *params) {
  return G_VALUE_HOLDS_OBJECT(&params[0]) ? G_OBJECT(g_value_get_object(&params[0])) : nullptr;
}

GtkWindow *vesk_hook_window(const GValue *params) {
  GObject *object = vesk_hook_object(params);
  return object && GTK_IS_WINDOW(object) ? GTK_WINDOW(object) : nullptr;
}
