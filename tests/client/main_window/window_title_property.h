// A top-level window's title as the window manager reads it: the window's property on the X
// server itself, not what the GUI library remembers.
#pragma once

#include <string>

class wxWindow;

// The bytes of the window's property (WM_NAME or _NET_WM_NAME, say), "(no window)" while the
// window has none on the X server, "(no property)" when it lacks the property.
std::string x_window_property(wxWindow *window, const char *property);
