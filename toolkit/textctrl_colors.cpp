/*
 * Hands out one never-freed record by reference; the setter overwrites it in place, so references
 * taken earlier see new colours.
 */
#include "toolkit/textctrl_colors.h"

#include "toolkit/look_notices.h"

vesk_textctrl_colors &get_textctrl_colors() {
  static vesk_textctrl_colors *colors = new vesk_textctrl_colors;
  return *colors;
}

void set_textctrl_colors(const vesk_textctrl_colors &colors) {
  get_textctrl_colors() = colors;
  notify_colors_changed();
}
