// The font a native control is given. wxWidgets hands a native GTK control its font as the CSS
// "font" shorthand: the style, variant, weight (only when it is not normal) and stretch words,
// then the size in whole points ("100pt") and the family. GTK's style reader takes a bare 100,
// 200, ... 900 at the front of that shorthand for a weight and then finds no size: it refuses the
// whole style ("Theme parsing error: ... not a number") and the control keeps the theme's font.
// A font that would be written so is given one point less; a control that draws its text with
// text styles of its own (the command line) still shows the exact font in its text.
//
// Threads: GUI thread only.
#pragma once

#include <wx/font.h>

// The font itself, or a copy one point smaller when GTK could not read its style text.
wxFont native_control_font(const wxFont &font);
