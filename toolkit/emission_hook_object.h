// What an emission hook (g_signal_add_emission_hook) is told of the object a signal is emitted
// on: its first parameter.
//
// Threads: GUI thread only.
#pragma once

#include <gtk/gtk.h>

// The object the signal is emitted on, or null when the parameter holds none.
GObject *vesk_hook_object(const GValue *params);

// The same when it is a GtkWindow (a top-level window), else null.
GtkWindow *vesk_hook_window(const GValue *params);
