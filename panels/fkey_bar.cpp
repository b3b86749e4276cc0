/*
 * Shows the server's key bindings on a row of buttons. The manager turns each configuration
 * message into a plan and sets up or clears the button it names; the button then cuts the text,
 * wraps it into two lines and paints one bitmap for each look. Those bitmaps are painted again
 * when the activity, size, font or theme changes, while flashing only adds a border at render
 * time. Wrapping has to come before painting, because the painter draws the stored lines.
 */
#include "panels/fkey_bar.h"

#include <algorithm>
#include <cstdio>

#include "foundation/library_notify.h"
#include "panels/fkey_wrap.h"
#include "panels/panel_services.h"
#include "toolkit/button_theme.h"
#include "toolkit/font.h"
#include "toolkit/global_fonts.h"

// Integer division rounds down: size 10 gives 30 / 4 = 7, and size 1 gives 0, which is raised to
// 1.
int fkey_label_point_size(int button_point_size) {
  return std::max((3 * button_point_size) / 4, 1);
}

namespace {

// The button font at the label size (a plain font: no glyphs are rendered for it).
wxFont fkey_label_font_wanted() {
  wxFont font(get_button_font());
  font.SetPointSize(fkey_label_point_size(get_button_font().GetPointSize()));
  return font;
}

// Every one of the twelve buttons hears a button-font change: only the first finds the label
// font out of date, so its glyphs are rendered once, and not at all when nothing changed.
void refresh_fkey_label_font() {
  const wxFont wanted = fkey_label_font_wanted();
  vesk_font &font = get_fkey_label_font();
  if (font == wanted) return;
  font = wanted;
}

}  // namespace

vesk_font &get_fkey_label_font() {
  // Created on the first call from the button font of that moment and never deleted. A later font
  // change assigns to this same object, so references handed out earlier stay valid.
  static vesk_font *font = new vesk_font(fkey_label_font_wanted());
  return *font;
}

wxBEGIN_EVENT_TABLE(vesk_fkey_button, vesk_image_button)
  EVT_BUTTON(wxID_ANY, vesk_fkey_button::clicked)
wxEND_EVENT_TABLE()

vesk_fkey_button::vesk_fkey_button(wxWindow *parent, int number)
    : vesk_image_button(parent, number), key_number(number) {
  setup(nullptr, 0, 0);
}

void vesk_fkey_button::setup(const char *text, int new_active, int new_configured) {
  action_text = text ? cut_to_buffer(text, BUTTON_COMMAND_SIZE) : std::string();
  char name[32];
  // Key 3 becomes "f03" in key_name and "F3" in key_label; only the label is painted.
  snprintf(name, sizeof name, "f%02d", key_number);
  key_name = name;
  snprintf(name, sizeof name, "F%d", key_number);
  key_label = name;
  active = new_active;
  configured = new_configured;
  wrap();
  render_states();
}

void vesk_fkey_button::clear() { setup(nullptr, 0, 0); }

void vesk_fkey_button::set_active(int flag) {
  active = flag;
  render_states();
}

void vesk_fkey_button::wrap() {
  int w = 0;
  get_backing().GetSize(&w, nullptr);
  const vesk_font &font = get_button_font();
  // The wrapper calls this once for the whole text and again for what is left for the second line,
  // each time against the button's current width.
  fkey_lines lines = wrap_action_text(action_text.c_str(), [&](const char *text) {
    return fit_label_length(font, text, w);
  });
  line1 = lines.line1;
  line2 = lines.line2;
}

