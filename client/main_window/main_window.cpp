// Construction of the main window and the whole client, docking of the left-column panels, and
// the layout of every child.
#include "client/main_window/main_window.h"

#include <algorithm>

#include <wx/dcclient.h>

#include "client/main_window/background.h"
#include "client/main_window/client_text_windows.h"
#include "client/main_window/command_line_editor.h"
#include "client/main_window/input_window.h"
#include "client/main_window/main_window_automap_host.h"
#include "client/main_window/main_window_config_host.h"
#include "client/main_window/main_window_layout.h"
#include "client/main_window/panel_services_host.h"
#include "client/main_window/popup_manager.h"
#include "client/main_window/popup_menu.h"
#include "client/menu_ids.h"
#include "client/settings/config_directory.h"
#include "client/settings/wendle_config.h"
#include "foundation/host_port.h"
#include "foundation/library_notify.h"
#include "net/server_main.h"
#include "panels/automap/automap_display.h"
#include "panels/automap/automap_frame.h"
#include "panels/direction_buttons.h"
#include "panels/fkey_bar.h"
#include "panels/group_display.h"
#include "panels/hint_buttons.h"
#include "panels/status_bar.h"
#include "panels/status_display.h"
#include "sound/audio/audio_output.h"
#include "sound/audio/soundpack.h"
#include "sound/update/soundpack_updater.h"
#include "sound/update/web_host.h"
#include "toolkit/channel_window.h"
#include "toolkit/dialog_placement.h"
#include "toolkit/display_size.h"
#include "toolkit/keyboard/keyboard_home.h"
#include "toolkit/row_painter.h"
#include "toolkit/wx_app.h"

vesk_mw *main_window = nullptr;
int main_window_ready = 0;

namespace {

// The soundpack's manifest could not be saved (the updater's thread tells it once, through the
// main loop). The updater names its files relative to the configuration directory, the working
// directory; the player knows them by that directory's path.
void tell_manifest_not_saved(const char *path, const char *reason) {
  if (!main_window || !main_window_ready) return;
  std::string shown = path ? path : "";
  if (shown.compare(0, 2, "./") == 0) shown.erase(0, 2);
  if (const char *directory = vesk_client_get_config_directory())
    shown = std::string(directory) + "/" + shown;
  main_window->print_main_message(("Unable to save soundpack manifest file '" + shown +
                                   "': " + (reason ? reason : "") +
                                   ".  Soundpack update failed, trying again in ten minutes.")
                                      .c_str());
}

}  // namespace

wxBEGIN_EVENT_TABLE(vesk_mw, vesk_frame)
  EVT_TIMER(kMainAutosaveTimerId, vesk_mw::autosave_handler)
  EVT_SET_FOCUS(vesk_mw::focus_handler)
  EVT_CHILD_FOCUS(vesk_mw::child_focus_handler)
  EVT_CLOSE(vesk_mw::OnClose)
  EVT_PAINT(vesk_mw::repaint_handler)
  EVT_ERASE_BACKGROUND(vesk_mw::erase_background_handler)
  EVT_MOUSE_EVENTS(vesk_mw::mouse_handler)
wxEND_EVENT_TABLE()

