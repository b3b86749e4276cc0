// What the automap renderer's window shows on each paint: the part of the painted map around
// the player (displaced by the scroll or bump), the player marker, the zoom frame, and the
// compass with its exit arrows while the pointer is over the map. Drawn from the state only;
// the map bitmap was painted when the map text arrived.
//
// Threads: GUI thread only.
#pragma once

#include "foundation/named_colours.h"

class vesk_automap_state;
class vesk_bitmap;
class vesk_font;

// Composes the window (view_size square). Logged out: black. compass_font may be null (no
// compass labels).
void automap_compose_view(vesk_bitmap &view, vesk_bitmap &map, const vesk_automap_state &state,
                          bool logged_in, const vesk_font *compass_font);

// The marker's colour: white without a room; else each channel 0 where the room's base colour
// exceeds 175, 255 otherwise.
vesk_rgb automap_marker_color(const vesk_automap_state &state);
