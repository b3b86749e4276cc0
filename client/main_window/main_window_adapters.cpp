// The receive adapters of the panels', automap's and sound's messages, and the session flow's
// panel hooks: each is a forward to the one window or object that shows it. A panel's owner
// fills in its lines here (and nothing else needs to change); until then the message is
// dropped. Every adapter runs inside the main-loop pass and must not paint directly: panels
// repaint through their own refresh.
#include <algorithm>

#include "client/main_window/client_text_windows.h"
#include "client/main_window/main_window.h"
#include "client/main_window/popup_manager.h"
#include "client/menu_bar.h"
#include "client/menu_ids.h"
#include "client/settings/wendle_config.h"
#include "client_interface/ambo_rpc_base.pb.h"
#include "client_interface/vesk_soundpack_rpc.pb.h"
#include "client_interface/wendle_rpc_messages.pb.h"
#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "panels/automap/automap_display.h"
#include "panels/automap/automap_frame.h"
#include "panels/automap/automap_terrain_colors.h"
#include "panels/direction_buttons.h"
#include "panels/fkey_bar.h"
#include "panels/group_display.h"
#include "panels/hint_buttons.h"
#include "panels/status_bar.h"
#include "panels/status_display.h"
#include "sound/audio/audio_mixer.h"
#include "sound/audio/soundpack.h"
#include "toolkit/channel_window.h"

// ---- Status bar and sky bar ----
void vesk_mw::process_rx_skystate(const wendle_rpc::sky_and_time &msg) {
  if (status_bar) status_bar->set_sky_and_time(msg);
}
void vesk_mw::process_rx_icon_bar_data(const wendle_rpc::icon_bar_data &msg) {
  if (status_bar) status_bar->set_icon_flags(msg);
}
void vesk_mw::status_bar_reset() {
  if (status_bar) status_bar->reset();
}
void vesk_mw::refresh_status_bar() {
  if (status_bar) status_bar->refresh();
}
// Unlike the sky and icon adapters above, this one asks for the repaint itself, right after the
// new value is set. Without a status bar the measurement is dropped.
void vesk_mw::set_ping_time(int milliseconds) {
  if (!status_bar) return;
  status_bar->set_ping_time(milliseconds);
  status_bar->refresh();
}

// ---- Status display ----
void vesk_mw::process_rx_hpbar_data(const wendle_rpc::hpbar_data &msg) {
  // No refresh is requested here, unlike in the experience and enemy adapters below.
  if (status_display)
    status_display->set_vitals(msg.hp(), msg.max_hp(), msg.mana(), msg.max_mana(), msg.move(),
                               msg.max_move());
}
void vesk_mw::process_rx_xp2l(const wendle_rpc::exp_to_level &msg) {
  if (debug_level > 1) debug_printf("vesk_mw::process_rx_xp2l()\n");
  if (!status_display) return;
  // The array starts zeroed and the copy stops at EXP_VALUES, so a longer message cannot write
  // past its end and its surplus entries are ignored. A shorter one leaves zeros behind, and count
  // tells set_exp_values how many entries came from the message.
  int values[vesk_status_display::EXP_VALUES] = {};
  const int count = std::min(msg.exp_permille_size(), vesk_status_display::EXP_VALUES);
  for (int i = 0; i < count; i++) values[i] = msg.exp_permille(i);
  // set_exp_values stands first in the condition, so it runs even while the experience display is
  // switched off. The setting decides only whether a nonzero result leads to a refresh.
  if (status_display->set_exp_values(count, values) && WendleConfig::GetExpDisplay())
    status_display->refresh();
}
void vesk_mw::process_rx_enemy_hp_data(const wendle_rpc::enemy_hp_data &msg) {
  // An empty name means there is no enemy to show. The percentage is then ignored and the clearing
  // path makes its own check for the display.
  if (msg.enemy_name().empty()) {
    clear_enemy_hp_data();
    return;
  }
  if (!status_display) return;
  if (status_display->set_enemy(msg.enemy_name().c_str(), msg.enemy_hp_percent()))
    status_display->refresh();
  // The enemy, hit point and experience settings share this one window, so it stays visible while
  // at least one is on: with the enemy bar off and the hit point bar on it is shown, with all
  // three off it is hidden. This runs even when set_enemy asked for no refresh.
  status_display->Show(WendleConfig::GetEnemyHpbarEnable() || WendleConfig::GetHpbarEnable() ||
                       WendleConfig::GetExpDisplay());
}
void vesk_mw::clear_enemy_hp_data() {
  if (!status_display) return;
  status_display->clear_enemy();
  // With the enemy bar enabled the cleared state is repainted at once. Otherwise only show_enemy
  // is reset and no repaint is requested.
  if (WendleConfig::GetEnemyHpbarEnable())
    status_display->refresh();
  else
    status_display->show_enemy = 0;
}
void vesk_mw::status_display_reset() {
  if (status_display) status_display->reset();
}
void vesk_mw::status_display_refresh() {
  if (status_display) status_display->refresh();
}