vesk_mw::vesk_mw(const wxString &title, const wxPoint &position, const wxSize &size)
    : vesk_frame(nullptr, wxID_ANY, title, position, size,
                 wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN),
      autosave_timer(this, kMainAutosaveTimerId) {
  main_window = this;
  // Typed keys belong to the command line, which this window holds; its dialogs and choosers show
  // on its monitor.
  vesk_keyboard_set_home(this);
  vesk_keep_dialogs_on_monitor();
  // The paint handler covers the whole client area, so nothing is erased first (the platform
  // would prepare a drawing context for the erase on every paint).
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  background = new vesk_background();
  main_window_install_config_host();

  // The soundpack lives as long as the window: the sound layer needs it from the first message
  // on; the destructor stops the audio output before it lets the soundpack go.
  soundpack = new vesk_soundpack();
  parser = text_parser();

  // Children, in this order.
  main_window_install_panel_services();
  input_window = new vesk_input_window(this, wxID_ANY, "main input window");
  command_line_ = input_window->editor;
  command_line_->set_keypad_walking(WendleConfig::GetKeypadWalking());
  main_display = new vesk_main_ansi_display(this, wxID_ANY, wxEmptyString);
  output_display = main_display;
  // The menu bar comes in step 8 below.
  direction_buttons = new vesk_direction_buttons(this, wxID_ANY);
  hint_buttons = new vesk_hint_buttons(this, wxID_ANY);
  fkey_manager = new vesk_fkey_manager(this, wxID_ANY);
  popup_manager = new vesk_popup_manager(this, wxID_ANY);
  Bind(wxEVT_MENU, [this](wxCommandEvent &event) { popup_menu_handle(event.GetId(), popup_manager); },
       MENU_POPUP_FIRST, MENU_POPUP_RESET_POSITIONS);
  channel_window = new vesk_channel_window(this);
  group_display = new vesk_group_display(this, wxID_ANY, "main group display");
  group_display->Show(false);
  status_display = new vesk_status_display(this, wxID_ANY, "main status display");
  status_bar = new vesk_status_bar(this, wxID_ANY, "main status bar");
  status_bar->Show(false);
  main_window_install_automap_host();
  automap_frame = new vesk_automap_frame(this, wxID_ANY, "Quellmoor Map");
  automap_display = new vesk_automap_display(this, wxID_ANY, "main automap");
  create_confirm_dialogs();
  build_menu_bar();
  WendleConfig::instance().sync_menus();

  SetBackgroundColour(*wxBLACK);
  command_line_->SetFocus();
  dock_automap();
  dock_group_display();
  apply_automap_visibility();
  set_tooltips_enabled(WendleConfig::GetButtonTooltips() ? 1 : 0);

  main_window_ready = 1;
  main_window_show_held_messages();
  // The software timers' ticks ride on the pass timer, after the pass: the loop wakes once a
  // tick and dispatches one timer, not two falling due together.
  pass_timer.set_tick(
      [](void *window) {
        static_cast<vesk_mw *>(window)->tick();
        vesk_wx_carried_tick();
      },
      this);
  pass_timer.start(kMainPassIntervalMs);
  pass_wake.set_wake([](void *window) { static_cast<vesk_mw *>(window)->wake(); }, this);
  server_main_set_output_hook([] {
    if (main_window) main_window->output_queued();
  });
  vesk_wx_carry_ticks(&pass_timer);
  vesk_wx_set_timer_interval(kMainPassIntervalMs);
  autosave_timer.Start(kMainAutosaveIntervalMs, wxTIMER_CONTINUOUS);

  // Audio check: a machine without a usable output runs without sound, and says so once. The
  // start waits for the output only briefly: a sound server that does not answer holds neither
  // the window nor the connection, and counts as there (audio_output.h).
  if ((WendleConfig::GetSystemAudio() || WendleConfig::GetSystemMusic()) && !is_audio_enabled() &&
      !start_portaudio())
    switch_sound_off_without_output();
  if (!WendleConfig::GetSystemAudio()) soundpack->mute_sound_effects();
  if (!WendleConfig::GetSystemMusic()) soundpack->music_try_suspend_all_channels();

  connection = connection_holder();
  connect_to_server(0);

  // The soundpack lives in the configuration directory, which is the working directory once
  // set up; its files are named relative to it.
  soundpack->set_paths(vesk_client_get_config_directory() ? "." : nullptr, nullptr);
  start_client_soundpack_updater(*soundpack, tell_manifest_not_saved);
}

void vesk_mw::switch_sound_off_without_output() {
  if (debug_level > 1)
    debug_printf("Warning in vesk_mw::delayed_initialization() - unable to open audio path.  Disabling in config.\n");
  WendleConfig::SetSystemAudio(0);
  WendleConfig::SetSystemMusic(0);
}

