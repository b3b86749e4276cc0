// A button drawn from five prepared bitmaps (normal, normal with the mouse over it, pressed,
// pressed with the mouse over it, disabled). It follows the mouse and, when pressed, posts a
// button command event (wxEVT_BUTTON, its own window id, itself as the source) to its own event
// queue, from where it reaches the parents like every command event. Nothing else is reported.
//
// Push buttons fire on the left button's press, not its release; leaving the button releases
// it without a second event. Toggle buttons flip between normal and pressed on a press of any
// mouse button and fire each time. A disabled button ignores the mouse entirely.
//
// Only subclasses are made: geometry_changed stays to them. GUI thread only.
#pragma once

#include "toolkit/embedded_window.h"

class vesk_font;

class vesk_image_button : public vesk_embedded_window {
 public:
  enum { STATE_NORMAL = 0, STATE_PRESSED = 1, STATE_DISABLED = 2 };
  enum { BEVEL_NONE = 0, BEVEL_RAISED = 1, BEVEL_SUNKEN = 2 };

  // Named "image button", 20 x 20, all bitmaps 16 x 16, normal, no hover, push mode.
  vesk_image_button(wxWindow *parent, wxWindowID id);
  // The same, hidden and without its platform window until the first Show(true).
  vesk_image_button(vesk_native_later_t, wxWindow *parent, wxWindowID id);

  // Each stores a deep copy and repaints; the hover setters also mark that look as present.
  void set_normal_bitmap(const wxBitmap &bitmap);
  void set_normal_hover_bitmap(const wxBitmap &bitmap);
  void set_pressed_bitmap(const wxBitmap &bitmap);
  void set_pressed_hover_bitmap(const wxBitmap &bitmap);
  void set_disabled_bitmap(const wxBitmap &bitmap);
  // Normal (flag set) or disabled; hover off.
  void set_enabled(int flag);
  // STATE_NORMAL, STATE_PRESSED or STATE_DISABLED.
  void set_state(int value);
  void set_toggle_mode(int value) { toggle_mode = value; }
  int get_state() const { return state; }
  int get_hover() const { return hover; }
  int get_toggle_mode() const { return toggle_mode; }

  bool Show(bool show = true) override;
  void render(vesk_bitmap &backing) override;

  // Clear to the face colour, then a raised (BEVEL_RAISED), sunken (any other but BEVEL_NONE)
  // or no bevel.
  static void fill_with_bevel(vesk_bitmap &bitmap, const vesk_rgb &face, int style);
  // Two-pixel bevel: light (3c + 96) / 2 (at most 255) and dark c / 2 of the face colour c,
  // light at the top left when raised.
  static void draw_bevel(vesk_bitmap &bitmap, int width, int height, const vesk_rgb &face,
                         int style);
  // How many leading characters of the text fit into width - 2 pixels: at least 1, at most 254.
  static int fit_label_length(const vesk_font &font, const char *text, int width);

 protected:
  // Until set, every look of every button shares one blank 16 x 16 bitmap.
  vesk_bitmap normal_bitmap{vesk_bitmap_shared, blank_look()};
  vesk_bitmap normal_hover_bitmap{vesk_bitmap_shared, blank_look()};
  int has_normal_hover = 0;
  vesk_bitmap pressed_bitmap{vesk_bitmap_shared, blank_look()};
  vesk_bitmap pressed_hover_bitmap{vesk_bitmap_shared, blank_look()};
  int has_pressed_hover = 0;
  vesk_bitmap disabled_bitmap{vesk_bitmap_shared, blank_look()};
  int toggle_mode = 0;  // 0 push button, 1 toggle button
  int state = STATE_NORMAL;
  int hover = 0;

 private:
  static const wxBitmap &blank_look();
  void on_mouse(wxMouseEvent &event);
  void post_button_event();
  vesk_bitmap &current_look();

  wxDECLARE_EVENT_TABLE();
};
