/*
 * Draws the frame and title bar around the map and keeps the window sized to the renderer's view.
 * The state setters record a value and call refresh(); render() later derives the picture from the
 * fields. Two timer paths also lead there: the animation timer steps the renderer until it comes
 * to rest, and flash timers write flash_state, which picks the frame colour. A change of scale
 * goes to the renderer first, because fit_to_renderer() reads the view size that results.
 */
#include "panels/automap/automap_display.h"

#include <algorithm>

#include "foundation/utf8_to_ascii.h"
#include "panels/automap/automap_host.h"
#include "toolkit/button_theme.h"
#include "toolkit/flash_timer.h"
#include "toolkit/global_fonts.h"
#include "toolkit/gui_timer.h"

namespace {

constexpr int kAnimationPeriodMs = 20;
constexpr int kTitleBarBottom = 20;
constexpr int kTitleCentredMinX = 5;
constexpr int kAreaNameX = 4;
const char kLoggedOutTitle[] = "  Map  ";
const char kCombatTitle[] = "Combat!";
inline constexpr vesk_rgb kCombatColor{255, 128, 128};

}  // namespace

wxBEGIN_EVENT_TABLE(vesk_automap_display, vesk_embedded_window)
  EVT_SET_FOCUS(vesk_automap_display::on_set_focus)
wxEND_EVENT_TABLE()

vesk_automap_display::vesk_automap_display(wxWindow *parent, wxWindowID id, const wxString &name)
    : vesk_embedded_window(parent, id, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE, name),
      renderer(this, wxID_ANY, name + " renderer") {
  fit_to_renderer();
  animation_timer = gui_timer_create();
  animation_timer->context = this;
  animation_timer->callback = animation_callback;
  // The timer runs while the map animates, and stops at the first tick that finds it at rest:
  // an idle client's tick has nothing to step. Each animation that begins starts it again, in
  // time for the next tick, as a timer left running would have stepped it.
  renderer.set_animation_driver(animation_started, this);
  gui_timer_start_forever(animation_timer, kAnimationPeriodMs);
}

vesk_automap_display::~vesk_automap_display() {
  // The driver is detached first: renderer is a member and outlives this body, so an animation
  // beginning after the timer is freed would otherwise still call animation_started().
  renderer.set_animation_driver(nullptr, nullptr);
  gui_timer_free(animation_timer);
  animation_timer = nullptr;
}

void vesk_automap_display::animation_callback(void *context, vesk_gui_timer *timer) {
  auto *display = static_cast<vesk_automap_display *>(context);
  if (display->renderer.animation_tick())
    display->refresh();
  else
    gui_timer_stop(timer);
}

void vesk_automap_display::animation_started(void *context) {
  vesk_gui_timer *timer = static_cast<vesk_automap_display *>(context)->animation_timer;
  // Only a finished timer is started again, so one already running keeps its rhythm. The null test
  // covers a display that has no timer.
  if (timer && timer->finished) gui_timer_start_forever(timer, kAnimationPeriodMs);
}

void vesk_automap_display::flash_callback(void *context, vesk_gui_timer *timer) {
  auto *display = static_cast<vesk_automap_display *>(context);
  // Sequences can overlap, so the timer tells flash_timers which one ticked. They share one
  // flash_state, and the latest tick wins.
  display->flash_state = display->flash_timers.next_frame_state(timer);
  display->refresh();
}

void vesk_automap_display::start_flashing() {
  flash_timers.start(flash_callback, this);
}

void vesk_automap_display::fit_to_renderer() {
  const int v = renderer.view_size;
  // A view of 230 gives a window of 232 x 253: columns 0 and 231 and row 252 stay free for the
  // frame.
  set_size(v + 2, v + AUTOMAP_TITLE_HEIGHT + 1);
  renderer.set_position_and_size(1, AUTOMAP_TITLE_HEIGHT, v, v);
  refresh();
}

void vesk_automap_display::set_scale(int n) {
  renderer.set_scale(n);
  fit_to_renderer();
}

void vesk_automap_display::increase_scale() {
  renderer.increase_scale();
  fit_to_renderer();
}

void vesk_automap_display::decrease_scale() {
  renderer.decrease_scale();
  fit_to_renderer();
}

int vesk_automap_display::get_width() const { return GetClientSize().GetWidth(); }

int vesk_automap_display::get_height() const { return GetClientSize().GetHeight(); }

void vesk_automap_display::reset() {
  in_combat = 0;
  area_name.clear();
  renderer.reset();
}

void vesk_automap_display::enter_combat() {
  in_combat = 1;
  refresh();
}

void vesk_automap_display::leave_combat() {
  in_combat = 0;
  refresh();
}

void vesk_automap_display::set_area_name(const char *text) {
  area_name.clear();
  utf8_to_ascii(text ? text : "(null)", area_name);
  refresh();
}

void vesk_automap_display::button_font_changed() { refresh(); }

void vesk_automap_display::button_theme_changed() { refresh(); }

void vesk_automap_display::on_set_focus(wxFocusEvent &event) {
  // Skipping the event leaves it to the default handling when the host could not move the focus.
  if (!vesk_automap_get_host().transfer_focus(this)) event.Skip();
}

void vesk_automap_display::render(vesk_bitmap &backing) {
  const int w = backing.GetWidth(), h = backing.GetHeight();
  backing.DrawFilledRectangle(1, 1, w - 2, kTitleBarBottom, vesk_color_black);

  const vesk_font &font = get_button_font();
  int combat_w = 0, glyph_h = 0;
  vesk_bitmap::MeasureText(font, kCombatTitle, &combat_w, &glyph_h);
  const int y = (kTitleBarBottom - glyph_h) / 2 + 1;
  // Both centred titles use the width of "Combat!": with w = 232 and combat_w = 50, x is 116 - 25
  // = 91. On a narrow panel x stops at 5.
  const int centred_x = std::max(w / 2 - combat_w / 2, kTitleCentredMinX);
  // Being logged out wins over combat, and combat over the area name.
  if (!vesk_automap_get_host().logged_in())
    backing.DrawTextTransparent(font, kLoggedOutTitle, centred_x, y, vesk_color_white);
  else if (in_combat)
    backing.DrawTextTransparent(font, kCombatTitle, centred_x, y, kCombatColor);
  else
    backing.DrawTextTransparent(font, area_name.data(), kAreaNameX, y, vesk_color_white);

  vesk_rgb frame = get_button_theme().colors[0];
  if (flash_state == 1) frame = vesk_color_white;
  if (flash_state == 2) frame = vesk_color_black;
  backing.DrawLine(0, 0, w - 1, 0, frame);
  backing.DrawLine(w - 1, 0, w - 1, h - 1, frame);
  backing.DrawLine(w - 1, h - 1, 0, h - 1, frame);
  backing.DrawLine(0, h - 1, 0, 0, frame);
  backing.DrawLine(0, AUTOMAP_TITLE_HEIGHT - 1, w - 1, AUTOMAP_TITLE_HEIGHT - 1, frame);
  // The frame lines also cover the corner pixels, so these are blackened last.
  for (int cx : {0, w - 1})
    for (int cy : {0, h - 1}) backing.SetPixel(cx, cy, vesk_color_black);
}