vesk_mw::~vesk_mw() {
  pending_text.clear();
  autosave_timer.Stop();
  pass_timer.stop();
  vesk_wx_release_ticks(&pass_timer);
  if (main_window == this) server_main_set_output_hook(nullptr);
  // Nothing the mixer still plays may outlive what it came from.
  if (is_audio_enabled()) stop_portaudio();
  delete soundpack;
  soundpack = nullptr;
  if (main_window == this) main_window = nullptr;
  if (vesk_keyboard_home() == this) vesk_keyboard_set_home(nullptr);
  delete background;
  background = nullptr;
  // The layout groups are no windows: the toolkit destroys their buttons with this window, but
  // the groups themselves are ours.
  delete direction_buttons;
  delete hint_buttons;
  delete fkey_manager;
  delete popup_manager;
  delete channel_window;
  direction_buttons = nullptr;
  hint_buttons = nullptr;
  fkey_manager = nullptr;
  popup_manager = nullptr;
  channel_window = nullptr;
}

void vesk_mw::notify_of_resize(wxSizeEvent &event) {
  event.Skip();
  if (!main_window_ready) {
    if (debug_level > 1)
      debug_printf(
          "vesk_mw::notify_of_resize() - windows bug triggered, constructor not yet finished.  "
          "Ignoring.\n");
    return;
  }
  int w = 0, h = 0;
  GetClientSize(&w, &h);
  if (w == last_client_width && h == last_client_height) {
    if (debug_level > 1) debug_printf("vesk_mw::notify_of_resize() - ignoring double resize.\n");
    return;
  }
  if (w && h) {
    last_client_width = w;
    last_client_height = h;
  }
  relayout();
}

void vesk_mw::laid_out_size(int *width, int *height) const {
  GetClientSize(width, height);
  int screen_width = 0, screen_height = 0;
  if (!get_screen_extent(const_cast<vesk_mw *>(this), &screen_width, &screen_height)) return;
  *width = std::min(*width, screen_width);
  *height = std::min(*height, screen_height);
}

void vesk_mw::layout_children() {
  layout_inputs in;
  laid_out_size(&in.width, &in.height);
  in.last_width = last_client_width;
  in.last_height = last_client_height;
  if (in.width == 0 || in.height == 0) {
    // The last real size, as the layout falls back to it, within the screen as well.
    int screen_width = 0, screen_height = 0;
    if (get_screen_extent(this, &screen_width, &screen_height)) {
      in.last_width = std::min(in.last_width, screen_width);
      in.last_height = std::min(in.last_height, screen_height);
    }
  }
  redraw_background();
  in.direction_button_enable = WendleConfig::GetDirectionButtonEnable();
  in.hint_button_enable = WendleConfig::GetHintButtonEnable();
  in.current_layout = WendleConfig::GetCurrentLayout();
  in.automap_docked = WendleConfig::GetAutomapDocked();
  in.automap_display = WendleConfig::GetAutomapDisplay() && automap_display != nullptr;
  in.group_status_display = WendleConfig::GetGroupStatusDisplay();
  in.fkey_button_display = WendleConfig::GetFkeyButtonDisplay();
  in.popup_display = WendleConfig::GetPopupDisplay();
  in.status_bar = WendleConfig::GetStatusBar();
  in.input_height = WendleConfig::GetInputHeight();
  in.hpbar_enable = WendleConfig::GetHpbarEnable();
  in.exp_display = WendleConfig::GetExpDisplay();
  in.enemy_hpbar_enable = WendleConfig::GetEnemyHpbarEnable();
  in.logged_in = login_state == LOGIN_STATE_LOGGED_IN;
  in.channel_window_enable = WendleConfig::GetChannelWindowEnable();
  in.channel_window_height = WendleConfig::GetChannelWindowHeight();
  // The panels' own sizes.
  in.group_height = group_display ? group_display->compute_height() : 1;
  in.fkey_width = fkey_manager ? fkey_manager->get_width_for_height(kButtonRowHeight) : 0;
  if (automap_display) {
    in.automap_width = automap_display->get_width();
    in.automap_height = automap_display->get_height();
  }
  layout_result out = compute_main_layout(in);

  // Each panel takes its rectangle.
  place_button_panels(in, out);
  place_status_panels(in, out);
  if (automap_display && !in.automap_docked) {
    automap_frame->set_inside_size(in.automap_width, in.automap_height);
    automap_display->set_position_and_size(0, 0, in.automap_width, in.automap_height);
  } else if (automap_display && out.automap.placed) {
    const layout_rect &r = out.automap;
    automap_display->set_position_and_size(r.x, r.y, r.w, r.h);
  }
  const layout_rect &input = out.input_window;
  input_window->set_position_and_size(input.x, input.y, input.w, input.h);
  const layout_rect &text = out.main_display;
  main_display->set_position_and_size(text.x, text.y, text.w, text.h);
  main_display->unlock_scrollback();
}

