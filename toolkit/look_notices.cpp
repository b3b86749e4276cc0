/*
 * Each function passes its one notice to a static broadcast of both window classes and keeps no
 * state, so a further kind of window would need its call added in all four.
 */
#include "toolkit/look_notices.h"

#include "toolkit/embedded_window.h"
#include "toolkit/gl_window.h"

void notify_button_font_changed() {
  vesk_embedded_window::broadcast_button_font_changed();
  vesk_gl_window::broadcast_button_font_changed();
}

void notify_main_font_changed() {
  vesk_embedded_window::broadcast_main_font_changed();
  vesk_gl_window::broadcast_main_font_changed();
}

void notify_colors_changed() {
  vesk_embedded_window::broadcast_colors_changed();
  vesk_gl_window::broadcast_colors_changed();
}

void notify_button_theme_changed() {
  vesk_embedded_window::broadcast_button_theme_changed();
  vesk_gl_window::broadcast_button_theme_changed();
}
