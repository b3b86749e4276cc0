// The main window's menu bar and its handlers: almost every item flips or sets one setting
// through its WendleConfig setter, which stores it, ticks the item and applies it.
#include <algorithm>
#include <string>

#include <wx/menu.h>

#include "client/main_window/client_text_windows.h"
#include "client/main_window/main_window.h"
#include "client/menu_bar.h"
#include "client/menu_ids.h"
#include "client/settings/wendle_config.h"
#include "client/settings/wendle_config_host.h"
#include "client/web_links.h"
#include "panels/automap/automap_display.h"
#include "toolkit/channel_window.h"

namespace {

// Theme code of a colour item (the nine colours in menu order).
int theme_code_of(int id, int first_id) { return kWendleThemeItems[id - first_id].code; }

}  // namespace

// The bar is filled before it is attached, and the frame owns it from SetMenuBar on; the menu_bar
// member stays as a plain pointer for later ticks and enabling.
void vesk_mw::build_menu_bar() {
  menu_bar = new wxMenuBar;
  fill_menu_bar(menu_bar);
  SetMenuBar(menu_bar);
  // One handler serves the whole id range, so a new item's id must lie between MENU_FILE_CONNECT
  // and kMenuBarLastId to reach menu_command.
  Bind(wxEVT_MENU, &vesk_mw::menu_command, this, MENU_FILE_CONNECT, kMenuBarLastId);
}

// Whether the map size items can be chosen follows the stored automap setting, not the state of
// the panel.
void vesk_mw::update_automap_menu_items() {
  menu_bar_enable_map_sizes(menu_bar, WendleConfig::GetAutomapDisplay());
}

