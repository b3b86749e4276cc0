/*
 * Draws a button by copying one of five bitmaps, chosen from the state and hover flags, and turns
 * mouse input into state changes and button command events. The bitmap and state setters store
 * their value and ask for a repaint; the bitmap is chosen only when render runs, through
 * current_look. The mouse handler works on the same two flags. The static helpers need no button:
 * they paint bevels and measure how much of a label fits a width.
 */
#include "toolkit/image_button.h"

#include <algorithm>
#include <cstring>

#include "toolkit/font.h"

namespace {
constexpr int DEFAULT_SIDE = 20;
constexpr int MAX_LABEL_FIT = 254;
}  // namespace

wxBEGIN_EVENT_TABLE(vesk_image_button, vesk_embedded_window)
  EVT_MOUSE_EVENTS(vesk_image_button::on_mouse)
wxEND_EVENT_TABLE()

const wxBitmap &vesk_image_button::blank_look() {
  // Made with the first button (the platform is up by then) and kept for the program's life.
  static const auto *blank = new vesk_bitmap();
  return *blank;
}

vesk_image_button::vesk_image_button(wxWindow *parent, wxWindowID id)
    : vesk_embedded_window(parent, id, wxDefaultPosition, wxSize(DEFAULT_SIDE, DEFAULT_SIDE),
                           wxBORDER_NONE, "image button") {}

vesk_image_button::vesk_image_button(vesk_native_later_t, wxWindow *parent, wxWindowID id)
    : vesk_embedded_window(vesk_native_later, parent, id, wxDefaultPosition,
                           wxSize(DEFAULT_SIDE, DEFAULT_SIDE), wxBORDER_NONE, "image button") {}

void vesk_image_button::set_normal_bitmap(const wxBitmap &bitmap) {
  normal_bitmap = bitmap;
  refresh();
}

void vesk_image_button::set_normal_hover_bitmap(const wxBitmap &bitmap) {
  normal_hover_bitmap = bitmap;
  has_normal_hover = 1;
  refresh();
}

void vesk_image_button::set_pressed_bitmap(const wxBitmap &bitmap) {
  pressed_bitmap = bitmap;
  refresh();
}

void vesk_image_button::set_pressed_hover_bitmap(const wxBitmap &bitmap) {
  pressed_hover_bitmap = bitmap;
  has_pressed_hover = 1;
  refresh();
}

void vesk_image_button::set_disabled_bitmap(const wxBitmap &bitmap) {
  disabled_bitmap = bitmap;
  refresh();
}

void vesk_image_button::set_enabled(int flag) {
  // A disabled button ignores the mouse and would miss the leave event, so a hover flag left set
  // could still be on after enabling. It stays off until the next enter event.
  hover = 0;
  state = flag ? STATE_NORMAL : STATE_DISABLED;
  refresh();
}

void vesk_image_button::set_state(int value) {
  state = value;
  refresh();
}

bool vesk_image_button::Show(bool show) {
  // Cleared on showing and on hiding alike, so the button does not reappear with the hover look of
  // an earlier mouse visit.
  hover = 0;
  return vesk_embedded_window::Show(show);
}

vesk_bitmap &vesk_image_button::current_look() {
  // A hover look that was never set falls back to the plain look of the same state instead of
  // showing the blank bitmap.
  if (state == STATE_PRESSED) return hover && has_pressed_hover ? pressed_hover_bitmap : pressed_bitmap;
  if (state == STATE_DISABLED) return disabled_bitmap;
  return hover && has_normal_hover ? normal_hover_bitmap : normal_bitmap;
}

void vesk_image_button::render(vesk_bitmap &backing) { backing.DrawBitmapIgnoreAlpha(current_look(), 0, 0); }

void vesk_image_button::post_button_event() {
  wxCommandEvent event(wxEVT_BUTTON, GetId());
  event.SetEventObject(this);
  // Posting queues the event, so its handlers run after on_mouse has finished with the state and
  // hover flags.
  wxPostEvent(GetEventHandler(), event);
}

