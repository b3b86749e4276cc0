// Whether the X display that the GUI library opened offers GLX at all. wxWidgets' GL queries
// take GLX for granted and stop on a failed assertion without it, so the start-up GL check asks
// this first.
#pragma once

// 1 when the display is an X11 display with the GLX extension; 0 otherwise.
int display_has_glx();
