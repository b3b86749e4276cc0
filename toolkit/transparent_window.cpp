/*
 * Updates the stored rectangle or flag before calling the subclass's override, which can therefore
 * already read the new members.
 */
#include "toolkit/transparent_window.h"

vesk_transparent_window::vesk_transparent_window(wxWindow *parent) : parent(parent) {}

vesk_transparent_window::~vesk_transparent_window() {}

void vesk_transparent_window::set_position_and_size(int new_x, int new_y, int new_w, int new_h) {
  x = new_x;
  y = new_y;
  w = new_w;
  h = new_h;
  layout(x, y, w, h);
}

void vesk_transparent_window::set_shown(int value) {
  shown = value;
  // Any nonzero value shows: 2 passes true, while shown keeps 2.
  show(value != 0);
}