// ---- Buttons ----
void vesk_mw::process_rx_hint_button_data(const wendle_rpc::button_configuration &msg) {
  if (hint_buttons) hint_buttons->setup_button(msg);
}
void vesk_mw::process_rx_fkey_data(const wendle_rpc::button_configuration &msg) {
  if (fkey_manager) fkey_manager->setup_button(msg);
}
void vesk_mw::direction_buttons_disable_all() {
  if (direction_buttons) direction_buttons->disable_all();
}
void vesk_mw::fkey_set_logged_in(int flag) {
  if (fkey_manager) fkey_manager->set_logged_in(flag);
}
void vesk_mw::hint_buttons_reset_all() {
  if (hint_buttons) hint_buttons->reset_all();
}
void vesk_mw::hint_buttons_set_disconnected_state() {
  if (hint_buttons) hint_buttons->set_disconnected_state();
}

// ---- Group display ----
void vesk_mw::group_display_clear() {
  if (group_display) group_display->clear();
}

// ---- Popup windows ----
void vesk_mw::process_rx_popup_window_create(const wendle_rpc::popup_window &msg) {
  if (popup_manager) popup_manager->create_window(msg);
}
void vesk_mw::popup_destroy_all_windows() {
  // Game text must never reach a popup display that is about to be freed.
  output_display = main_display;
  if (popup_manager) popup_manager->destroy_all_windows();
}
void vesk_mw::toggle_popup_window(int n) {
  // In any login state other than logged in the request is ignored.
  if (login_state != LOGIN_STATE_LOGGED_IN) return;
  if (popup_manager) popup_manager->toggle_nth_window(n);
}

// ---- Channel window ----
void vesk_mw::process_rx_channel_send_data(const vesk_client_rpc::channel_send_data &msg) {
  // The channel window keeps every channel's text also while it is switched off or hidden, so
  // that turning it on shows what came before.
  if (channel_window) {
    // This points into the message's own string, so it is valid only while msg is alive and
    // unchanged, which holds for the whole call.
    const char *channel = msg.channel_name().c_str();
    // The flags are cleared before the two writes and the refresh comes after them, so that the
    // repaint covers what this message changed and not earlier updates.
    channel_window->clear_updated_flags();
    // The line break goes in front of the message, so each message starts on a new line without
    // needing a break at its own end.
    channel_window->display_tilde_text(channel, "\n", 1);
    channel_window->display_tilde_text(channel, msg.sent_message().data(),
                                       static_cast<int>(msg.sent_message().size()));
    channel_window->refresh_updated_displays();
  }
  // The main window is skipped only when the channel window exists, is enabled and duplication is
  // off. Enabled with duplication on, the text appears in both places.
  if (!channel_window || !WendleConfig::GetChannelWindowEnable() ||
      WendleConfig::GetChannelWindowDupe()) {
    // Written to main_display rather than output_display, so channel text does not follow game
    // text into a popup.
    main_display->display_tilde_text("\n", 1);
    main_display->display_tilde_text(msg.sent_message().data(),
                                     static_cast<int>(msg.sent_message().size()));
    main_display->refresh_display();
  }
}
void vesk_mw::clear_channel_selection() {
  if (channel_window) channel_window->clear_selection();
}
void vesk_mw::set_channel_following(int flag) {
  if (channel_window) channel_window->set_following_end(flag);
}
int vesk_mw::is_channel_following() {
  // Without a channel window the answer is 1, the same as for one that follows its end.
  return channel_window ? channel_window->is_following_end() : 1;
}

// ---- Automap ----
void vesk_mw::process_rx_room_terrain_metadata(const wendle_rpc::room_terrain_metadata &msg) {
  // The table is set through a free function, so it is taken in whether or not automap_display
  // exists.
  vesk_automap_set_terrain_table(msg);
}
void vesk_mw::automap_reset() {
  if (automap_display) automap_display->reset();
}
void vesk_mw::apply_automap_visibility() {
  // The menu items are updated before the check, so they follow the setting even when there is no
  // automap.
  update_automap_menu_items();
  if (!automap_display) return;
  if (WendleConfig::GetAutomapDisplay()) {
    // The separate frame is shown only for an undocked map; a docked one needs just the display
    // itself.
    if (!WendleConfig::GetAutomapDocked()) show_automap_frame(true);
    automap_display->Show();
  } else {
    automap_display->Hide();
    // Both are hidden whether docked or not. The frame has no check of its own here, so it must
    // exist whenever automap_display does.
    automap_frame->Hide();
  }
}
void vesk_mw::set_automap_enabled(int flag) {
  // The setting has to be stored first: the menu check and apply_automap_visibility both read it
  // back instead of taking flag.
  WendleConfig::SetAutomapDisplay(flag);
  menu_bar_check(menu_bar, MENU_AUTOMAP, WendleConfig::GetAutomapDisplay());
  apply_automap_visibility();
  relayout_needed = 1;
}

// ---- Sound ----
void vesk_mw::process_rx_audio_playout_data(const vesk_client_rpc::audio_playout_data &msg) {
  if (!WendleConfig::GetSystemAudio() || msg.short_clip_filename().empty()) return;
  if (soundpack) soundpack->try_play_sound(msg.short_clip_filename().c_str());
}
void vesk_mw::process_rx_music_playout_data(const vesk_soundpack_rpc::music_playout_data &msg) {
  vesk_fixed_string reason;
  // Playback control is attempted at any debug level, and the system audio setting is not
  // consulted here as it is for sounds. The level decides only whether a failure's reason is
  // logged.
  if (soundpack && !soundpack->control_music_playout(msg, reason) && debug_level > 0)
    debug_printf("Error in vesk_mw::process_rx_music_playout_data(), failure reason '%s'.\n", reason.data());
}
void vesk_mw::audio_mixer_stop() { vesk_audio_mixer_stop(); }
