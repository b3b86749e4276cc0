// What the keyboard's rules need to know of GTK's own widgets that GTK does not publish: how its
// file chooser, its popovers and its buttons behave inside, as read from GTK 3.24.38 (Debian's
// 3.24.38-2~deb12u3). Every such fact is here and nowhere else. On the GTK the tests run on,
// tests/toolkit/keyboard/gtk_widget_facts_test.cpp checks the chooser's delay and that the facts
// were read from its release; the tests of tests/toolkit/keyboard/keyboard_home_test.cpp drive the
// real chooser, its Create Folder popover and a dialog's buttons, and fail where a fact no longer
// holds the way the rules need it (a button that does not act on the release it is given, a
// popover still taking in a name or closing that is not seen so).
//
// Threads: GUI thread only.
#pragma once

typedef struct _GtkWidget GtkWidget;

// The GTK release the facts below were read from.
constexpr int kGtkFactsMajor = 3;
constexpr int kGtkFactsMinor = 24;
constexpr int kGtkFactsMicro = 38;

// A file chooser takes in the name typed into its entry only some 150 ms after the last key: until
// then its answer is the name as it stood before (at first none: its Save button greyed out).
// Return pressed sooner, as by a player who types the name and Return at once, was lost, and the
// keys typed after it went into the name. Called as Return or Enter goes down for the top-level
// window top: where its focus is the name field of a chooser that saves or makes a folder, the
// chooser takes in the name as typed now (its update, done now: the typed name is its
// selection), so that its answer is the name as it stood when the key went down. (While the name
// field shows the names that begin as typed, their list, a popup window over the chooser, holds
// the keyboard and hands the key on to the field.)
void vesk_gtk_chooser_take_in_typed_name(GtkWidget *top);

// A popover that takes a name (a file chooser's Create Folder, its Rename) greys out its button,
// the window's default while it shows, until it has looked whether a file has the name typed: it
// asks in the background after each key. Return typed right after the name reaches the greyed
// button and does nothing. Whether such a popover of the top-level window top is still taking in
// the name typed (it has not looked yet, nor refused the name).
bool vesk_gtk_popover_checking_name(GtkWidget *top);

// A popover of the window is closing: it has handed the focus back to the window, but fades out
// before it hides, and until it has hidden its button stays the window's default. Return typed
// meanwhile reaches that button, which no longer acts, rather than the window's own default (the
// chooser's Save, once Create Folder's popover has made the folder).
bool vesk_gtk_popover_closing(GtkWidget *top);

// A file chooser asked for its answer looks at the file named before it gives it, and shows the
// busy cursor on its window meanwhile; one whose button made a folder goes there with the busy
// cursor, until it has read the new folder. Whether the top-level window shows a cursor of its
// own (the busy one).
bool vesk_gtk_window_shows_busy_cursor(GtkWidget *top);

// A button pressed from the keyboard (Return, Space, a mnemonic, the default's activation) acts
// only when a key comes up or a quarter of a second later, and holds the keyboard meanwhile. It
// acts on a key release while it waits: given one now (at time, the X server's), it acts now.
void vesk_gtk_button_act_now(GtkWidget *button, unsigned time);
