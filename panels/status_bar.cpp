/*
 * Lays out, paints and explains the status bar. The setters store the server's values,
 * geometry_changed works out the columns of the texts and the lock icon, and render and on_mouse
 * both use those columns, so what is drawn and what the mouse finds agree. The sky bar is a child
 * window that receives its share of the sky message and paints itself. Whether scrolling is locked
 * is not stored but asked of panel_services() each time.
 */
#include "panels/status_bar.h"

#include <cstdio>

#include "client_interface/wendle_rpc_messages.pb.h"
#include "foundation/utf8_to_ascii.h"
#include "panels/builtin_images.h"
#include "panels/panel_services.h"
#include "toolkit/font.h"
#include "toolkit/global_fonts.h"

namespace {

// Indexed like icon_flags and like the first entries of builtin_bitmaps, so the three orders must
// change together.
const char *const icon_tooltips[vesk_status_bar::ICON_COUNT] = {
    "You are not wielding anything.", "You are asleep.", "Spell 'burning hands'",
    "Spell 'shocking grasp'", "Spell 'sickening touch'"};

constexpr vesk_rgb ping_colour{0, 255, 0};

// The icons start at 2, 20, 38, 56 and 74; the last ends at 91, left of the sky bar's start at
// 100.
int icon_left(int i) { return 2 + 18 * i; }

}  // namespace

wxBEGIN_EVENT_TABLE(vesk_status_bar, vesk_status_display_base)
  EVT_MOUSE_EVENTS(vesk_status_bar::on_mouse)
wxEND_EVENT_TABLE()

vesk_status_bar::vesk_status_bar(wxWindow *parent, wxWindowID id, const wxString &name)
    : vesk_status_display_base(parent, id, name),
      time_colour(0, 0, 0),
      sky_bar(new vesk_sky_bar(this, id, name)) {
  edge_flags = 15;
  reset();
}

vesk_status_bar::~vesk_status_bar() = default;  // the sky bar is a child window

// Also gives time_colour its working grey, replacing the black from the constructor. The sky bar's
// own visibility is set separately from the bar's.
void vesk_status_bar::reset() {
  ping_ms = 0;
  time_text.clear();
  time_colour = vesk_rgb(192, 192, 192);
  for (int &flag : icon_flags) flag = 0;
  Show(false);
  sky_bar->Show(panel_services().get_sky_bar() != 0);
}

void vesk_status_bar::set_sky_and_time(const wendle_rpc::sky_and_time &message) {
  time_text.clear();
  utf8_to_ascii(message.printed_time_of_day_string().c_str(), time_text);
  // The sky bar repaints itself in this call; the refresh below is for the time text.
  sky_bar->set_sky_state(message.outdoors(), message.sky_visible(), message.overcast(),
                         message.aux_4(), message.minute_of_day());
  refresh();
}

void vesk_status_bar::set_icon_flags(const wendle_rpc::icon_bar_data &message) {
  // The indices must match icon_tooltips and the bitmap order used in render.
  icon_flags[0] = message.icon_not_wielding();
  icon_flags[1] = message.icon_asleep();
  icon_flags[2] = message.icon_burning_hands();
  icon_flags[3] = message.icon_shocking_grasp();
  icon_flags[4] = message.icon_sickening_touch();
  refresh();
}

void vesk_status_bar::set_ping_time(int milliseconds) { ping_ms = milliseconds; }

// Works from the right edge inwards: lock, ping, time, with gaps of 10, and the sky bar gets what
// remains. With W = 800, a lock 20 wide and both texts 60 wide, lock_x is 780, the ping spans 710
// to 770, the time 640 to 700, and the sky is 530 wide.
void vesk_status_bar::geometry_changed(bool) {
  int W = 0, H = 0;
  get_backing().GetSize(&W, &H);
  const vesk_font &font = get_button_font();
  const vesk_bitmap *lock = builtin_bitmaps[BUILTIN_SCROLL_LOCK];
  lock_right = W;
  // Without a lock bitmap the icon takes no width and the texts move up to the edge.
  lock_x = W - (lock ? lock->GetWidth() : 0);
  int pw = 0, th = 0, tw = 0, unused = 0;
  // Measures a sample with five digits, matching the "%5d ms" in render, so the layout does not
  // depend on the current ping.
  font.measure_text("00000 ms", &pw, &th);
  text_y = (H - th) / 2;
  ping_right = lock_x - 10;
  ping_x = ping_right - pw;
  font.measure_text("00:00 pm", &tw, &unused);
  time_right = ping_x - 10;
  time_x = time_right - tw;
  int sky_width = time_x - 110;
  // A time_x of 120 gives d = 11 and moves everything so that the time starts at 131. The sky
  // width of 21 is what 131 - 110 would give, so there is no jump at the limit.
  if (time_x <= 130) {
    // Too narrow: the sky keeps a sliver and the texts move right, off the panel if need be.
    int d = 131 - time_x;
    ping_x += d;
    ping_right += d;
    time_x += d;
    time_right += d;
    lock_x += d;
    lock_right += d;
    sky_width = 21;
  }
  sky_bar->set_position_and_size(100, 1, sky_width, H - 2);
  refresh();
}

void vesk_status_bar::render(vesk_bitmap &b) {
  const vesk_font &font = get_button_font();
  b.Clear(vesk_color_black);
  // A ping of 0 counts as no measurement and draws nothing.
  if (ping_ms) {
    char text[100];
    snprintf(text, sizeof text, "%5d ms", ping_ms);
    b.DrawTextTransparent(font, text, ping_x, text_y, ping_colour);
  }
  int w = 0, h = 0;
  font.measure_text(time_text.data(), &w, &h);
  // Aligned to the right by its real width, so a time shorter than the sample still ends at
  // time_right.
  b.DrawTextTransparent(font, time_text.data(), time_right - w, text_y, time_colour);
  if (!panel_services().is_main_display_following() && builtin_bitmaps[BUILTIN_SCROLL_LOCK])
    b.DrawBitmapUseAlpha(*builtin_bitmaps[BUILTIN_SCROLL_LOCK], lock_x, 0);
  for (int i = 0; i < ICON_COUNT; i++)
    if (icon_flags[i] && builtin_bitmaps[i]) b.DrawBitmapUseAlpha(*builtin_bitmaps[i], icon_left(i), 2);
  if (edge_flags) draw_edges(b);
}

// Only the column is compared; the row within the bar does not matter. The event is not skipped,
// so wxWidgets treats it as handled here.
void vesk_status_bar::on_mouse(wxMouseEvent &event) {
  const int mx = event.GetX();
  const int locked = !panel_services().is_main_display_following();
  // Tested before the tooltips, so the click that unlocks returns without changing one.
  if (locked && event.LeftDown() && lock_x <= mx && mx <= lock_right) {
    panel_services().unlock_main_scroll();
    return;
  }
  for (int i = 0; i < ICON_COUNT; i++) {
    // Each icon owns 18 columns, the full spacing, so there are no gaps between them. An icon that
    // is off removes the tooltip.
    if (icon_left(i) <= mx && mx <= icon_left(i) + 17) {
      set_tooltip(icon_flags[i] ? icon_tooltips[i] : nullptr);
      return;
    }
  }
  if (ping_x <= mx && mx <= ping_right)
    set_tooltip("This is the round trip server ping time.\nValues above 500 ms indicate network lag.");
  else if (time_x <= mx && mx <= time_right)
    set_tooltip("This is the in-game time of day.");
  else if (locked && lock_x <= mx && mx <= lock_right)
    set_tooltip("Scrolling is locked (click to unlock).");
  else
    set_tooltip(nullptr);
}
