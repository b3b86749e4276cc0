/*
 * Label, lit flag, alignment, size, font and theme changes all funnel into render_states, which
 * redraws the full set of looks instead of patching one. It paints them in turn on one scratch
 * bitmap of the backing's size and passes each to its setter before the next fill covers it.
 * Within a look the order is face, hover frame, label, so the label ends up on top.
 */
#include "toolkit/button.h"

#include <algorithm>
#include <cstring>

#include "foundation/text_copy.h"
#include "toolkit/button_theme.h"
#include "toolkit/global_fonts.h"

namespace {
constexpr int MAX_DRAWN_LABEL = 254;
constexpr int LEFT_LABEL_X = 2;
}  // namespace

vesk_button::vesk_button(wxWindow *parent, wxWindowID id) : vesk_image_button(parent, id) {}

vesk_button::vesk_button(vesk_native_later_t, wxWindow *parent, wxWindowID id)
    : vesk_image_button(vesk_native_later, parent, id) {}

void vesk_button::native_created() { render_states(); }

void vesk_button::set_label(const char *text) {
  safe_strcpy(label, text ? text : "", LABEL_SIZE);
  render_states();
}

void vesk_button::set_lit(int flag) {
  lit = flag;
  render_states();
}

void vesk_button::set_alignment(int value) {
  if (value == alignment) return;
  alignment = value;
  render_states();
}

void vesk_button::geometry_changed(bool size_changed) {
  if (size_changed) render_states();
}

void vesk_button::button_font_changed() { render_states(); }

void vesk_button::button_theme_changed() { render_states(); }

void vesk_button::render_states() {
  // Nothing shows the looks before the platform window exists; it renders them when made.
  if (!has_native()) return;
  // Entries 1 to 5 colour the lit normal looks, 6 to 10 the unlit ones, 11 to 13 the pressed
  // looks, 14 to 18 those in toggle mode, 19 and 20 the disabled look.
  const vesk_rgb *c = get_button_theme().colors;
  vesk_bitmap &backing = get_backing();
  vesk_bitmap scratch(backing.GetWidth(), backing.GetHeight());

  fill_with_bevel(scratch, c[toggle_mode ? 14 : 12], BEVEL_SUNKEN);
  draw_label(scratch, label, c[toggle_mode ? 15 : 13]);
  set_pressed_bitmap(scratch);

  fill_with_bevel(scratch, c[toggle_mode ? 17 : 12], BEVEL_SUNKEN);
  scratch.DrawBorder(c[toggle_mode ? 16 : 11]);
  draw_label(scratch, label, c[toggle_mode ? 18 : 13]);
  set_pressed_hover_bitmap(scratch);

  fill_with_bevel(scratch, c[lit ? 1 : 6], BEVEL_RAISED);
  draw_label(scratch, label, c[lit ? 2 : 7]);
  set_normal_bitmap(scratch);

  fill_with_bevel(scratch, c[lit ? 4 : 9], BEVEL_RAISED);
  scratch.DrawBorder(c[lit ? 3 : 8]);
  draw_label(scratch, label, c[lit ? 5 : 10]);
  set_normal_hover_bitmap(scratch);

  fill_with_bevel(scratch, c[19], BEVEL_RAISED);
  draw_label(scratch, label, c[20]);
  set_disabled_bitmap(scratch);
}

void vesk_button::draw_label(vesk_bitmap &bitmap, const char *text, const vesk_rgb &color) {
  if (!text) text = "";
  const vesk_font &font = get_button_font();
  // Layout follows the backing's size, not that of the bitmap passed in.
  const int w = get_backing().GetWidth(), h = get_backing().GetHeight();
  // The cap leaves room in the buffer for the terminator.
  const int n = std::min(fit_label_length(font, text, w), MAX_DRAWN_LABEL);
  char shown[MAX_DRAWN_LABEL + 1];
  const size_t kept = strnlen(text, static_cast<size_t>(n));
  std::memcpy(shown, text, kept);
  shown[kept] = 0;
  int tw = 0, th = 0;
  font.measure_text(shown, &tw, &th);
  // Width 80 and text 30 give 40 - 15 = 25; text wider than the button would go negative, so it
  // starts at 0.
  const int x = alignment < 0 ? LEFT_LABEL_X : std::max(w / 2 - tw / 2, 0);
  const int y = std::max(h / 2 - th / 2, 0);
  bitmap.DrawTextTransparent(font, shown, x, y, color);
}
