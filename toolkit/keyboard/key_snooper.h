// Every key event of the program is seen before GTK delivers it, also one for a window that no
// longer shows (which GTK itself would drop unseen), and goes where its route
// (toolkit/keyboard/key_route.h) says: to the window GTK would give it to, to another (a copy of
// it, sent there), nowhere, or kept back until a window that takes its answer has settled
// (toolkit/keyboard/settling_windows.h), then routed again in its order.
//
// Threads: GUI thread only.
#pragma once

#include "toolkit/keyboard/held_presses.h"

// Installs the snooper (once).
void vesk_key_snooper_install();

// Where the key event (a press or a release) was typed, when it is the last one the snooper
// delivered to a window (1); else 0.
int vesk_key_snooper_routed_origin(const GdkEvent *event, input_origin *origin);
