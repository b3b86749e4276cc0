// Whether the display the toolkit opened can show the client. GTK draws every window, its own
// menus and controls as much as the panels' pixels, in the screen's default visual, and draws
// right only where that visual is TrueColor (of any depth). On any other (an 8-bit PseudoColor
// screen, say) the menu bar, the native controls and most panels come out black.
//
// Threads: GUI thread only, once the toolkit has opened its display.
#pragma once

#include <cstddef>

// 1 when the default screen's default visual is TrueColor. Otherwise 0, with the display's
// name, the visual's class and its depth in the reason ("the display :1 shows PseudoColor at
// depth 8", cut to size). 1 also when the toolkit draws on no X display it can ask.
int vesk_display_visual_usable(char *reason, size_t size);