// Ids that belong to a group are settled first, by lookup or range, and the rest go through the
// switch. The handlers return nothing, so "return handler()" simply ends the dispatch.
void vesk_mw::menu_command(wxCommandEvent &event) {
  const int id = event.GetId();
  if (find_web_link(id)) return menu_web_link(id);
  // The colour ids must be consecutive and in the same order as kWendleThemeItems: the red item
  // reads entry 0, and an id three higher reads entry 3. A colour inserted in only one of the two
  // places shifts the codes of those after it.
  if (id >= MENU_BACKGROUND_RED && id <= MENU_BACKGROUND_GREY)
    return WendleConfig::SetCurrentBackgroundTheme(theme_code_of(id, MENU_BACKGROUND_RED));
  // The button colours share the table with the backgrounds and differ only in the id they count
  // from and the setter they call.
  if (id >= MENU_BUTTON_RED && id <= MENU_BUTTON_GREY)
    return WendleConfig::SetCurrentTheme(theme_code_of(id, MENU_BUTTON_RED));

  switch (id) {
    case MENU_FILE_CONNECT: return menu_file_connect();
    case MENU_FILE_DISCONNECT: return menu_file_disconnect();
    case MENU_FILE_SAVE_LOGFILE: return menu_file_save_logfile();
    case MENU_FILE_SAVE_AND_QUIT: return menu_file_save_and_quit();
    case MENU_PROGRAM_EXIT: return menu_program_exit();
    case MENU_FILE_CLEAR_SCROLLBACK: return menu_clear_scrollback();

    case MENU_LAYOUT_EMBEDDED: return WendleConfig::SetCurrentLayout(0);
    case MENU_LAYOUT_LEFT_TOP: return WendleConfig::SetCurrentLayout(1);
    case MENU_LAYOUT_LEFT_BOTTOM: return WendleConfig::SetCurrentLayout(2);
    // Simple on/off items hand their getter and setter to menu_toggle_setting, so adding one takes
    // a pair of WendleConfig functions and a single case.
    case MENU_POPUP_BUTTONS: return menu_toggle_setting(WendleConfig::GetPopupDisplay, WendleConfig::SetPopupDisplay);
    case MENU_HINT_BUTTONS: return menu_toggle_setting(WendleConfig::GetHintButtonEnable, WendleConfig::SetHintButtonEnable);
    case MENU_DIRECTION_BUTTONS:
      return menu_toggle_setting(WendleConfig::GetDirectionButtonEnable, WendleConfig::SetDirectionButtonEnable);
    case MENU_FKEY_BUTTONS: return menu_toggle_setting(WendleConfig::GetFkeyButtonDisplay, WendleConfig::SetFkeyButtonDisplay);
    case MENU_STATUS_BAR: return menu_toggle_setting(WendleConfig::GetStatusBar, WendleConfig::SetStatusBar);
    case MENU_SKY_BAR: return menu_toggle_setting(WendleConfig::GetSkyBar, WendleConfig::SetSkyBar);
    case MENU_HP_BAR: return menu_toggle_setting(WendleConfig::GetHpbarEnable, WendleConfig::SetHpbarEnable);
    case MENU_EXP_BAR: return menu_toggle_setting(WendleConfig::GetExpDisplay, WendleConfig::SetExpDisplay);
    case MENU_ENEMY_HP_BAR: return menu_toggle_setting(WendleConfig::GetEnemyHpbarEnable, WendleConfig::SetEnemyHpbarEnable);
    // The group display has three states, so each item sets its own value instead of toggling.
    // compute_main_layout only tests this kind of setting for zero or non-zero when it places the
    // panel.
    case MENU_GROUP_OFF: return WendleConfig::SetGroupStatusDisplay(0);
    case MENU_GROUP_VERTICAL: return WendleConfig::SetGroupStatusDisplay(1);
    case MENU_GROUP_HORIZONTAL: return WendleConfig::SetGroupStatusDisplay(2);
    case MENU_GROUP_BAR_INVERT:
      return menu_toggle_setting(WendleConfig::GetGroupStatusInvertedBars, WendleConfig::SetGroupStatusInvertedBars);
    case MENU_CHANNEL_WINDOW: return menu_toggle_setting(WendleConfig::GetChannelWindowEnable, WendleConfig::SetChannelWindowEnable);
    case MENU_CHANNEL_DUPE: return menu_toggle_setting(WendleConfig::GetChannelWindowDupe, WendleConfig::SetChannelWindowDupe);
    case MENU_COLOR_FLASH: return menu_toggle_setting(WendleConfig::GetColorflashEnable, WendleConfig::SetColorflashEnable);
    case MENU_TOOLTIPS: return menu_toggle_setting(WendleConfig::GetButtonTooltips, WendleConfig::SetButtonTooltips);
    case MENU_SELECT_LAST_COMMAND: return menu_toggle_setting(WendleConfig::GetCmdPushthrough, WendleConfig::SetCmdPushthrough);
    case MENU_COMMAND_SEPARATOR: return menu_toggle_setting(WendleConfig::GetCmdSeparator, WendleConfig::SetCmdSeparator);
    case MENU_LOCAL_ECHO: return menu_toggle_setting(WendleConfig::GetLocalEcho, WendleConfig::SetLocalEcho);
    case MENU_KEYPAD_WALKING: return menu_toggle_setting(WendleConfig::GetKeypadWalking, WendleConfig::SetKeypadWalking);
    case MENU_MAIN_SCROLLBAR: return menu_toggle_setting(WendleConfig::GetMwScrollbarEnable, WendleConfig::SetMwScrollbarEnable);
    case MENU_LOCKING_SCROLLBACK:
      return menu_toggle_setting(WendleConfig::GetLockingScrollbackEnable, WendleConfig::SetLockingScrollbackEnable);
    case MENU_URL_LINKING: return menu_toggle_setting(WendleConfig::GetUrlHotlinking, WendleConfig::SetUrlHotlinking);
    case MENU_COMPACT_FONT: return menu_toggle_setting(WendleConfig::GetCompactMode, WendleConfig::SetCompactMode);
    case MENU_ENABLE_SOUNDS: return menu_toggle_setting(WendleConfig::GetSystemAudio, WendleConfig::SetSystemAudio);
    case MENU_ENABLE_MUSIC: return menu_toggle_setting(WendleConfig::GetSystemMusic, WendleConfig::SetSystemMusic);
    case MENU_DEFAULT_PREFERENCES: return WendleConfig::instance().reset_to_defaults();

    case MENU_STYLE_NONE: return WendleConfig::SetThemeBgSetting(0);
    case MENU_STYLE_SOLID: return WendleConfig::SetThemeBgSetting(1);
    case MENU_STYLE_MAZE1: return WendleConfig::SetThemeBgSetting(2);
    case MENU_STYLE_MAZE2: return WendleConfig::SetThemeBgSetting(3);
    // The stored style numbers do not follow the order of the items: the third maze is 5 and
    // bubbles is 4. Renumbering them to look tidy would change what saved settings mean.
    case MENU_STYLE_MAZE3: return WendleConfig::SetThemeBgSetting(5);
    case MENU_STYLE_BUBBLES: return WendleConfig::SetThemeBgSetting(4);
    // The default theme is three independent settings, each going through its own setter: button
    // colour 1, background colour 2 and style 3, the same style that MENU_STYLE_MAZE2 picks.
    case MENU_DEFAULT_THEME:
      WendleConfig::SetCurrentTheme(1);
      WendleConfig::SetCurrentBackgroundTheme(2);
      WendleConfig::SetThemeBgSetting(3);
      return;
    // Here too the stored numbers differ from the menu order (0, 2, 3, 1). The setter runs before
    // the announcement, so the message is printed with the choice already made.
    case MENU_FONT_COLORS_DEFAULT:
      WendleConfig::SetFontColorsSetting(0);
      return announce_font_colors("default");
    case MENU_FONT_COLORS_ZMUD:
      WendleConfig::SetFontColorsSetting(2);
      return announce_font_colors("ZMud-style");
    case MENU_FONT_COLORS_GMUD:
      WendleConfig::SetFontColorsSetting(3);
      return announce_font_colors("GMud-style");
    case MENU_FONT_COLORS_BRIGHT:
      WendleConfig::SetFontColorsSetting(1);
      return announce_font_colors("bright");
    case MENU_FONT_BIGGER: return font_bigger();
    case MENU_FONT_SMALLER: return font_smaller();
    case MENU_CHANGE_FONT: return menu_change_font();
    case MENU_CHANGE_BUTTON_FONT: return menu_change_button_font();

    // The new state is the opposite of the stored setting; the tick on the item is not consulted.
    case MENU_AUTOMAP: return set_automap_enabled(WendleConfig::GetAutomapDisplay() ? 0 : 1);
    case MENU_AUTOMAP_DOCKED: return menu_toggle_automap_docked();
    // These three jump to a fixed scale through automap_set_scale, which stores it, while the
    // increase and decrease items move from the current scale.
    case MENU_MAP_BIG: return automap_set_scale(13);
    case MENU_MAP_MEDIUM: return automap_set_scale(9);
    case MENU_MAP_SMALL: return automap_set_scale(7);
    case MENU_MAP_INCREASE: return automap_step_scale(1);
    case MENU_MAP_DECREASE: return automap_step_scale(-1);

    case MENU_HELP_KEYBOARD: return show_keyboard_help();
    case MENU_HELP_BASIC_COMMANDS: return menu_help_basic_commands();
    case MENU_HELP_MORE_COMMANDS: return menu_help_more_commands();
    case MENU_HELP_ABOUT: return show_version_screen();
    default: break;
  }
}

