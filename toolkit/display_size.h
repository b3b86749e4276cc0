// The size of the display a window is on, and centring windows over a parent or on their
// display. A display that cannot be measured counts as 640 x 480.
//
// Threads: GUI thread only.
#pragma once

class wxWindow;

// Writes the display's width and height through the pointers that are not null; 1 when both
// measured values were usable, 0 when either fell back to 640 or 480.
int get_display_size(wxWindow *window, int *width, int *height);
// The whole screen the window is shown on (every monitor of it together, the X server's root
// window): no window shows more of itself at once. Writes width and height through the
// pointers that are not null and returns 1; 0, writing nothing, when it cannot be measured.
int get_screen_extent(wxWindow *window, int *width, int *height);
// Moves window (size kept) to the centre of parent, within the monitor parent is on (frame and
// all), and shows it there.
void center_window_on_parent(wxWindow *parent, wxWindow *window);
// Moves window (size kept) to the centre of its display.
void wx_center_window(wxWindow *window);
