// Windows that are settling: a window asked for its answer that is still deciding it (a file
// chooser looks at the file named first, and may ask a question), a window set to work by a
// button pressed from the keyboard, and a window that has answered and waits to be hidden. The
// keys typed for it meanwhile are kept (key_window::deciding, key_window::answered; the router
// holds them), and routed again once it has settled. A watch every 10 ms sees each settle: a
// window deciding is settled once it is no longer busy, or after 3 s without a question of its
// own; one answered that stays shown more than 1 s was not ended by its answer after all.
//
// Threads: GUI thread only.
#pragma once

struct top_window;

// What routes the kept keys again once a window with keys kept has settled (called at once; it
// should route them before the next key): set once, by the snooper.
void vesk_settling_on_ready(void (*ready)());

// The window has settled (hidden, answered and gone, or decided without answering): what it kept
// is routed again before the next key.
void vesk_settle(top_window *w);

// The window begins to settle: it is watched until it has.
void vesk_settling_watch(top_window *w);

// A window asked for its answer that did not give it at once is deciding while it is busy; one
// that is not busy refused (an empty name, a folder named: the chooser went there).
void vesk_settle_asked();