void vesk_image_button::on_mouse(wxMouseEvent &event) {
  if (state == STATE_DISABLED) return;
  // Kept for the comparison at the end: mouse movement that changes neither flag causes no
  // repaint.
  const int old_state = state, old_hover = hover;
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_LEAVE_WINDOW) {
    hover = 0;
    // The release may happen outside the window, so a push button returns to normal on leaving.
    // Coming back with the mouse button still held sets only hover.
    if (!toggle_mode) state = STATE_NORMAL;
  } else if (type == wxEVT_ENTER_WINDOW) {
    hover = 1;
  }
  if (toggle_mode) {
    if (event.ButtonDown(wxMOUSE_BTN_ANY)) {
      state = state == STATE_NORMAL ? STATE_PRESSED : STATE_NORMAL;
      post_button_event();
    }
  } else if (type == wxEVT_LEFT_DOWN) {
    state = STATE_PRESSED;
    post_button_event();
  } else if (type == wxEVT_LEFT_UP) {
    state = STATE_NORMAL;
  }
  if (state != old_state || hover != old_hover) refresh();
}

void vesk_image_button::fill_with_bevel(vesk_bitmap &bitmap, const vesk_rgb &face, int style) {
  bitmap.Clear(face);
  if (style == BEVEL_NONE) return;
  draw_bevel(bitmap, bitmap.GetWidth(), bitmap.GetHeight(), face, style);
}

void vesk_image_button::draw_bevel(vesk_bitmap &bitmap, int w, int h, const vesk_rgb &face, int style) {
  // The limit is tested before halving: c = 100 gives 396 / 2 = 198, c = 138 gives 510 / 2 = 255,
  // and c = 139 reaches 513 and is capped at 255.
  auto light_of = [](int c) { return 3 * c + 96 > 511 ? 255 : (3 * c + 96) / 2; };
  const vesk_rgb light(light_of(face.red), light_of(face.green), light_of(face.blue));
  const vesk_rgb dark(face.red / 2, face.green / 2, face.blue / 2);
  const vesk_rgb &top_left = style == BEVEL_RAISED ? light : dark;
  const vesk_rgb &bottom_right = style == BEVEL_RAISED ? dark : light;
  // The end points are staggered so that the two colours meet without sharing a corner: the top
  // line runs to (w - 1, 0) and the right one starts at (w - 1, 1). No line covers (0, 0), which
  // keeps its earlier colour.
  bitmap.DrawLine(0, 1, 0, h - 1, top_left);
  bitmap.DrawLine(1, 1, 1, h - 2, top_left);
  bitmap.DrawLine(1, 0, w - 1, 0, top_left);
  bitmap.DrawLine(1, 1, w - 2, 1, top_left);
  bitmap.DrawLine(w - 1, 1, w - 1, h - 1, bottom_right);
  bitmap.DrawLine(w - 2, 2, w - 2, h - 2, bottom_right);
  bitmap.DrawLine(1, h - 1, w - 1, h - 1, bottom_right);
  bitmap.DrawLine(2, h - 2, w - 2, h - 2, bottom_right);
}

// Adds glyph widths until the limit is passed. With width 22 the limit is 20, so five glyphs of 8
// pixels give 2, as the third would reach 24. Null or empty text still gives 1, so the result can
// exceed the text's length.
int vesk_image_button::fit_label_length(const vesk_font &font, const char *text, int width) {
  if (!text) text = "";
  // Counting stops one past the limit, which is enough to tell that a text is too long.
  const int length = static_cast<int>(strnlen(text, MAX_LABEL_FIT + 1));
  int64_t measured = 0;
  for (int n = 1; n <= MAX_LABEL_FIT; n++) {
    if (n <= length) {
      int w = 0;
      // The mask folds bytes above 127 into the 7-bit range: 193 is measured as 65.
      font.get_glyph_size(static_cast<unsigned char>(text[n - 1]) & 127, &w, nullptr);
      measured += w;
    }
    // Tested before the end of the text, so a last character that overflows is cut too.
    if (measured > width - 2) return std::max(n - 1, 1);
    if (length <= n) return n;
  }
  return MAX_LABEL_FIT;
}