void vesk_mw::place_button_panels(const layout_inputs &in, const layout_result &out) {
  if (direction_buttons) {
    const layout_rect &r = out.direction_pad;
    if (r.placed) direction_buttons->set_position_and_size(r.x, r.y, r.w, r.h);
    direction_buttons->set_shown(in.direction_button_enable != 0);
  }
  if (hint_buttons) {
    const layout_rect &r = out.hint_buttons;
    if (r.placed) hint_buttons->set_position_and_size(r.x, r.y, r.w, r.h);
    hint_buttons->set_shown(in.hint_button_enable != 0);
  }
  if (fkey_manager) {
    const layout_rect &r = out.fkey_bar;
    if (r.placed) fkey_manager->set_position_and_size(r.x, r.y, r.w, r.h);
    fkey_manager->set_shown(in.fkey_button_display != 0);
  }
  if (channel_window) {
    const layout_rect &r = out.channel_window;
    if (r.placed) channel_window->set_position_and_size(r.x, r.y, r.w, r.h);
    channel_window->set_shown(r.placed);
  }
  if (popup_manager) {
    const layout_rect &r = out.popup_row;
    if (r.placed) popup_manager->set_position_and_size(r.x, r.y, r.w, r.h);
    popup_manager->set_shown(in.popup_display != 0);
  }
}

void vesk_mw::place_status_panels(const layout_inputs &in, const layout_result &out) {
  if (group_display && out.group_display.placed && group_display->placement == 1) {
    const layout_rect &r = out.group_display;
    group_display->set_position_and_size(r.x, r.y, r.w, r.h);
    group_display->refresh();
  }
  if (status_bar && out.status_bar.placed) {
    const layout_rect &r = out.status_bar;
    status_bar->set_position_and_size(r.x, r.y, r.w, r.h);
    status_bar->refresh();
  }
  if (status_display) {
    status_display->edge_flags = 15;
    status_display->show_vitals = in.hpbar_enable;
    status_display->show_exp = in.exp_display;
    status_display->show_enemy = in.enemy_hpbar_enable;
    if (out.status_display.placed) {
      const layout_rect &r = out.status_display;
      status_display->set_position_and_size(r.x, r.y, r.w, r.h);
      status_display->refresh();
    }
  }
}

void vesk_mw::relayout() {
  layout_children();
  Refresh(true);
  relayout_needed = 0;
}

void vesk_mw::dock_group_display() {
  if (!group_display) return;
  const int placement = group_display->placement;
  if (WendleConfig::GetCurrentLayout() == 0) {
    if (group_display->GetParent() != main_display) group_display->Reparent(main_display);
    main_display->group_overlay = group_display;
    group_display->placement = 2;
  } else {
    if (group_display->GetParent() != this) group_display->Reparent(this);
    group_display->placement = 1;
  }
  // Its bars grow from the other side now: a panel that keeps its size is drawn again too.
  if (group_display->placement != placement) group_display->refresh();
}