// Connecting goes through process_command, the same route as a command, with echo off. The refresh
// at the end serves both branches.
void vesk_mw::menu_file_connect() {
  if (is_connected()) {
    begin_main_message();
    add_main_text("\nYou are already connected to the server.\n");
  } else {
    process_command("connect", 0);
  }
  refresh_main_display();
}

void vesk_mw::menu_clear_scrollback() {
  // The clearing comes first, or it would wipe the confirmation printed below. The channel window
  // may not exist, so it is tested.
  main_display->clear_all();
  if (channel_window) channel_window->clear_tabs();
  print_main_message("Scrollback cleared.");
}

// The name goes into the sentence as it stands, so callers pass a phrase that fits before "ansi
// colors", such as "bright".
void vesk_mw::announce_font_colors(const char *name) {
  vesk_fixed_string text;
  text.append("Future text will now use ");
  text.append(name);
  text.append(" ansi colors.");
  print_main_message(text.data());
}

void vesk_mw::menu_toggle_automap_docked() {
  // Docking concerns a visible map, so a hidden one is switched on first. The docking flag is
  // flipped in either case: a hidden, docked map comes back shown and undocked.
  if (!WendleConfig::GetAutomapDisplay()) {
    WendleConfig::SetAutomapDisplay(1);
    set_automap_enabled(1);
  }
  WendleConfig::SetAutomapDocked(WendleConfig::GetAutomapDocked() ? 0 : 1);
  // The tick is set from the setting as read back, so it matches what was stored.
  menu_bar_check(menu_bar, MENU_AUTOMAP_DOCKED, WendleConfig::GetAutomapDocked());
  dock_automap();
  // The docked flag decides whether the map takes space in the left column, so the other panels
  // have to be placed again.
  relayout_needed = 1;
}