void vesk_fkey_button::render_states() {
  int w = 0, h = 0;
  get_backing().GetSize(&w, &h);
  const vesk_rgb *c = get_button_theme().colors;
  const vesk_font &font = get_button_font();
  const vesk_font &small = get_fkey_label_font();
  int label_w = 0, label_h = 0, h1 = 0, unused = 0;
  small.measure_text(key_label.c_str(), &label_w, &label_h);
  font.measure_text(line1.c_str(), &unused, &h1);
  // The action lines start below the key label, and the second overlaps the first by one pixel:
  // with a label height of 10 and a line height of 12 they start at 11 and 22.
  const int y0 = label_h + 1;
  vesk_bitmap scratch(w, h);
  auto paint = [&](const vesk_rgb &face, int style, const vesk_rgb *frame, const vesk_rgb &text) {
    fill_with_bevel(scratch, face, style);  // 1 raised, 2 sunken
    if (frame) scratch.DrawBorder(*frame);
    scratch.DrawTextTransparent(small, key_label.c_str(), 2, 2, vesk_color_white);
    // An inactive button keeps its stored action text and lines but does not show them, so
    // set_active can bring them back without a new setup.
    if (active) {
      scratch.DrawTextTransparent(font, line1.c_str(), 2, y0, text);
      scratch.DrawTextTransparent(font, line2.c_str(), 2, y0 + h1 - 1, text);
    }
  };
  // Each look is painted from scratch and handed over before the next one reuses the bitmap.
  // Pressed looks are sunken and the others raised; only the two normal looks choose their face by
  // the active flag.
  paint(c[12], 2, &c[11], c[13]);
  set_pressed_bitmap(scratch);
  paint(c[12], 2, &c[11], c[13]);
  set_pressed_hover_bitmap(scratch);
  paint(active ? c[1] : c[19], 1, nullptr, c[2]);
  set_normal_bitmap(scratch);
  paint(active ? c[4] : c[6], 1, active ? &c[3] : &c[8], c[5]);
  set_normal_hover_bitmap(scratch);
  paint(c[19], 1, nullptr, c[20]);
  set_disabled_bitmap(scratch);
}

void vesk_fkey_button::geometry_changed(bool) {
  // The line breaks depend on the width, so they are worked out again before the looks are
  // painted.
  wrap();
  render_states();
}

void vesk_fkey_button::render(vesk_bitmap &backing) {
  vesk_image_button::render(backing);
  // The flash border goes on top of the finished look, white for state 1 and black for state 2;
  // with other values the button looks as usual.
  if (flash_state == 1) backing.DrawBorder(vesk_color_white);
  if (flash_state == 2) backing.DrawBorder(vesk_color_black);
}

void vesk_fkey_button::button_font_changed() {
  refresh_fkey_label_font();
  render_states();
}

void vesk_fkey_button::button_theme_changed() { render_states(); }

void vesk_fkey_button::start_flashing() { flashes.start(flash_callback, this); }

void vesk_fkey_button::flash_callback(void *context, vesk_gui_timer *timer) {
  // The callback is static, so the button travels as the context pointer given to start. A refresh
  // is enough here, since the flash is not part of the stored bitmaps.
  auto *button = static_cast<vesk_fkey_button *>(context);
  button->flash_state = button->flashes.next_frame_state(timer);
  button->refresh();
}

void vesk_fkey_button::clicked(wxCommandEvent &) {
  panel_services().transfer_focus_main(this);
  panel_services().unlock_main_scroll();
}

vesk_fkey_manager::vesk_fkey_manager(wxWindow *parent, int) : vesk_transparent_window(parent) {
  for (int i = 0; i < FKEY_BUTTON_COUNT; i++) buttons[i] = new vesk_fkey_button(parent, i + 1);
}

void vesk_fkey_manager::show(bool flag) {
  for (vesk_fkey_button *button : buttons) button->Show(flag);
}

void vesk_fkey_manager::layout(int gx, int gy, int, int gh) {
  // Each button is a square 5 pixels less than the bar's height, with 3 pixels between neighbours:
  // a height of 35 gives 30-pixel squares that start 33 apart.
  const int d = std::max(1, gh - 5);
  for (int i = 0; i < FKEY_BUTTON_COUNT; i++)
    buttons[i]->set_position_and_size(gx + 3 + i * (d + 3), gy + 3, d, d);
}

void vesk_fkey_manager::set_logged_in(int flag) {
  for (vesk_fkey_button *button : buttons) button->set_active(flag & 255);
}

void vesk_fkey_manager::setup_button(const wendle_rpc::button_configuration &message) {
  fkey_button_plan plan = plan_fkey_button(message);
  // This must return before the array is used: plan.number - 1 serves as the index below with no
  // further check.
  if (plan.what == fkey_button_plan::IGNORE) {
    if (debug_level > 1)
      debug_printf("Warning in vesk_fkey_manager::setup_button(), requested button number %d "
                   "is bogus.  Ignoring.\n",
                   plan.number);
    return;
  }
  if (plan.what == fkey_button_plan::SET)
    buttons[plan.number - 1]->setup(plan.action.c_str(), 1, 1);
  else
    buttons[plan.number - 1]->clear();
}

void vesk_fkey_manager::clear_all() {
  for (vesk_fkey_button *button : buttons) button->clear();
}