void vesk_mw::dock_automap() {
  if (!automap_display) return;
  const int shown = WendleConfig::GetAutomapDisplay() != 0;
  automap_display->Show(shown);
  if (WendleConfig::GetAutomapDocked()) {
    // Layout 0: an overlay in the main text, placed by the main display; else the left column.
    if (WendleConfig::GetCurrentLayout() == 0) {
      automap_display->Reparent(main_display);
      main_display->automap_overlay = automap_display;
    } else {
      automap_display->Reparent(this);
    }
    automap_frame->Hide();
  } else {
    const int w = automap_display->get_width(), h = automap_display->get_height();
    automap_display->Reparent(automap_frame);
    automap_frame->set_inside_size(w, h);
    automap_display->set_position_and_size(0, 0, w, h);
    show_automap_frame(shown);
    automap_frame->Refresh(true);
  }
}

void vesk_mw::notify_of_map() {
  if (automap_display && !WendleConfig::GetAutomapDocked() && WendleConfig::GetAutomapDisplay() &&
      !automap_frame->IsShown())
    show_automap_frame(true);
}

// The undocked map floats on this window as its tool window, and a window manager keeps it
// above this one only when this one was mapped first: mapped the other way round (the map's
// window shown while this one still waited for its first map, which the toolkit holds back until
// the manager has told the size of its frame), openbox stacked this window over it and the map
// showed nowhere. So the map's window shows once this one has mapped.
void vesk_mw::show_automap_frame(bool shown) { automap_frame->Show(shown && is_mapped()); }

void vesk_mw::apply_layout_mode() {
  dock_automap();
  dock_group_display();
  redraw_background();
  relayout_needed = 1;
}

void vesk_mw::redraw_background() {
  if (!background) return;
  int w = 0, h = 0;
  laid_out_size(&w, &h);
  background->redraw(w, h, WendleConfig::GetThemeBgSetting(),
                     WendleConfig::GetCurrentBackgroundTheme());
}

void vesk_mw::repaint_handler(wxPaintEvent &) {
  // Most paints of the main window come from a panel that changed: the background behind it
  // cannot be seen, and a paint context with the whole background would cost more than the
  // panel's own copy.
  wxRegion shows;
  const int exact = paint_region_outside_panels(shows);
  if (exact && shows.IsEmpty()) return;
  wxPaintDC dc(this);
  if (background) {
    int w = 0, h = 0;
    laid_out_size(&w, &h);
    // Empty without a usable web host: the logo then stands without a link text.
    char web_host[HOST_AUTHORITY_SIZE];
    web_authority_from_environment(web_host, sizeof web_host);
#ifdef __WXGTK3__
    cairo_t *context = GTKPaintContext();
#else
    cairo_t *context = nullptr;
#endif
    if (!background->paint(dc, context, exact ? &shows : nullptr, w, h,
                           WendleConfig::GetCurrentLayout(), web_host)) {
#ifdef __WXGTK3__
      vesk_row_painter_repaint_later(GTKGetDrawingWindow());
#endif
    }
    // Beyond the laid-out part (a window larger than the screen) the window is plain black.
    const wxSize client = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    if (client.GetWidth() > w) dc.DrawRectangle(w, 0, client.GetWidth() - w, client.GetHeight());
    if (client.GetHeight() > h) dc.DrawRectangle(0, h, w, client.GetHeight() - h);
    const logo_placement &p = background->get_placement();
    link_x = p.link_x;
    link_y = p.link_y;
    link_width = p.link_width;
    link_height = p.link_height;
  }
  paint_hook(dc);
}

void vesk_mw::mouse_handler(wxMouseEvent &event) {
  event.Skip();
  // The press of the left button opens the page, once: neither the motion events of a hand that
  // moves while it presses nor the release open it again.
  if (!background || !event.LeftDown() || !background->link_hit(event.GetX(), event.GetY()))
    return;
  // The web site's main page, as the menu item opens it.
  menu_web_link(MENU_WEB_SITE);
}

void vesk_mw::erase_background_handler(wxEraseEvent &) {}