// The scale is stored even when there is no automap display to apply it to. The relayout is needed
// because a docked map's size sets the width of the left column.
void vesk_mw::automap_set_scale(int scale) {
  WendleConfig::SetAutomapSize(scale);
  if (automap_display) automap_display->set_scale(scale);
  relayout_needed = 1;
}

// Only the sign of step counts: 1 and 5 both move one notch, and 0 leaves the scale alone but
// still asks for a relayout.
void vesk_mw::automap_step_scale(int step) {
  if (automap_display && step > 0) automap_display->increase_scale();
  if (automap_display && step < 0) automap_display->decrease_scale();
  relayout_needed = 1;
}

// The main font's size by one point: from the menu items and Control + / -. Sizes stay inside
// the bounds every font path keeps.
void vesk_mw::font_bigger() {
  std::string description;
  int size = 0;
  wendle_config_host *look = wendle_config_get_host();
  look->get_main_font(description, size);
  // At the upper bound this leaves before anything is applied or stored.
  if (size + 1 > kFontSizeMax) return;
  // The empty description makes the host keep the current font and change only its size, from 12
  // to 13 for example.
  look->apply_main_font("", size + 1);
  main_display->unlock_scrollback();
  // The font is read again after the change, so the stored description and size are those actually
  // in use.
  look->get_main_font(description, size);
  WendleConfig::instance().active()->set_main_font(description.c_str(), size);
}

void vesk_mw::font_smaller() {
  std::string description;
  int size = 0;
  wendle_config_host *look = wendle_config_get_host();
  look->get_main_font(description, size);
  if (size - 1 < 3) return;
  look->apply_main_font("", size - 1);
  main_display->unlock_scrollback();
  // As in font_bigger, the result is read back before it is stored; storing the earlier
  // description would pair old font data with the new size.
  look->get_main_font(description, size);
  WendleConfig::instance().active()->set_main_font(description.c_str(), size);
}

// Unlike the menu item, this lays the window out before returning instead of leaving that for
// later.
void vesk_mw::toggle_automap_now() {
  set_automap_enabled(WendleConfig::GetAutomapDisplay() ? 0 : 1);
  relayout();
}

// automap_step_scale only raises relayout_needed; the direct relayout call makes the new map size
// take effect at once.
void vesk_mw::automap_bigger_now() {
  automap_step_scale(1);
  relayout();
}

void vesk_mw::automap_smaller_now() {
  automap_step_scale(-1);
  relayout();
}

// The command line's size shortcuts.
void input_height_smaller() {
  // The step is 12 pixels, and a result under the minimum becomes the minimum, so repeated presses
  // settle there.
  WendleConfig::SetInputHeight(std::max(WendleConfig::GetInputHeight() - 12, kInputHeightMin));
}
void input_height_bigger() { WendleConfig::SetInputHeight(WendleConfig::GetInputHeight() + 12); }
void channel_height_bigger() {
  // The value is a percentage, not pixels: one step takes 25 to 30, and the cap keeps it from
  // passing kChannelHeightMax.
  WendleConfig::SetChannelWindowHeight(std::min(WendleConfig::GetChannelWindowHeight() + 5, kChannelHeightMax));
}
void channel_height_smaller() {
  // The same step of 5 downwards, so 25 becomes 20 unless the minimum is higher.
  WendleConfig::SetChannelWindowHeight(std::max(WendleConfig::GetChannelWindowHeight() - 5, kChannelHeightMin));
}
