// Tells every live window that part of the global look changed: first every embedded window,
// then every GL window, each through its matching virtual hook. GUI thread only.
#pragma once

void notify_button_font_changed();
void notify_main_font_changed();
void notify_colors_changed();
void notify_button_theme_changed();
