/*
 * Keeps the characters' settings records in memory, applies the active one to menus and windows
 * through a host object, and decides when a record goes to disk. Choosing a character goes through
 * get_or_load, which saves the one before, and then through the apply functions, which push the
 * record to the host. The setters change the active record in memory; writing waits for a save
 * point or a change of character. The two audio switches live in the system configuration instead,
 * which saves at once. A host should be set before the first instance(), whose constructor asks it
 * for fonts.
 */
#include "client/settings/wendle_config.h"

#include <cstring>
#include <string>

#include "client/menu_ids.h"
#include "client/settings/save_failure_notice.h"
#include "client/settings/settings_file_reader.h"
#include "client/settings/system_config.h"
#include "client/settings/wendle_config_host.h"
#include "foundation/library_notify.h"

namespace {

// current_host points at this one until another is set, so host() is used without a null test.
wendle_config_host idle_host;
wendle_config_host *current_host = &idle_host;
WendleConfig *the_owner = nullptr;

wendle_config_host &host() { return *current_host; }
// Makes the owner on first use. active_config is set from the constructor on, so there is a record
// even before a character is chosen. A reference from here is good only until the next change of
// character, which may delete the record.
character_config &record() { return *WendleConfig::instance().active(); }

void tick(int id, int value) { host().check_menu_item(id, value != 0); }

// The item of a theme code; 0 when the code has none.
int theme_button_item(int code) {
  for (const wendle_theme_item &t : kWendleThemeItems)
    if (t.code == code) return t.button_item;
  return 0;
}

int theme_background_item(int code) {
  for (const wendle_theme_item &t : kWendleThemeItems)
    if (t.code == code) return t.background_item;
  return 0;
}

// Background pattern 0..5 to its item; 0 for others.
int pattern_item(int pattern) {
  static const int items[] = {MENU_STYLE_NONE,  MENU_STYLE_SOLID,   MENU_STYLE_MAZE1,
                              MENU_STYLE_MAZE2, MENU_STYLE_BUBBLES, MENU_STYLE_MAZE3};
  // The array index is the stored pattern number, so the order of the items matters: pattern 4
  // gives MENU_STYLE_BUBBLES, while 6 or -1 fails the range test and gives 0.
  return pattern >= 0 && pattern <= 5 ? items[pattern] : 0;
}

// 0 marks a layout without an item. SetCurrentLayout then ticks nothing, while sync_menus falls
// back to the embedded one.
int layout_item(int layout) {
  return layout == 0 ? MENU_LAYOUT_EMBEDDED
         : layout == 1 ? MENU_LAYOUT_LEFT_TOP
         : layout == 2 ? MENU_LAYOUT_LEFT_BOTTOM
                       : 0;
}

int group_item(int display) {
  return display == 0 ? MENU_GROUP_OFF
         : display == 1 ? MENU_GROUP_VERTICAL
         : display == 2 ? MENU_GROUP_HORIZONTAL
                        : 0;
}

// Has no 0 result: an unknown setting gives the default item, so sync_menus passes the answer on
// untested.
int font_colors_item(int setting) {
  return setting == 1 ? MENU_FONT_COLORS_BRIGHT
         : setting == 2 ? MENU_FONT_COLORS_ZMUD
         : setting == 3 ? MENU_FONT_COLORS_GMUD
                        : MENU_FONT_COLORS_DEFAULT;
}

// Stores value into the field; 1 when it changed.
int store(int character_config::*field, int value) {
  // The ints are compared as they are, so going from 1 to 2 counts as a change though tick()
  // treats both as on.
  int &slot = record().*field;
  if (slot == value) return 0;
  slot = value;
  return 1;
}

void apply_background_from_record() {
  host().apply_background(record().current_background_theme, record().theme_bg_setting);
}

}  // namespace

// The look-ups stop at the first row with a matching code, so a code belongs in one row only. They
// return 0 for no match, so no item number may be 0.
const wendle_theme_item kWendleThemeItems[9] = {
    {2, 47, 38},  {40, 48, 39}, {0, 49, 40},  {50, 50, 41}, {60, 51, 42},
    {70, 52, 43}, {1, 53, 44},  {80, 54, 45}, {90, 55, 46},
};

// The palette numbers do not follow the settings: 1 gives 3, 2 gives 1 and 3 gives 2. Everything
// else gives 0, just as font_colors_item gives its default item.
int wendle_palette_type(int font_colors_setting) {
  switch (font_colors_setting) {
    case 1:
      return 3;
    case 2:
      return 1;
    case 3:
      return 2;
    default:
      return 0;
  }
}

// Null puts the idle host back. The host is not owned here, so the caller keeps it alive for as
// long as it is set.
void wendle_config_set_host(wendle_config_host *new_host) {
  current_host = new_host ? new_host : &idle_host;
}

wendle_config_host *wendle_config_get_host() { return current_host; }

// Made at the first call and not at program start, which leaves time to set a host first.
WendleConfig &WendleConfig::instance() {
  if (!the_owner) the_owner = new WendleConfig;
  return *the_owner;
}

// the_owner is still null while this runs, so nothing called from here may go through instance()
// or record(), which would start another construction. new_record() keeps to that by asking the
// host alone.
WendleConfig::WendleConfig() {
  default_config = new_record();
  active_config = default_config;
}

// active_config is not deleted, because it points at one of the records freed here. Records still
// waiting for a save are dropped unwritten.
WendleConfig::~WendleConfig() {
  for (character_config *unsaved : unsaved_records) delete unsaved;
  delete loaded_config;
  delete default_config;
}

void WendleConfig::reset_for_tests() {
  delete the_owner;
  the_owner = nullptr;
}

// A fresh record starts with the fonts the host reports now. The caller owns the result.
character_config *WendleConfig::new_record() {
  std::string main_font, button_font;
  int main_size = 0, button_size = 0;
  host().get_main_font(main_font, main_size);
  host().get_button_font(button_font, button_size);
  return new character_config(main_font.c_str(), main_size, button_font.c_str(), button_size);
}

// Gives the record for a name from the first place that has it: the loaded one, one waiting for a
// save, the character's file, or a new copy of the settings in use. An empty name gives
// default_config and leaves loaded_config and active_config alone, so callers set active_config
// themselves. The result still belongs to this object, and a later switch to another character may
// delete it.
character_config *WendleConfig::get_or_load(const char *name) {
  if (!name || !*name) return default_config;
  if (loaded_config && loaded_config->is_named(name)) {
    if (debug_level > 1)
      debug_printf("WendleConfig::get_or_load() - got already loaded config '%s'.\n", name);
    // A login is a save point for what waits to be saved; a file that holds the record already
    // is not touched.
    save_unsaved_records();
    // kept_files counts here too, because save_record is what finds out that an unreadable file
    // has since gone and the record may be written.
    if (loaded_save_failed || kept_files.count(name)) save_loaded_record();
    return loaded_config;
  }
  // Starts at 1 so that with no loaded record the choice near the end falls to delete, which does
  // nothing on null.
  int previous_saved = 1;
  if (loaded_config) {
    // Trying the waiting records first settles where the wanted character comes from: if its save
    // now works, the record is freed and read back from its file below; if not,
    // take_unsaved_record still finds it.
    save_unsaved_records();
    previous_saved = save_record(loaded_config);
  }

  // A character whose last save failed comes back with the settings of this run, which its file
  // on the disk does not hold.
  character_config *record = take_unsaved_record(name);
  const int record_unsaved = record != nullptr;
  if (record) {
    if (debug_level > 1)
      debug_printf("WendleConfig::get_or_load() - got unsaved config '%s'.\n", name);
  } else {
    record = new_record();
    int unreadable = 0;
    if (!FIXME::FIXME_temporary_load_function(name, record, &unreadable)) {
      // A file the player has but the client cannot read stays as it is: the settings made up
      // in its place are never saved over it in this run.
      if (unreadable) kept_files.insert(name);
      // The previous record is still alive here, since it is deleted or queued only further down,
      // so a new character starts with that one's settings. The name is set after the copy so that
      // the new one stands whatever the copy brings along.
      character_config *source = loaded_config ? loaded_config : default_config;
      if (debug_level > 1)
        debug_printf("WendleConfig::get_or_load() - creating new config '%s' based on '%s'\n",
                     name, source->get_name());
      record->copyfrom(*source);
      record->set_name(name);
    } else if (debug_level > 1) {
      debug_printf("WendleConfig::get_or_load() - load of config '%s' success.\n", name);
    }
  }
  // The character before, when its save failed, is kept until a later save point saves it.
  if (loaded_config && !previous_saved)
    unsaved_records.push_back(loaded_config);
  else
    delete loaded_config;
  loaded_config = record;
  // A record taken from the waiting list is still not on the disk, so it starts out as failed and
  // the next login under its name tries it again.
  loaded_save_failed = record_unsaved;
  // Must not be left out: active_config may still point at the record just deleted.
  active_config = record;
  return record;
}

// Applies only the fonts and the look switches; menus, themes and panels are left to
// activate_character.
void WendleConfig::setup_default_config(const char *name) {
  if (name && *name) {
    if (debug_level > 2)
      debug_printf("WendleConfig::setup_default_config() - trying to use previous config '%s'.\n",
                   name);
    active_config = get_or_load(name);
  } else {
    if (debug_level > 2)
      debug_printf(
          "WendleConfig::setup_default_config() - no previous config specified, using default.\n");
    active_config = default_config;
  }
  apply_fonts();
  apply_look_switches();
}

int WendleConfig::save_character_config_file() {
  // The waiting records of earlier characters go first, and are tried even when no character is
  // loaded. default_config is not written here.
  int saved = save_unsaved_records();
  if (!loaded_config || !loaded_config->get_name()[0]) {
    if (debug_level > 2)
      debug_printf(
          "WendleConfig::save_character_config_file() - no config loaded, doing nothing.\n");
    return saved;
  }
  // The save stands first in the condition, so that an earlier failure cannot skip it.
  return save_loaded_record() && saved;
}

int WendleConfig::save_loaded_record() {
  loaded_save_failed = !save_record(loaded_config);
  return !loaded_save_failed;
}

// A failure is told to the player here, but what becomes of the record is up to the caller:
// get_or_load queues it, save_unsaved_records leaves it in the list.
int WendleConfig::save_record(character_config *record) {
  if (debug_level > 2)
    debug_printf("WendleConfig::save_character_config_file() - config name '%s'\n",
                 record->get_name());
  // A file that could not be read is left as it is while it may be there; once its folder can be
  // looked in again and nothing is at its name, the record is saved as any other.
  if (kept_files.count(record->get_name()) &&
      settings_file_is_missing(character_config_path(record->get_name()).c_str()))
    kept_files.erase(record->get_name());
  // Looked up again after the erase above. 1 is returned though nothing was written, so such a
  // record is not queued for another try: a change of character frees it, and its settings end
  // there.
  if (kept_files.count(record->get_name())) {
    if (debug_level > 0)
      debug_printf("WendleConfig::save_character_config_file() - not saving config '%s', whose file "
                   "could not be read.\n",
                   record->get_name());
    return 1;
  }
  std::string why;
  if (record->save_config_xml(&why)) return 1;
  tell_settings_save_failed(character_config_shown_path(record->get_name()), why);
  return 0;
}

int WendleConfig::save_unsaved_records() {
  int saved = 1;
  // i moves on only after a failure, because erase shifts the next record into the same place.
  // With A, B and C waiting and only B failing: A goes and B is at 0, B fails and i becomes 1, C
  // at 1 goes, and the list ends as B alone with 0 returned.
  for (size_t i = 0; i < unsaved_records.size();) {
    if (save_record(unsaved_records[i])) {
      delete unsaved_records[i];
      unsaved_records.erase(unsaved_records.begin() + long(i));
    } else {
      saved = 0;
      i++;
    }
  }
  return saved;
}

// Hands the record over: it leaves the list without being deleted, and the caller owns it from
// then on. Null when no waiting record has the name.
character_config *WendleConfig::take_unsaved_record(const char *name) {
  for (size_t i = 0; i < unsaved_records.size(); i++) {
    if (!unsaved_records[i]->is_named(name)) continue;
    character_config *record = unsaved_records[i];
    unsaved_records.erase(unsaved_records.begin() + long(i));
    return record;
  }
  return nullptr;
}

void WendleConfig::activate_character(const char *name) {
  // Assigned here as well, because get_or_load does not change active_config when an empty name
  // gives the default record.
  active_config = get_or_load(name);
  apply_themes();
  apply_all();
  apply_fonts();
  apply_look_switches();
  std::string description;
  int size = 0;
  // Reads the fonts back after applying them, so the record holds what the host reports, which
  // need not be what was asked for. This must follow apply_fonts, or the fonts of the previous
  // character would be stored.
  host().get_main_font(description, size);
  active_config->set_main_font(description.c_str(), size);
  host().get_button_font(description, size);
  active_config->set_button_font(description.c_str(), size);
}

void WendleConfig::apply_fonts() {
  character_config &r = *active_config;
  // A record without a font name gives an empty string, so the host is not handed a null pointer.
  host().apply_main_font(r.font ? r.font : "", r.font_size);
  host().apply_button_font(r.button_font ? r.button_font : "", r.button_font_lsize);
  host().set_main_font_compact(r.compact_mode);
}

void WendleConfig::apply_look_switches() {
  character_config &r = *active_config;
  host().set_ansi_palette(wendle_palette_type(r.font_colors_setting));
  host().set_url_hotlinking(r.url_hotlinking);
  host().set_tooltips_enabled(r.button_tooltips != 0);
}

// A code with no item falls back to the red entry, and a pattern with none to MENU_STYLE_NONE, so
// each of the three groups shows a choice. The record itself keeps the unknown value.
void WendleConfig::sync_theme_menus() {
  character_config &r = *active_config;
  int button = theme_button_item(r.current_theme);
  int background = theme_background_item(r.current_background_theme);
  host().check_menu_item(button ? button : MENU_BUTTON_RED, 1);
  host().check_menu_item(background ? background : MENU_BACKGROUND_RED, 1);
  int pattern = pattern_item(r.theme_bg_setting);
  host().check_menu_item(pattern ? pattern : MENU_STYLE_NONE, 1);
}

// Ticks items only and changes no window or setting. For a choice among several, just the chosen
// item is passed, with 1; the others are not cleared here.
void WendleConfig::sync_menus() {
  character_config &r = *active_config;
  int layout = layout_item(r.current_layout);
  host().check_menu_item(layout == MENU_LAYOUT_LEFT_TOP || layout == MENU_LAYOUT_LEFT_BOTTOM
                             ? layout
                             : MENU_LAYOUT_EMBEDDED,
                         1);
  int group = group_item(r.group_status_display);
  host().check_menu_item(group == MENU_GROUP_VERTICAL || group == MENU_GROUP_HORIZONTAL ? group
                                                                                     : MENU_GROUP_OFF,
                         1);
  // Each row ties a menu item to the int field that holds its state, so another plain switch in
  // the record needs only a row here to be ticked with the rest.
  const struct {
    int id;
    int character_config::*field;
  } checks[] = {
      {MENU_GROUP_BAR_INVERT, &character_config::group_status_inverted_bars},
      {MENU_HINT_BUTTONS, &character_config::hint_button_enable},
      {MENU_DIRECTION_BUTTONS, &character_config::direction_button_enable},
      {MENU_FKEY_BUTTONS, &character_config::fkey_button_display},
      {MENU_POPUP_BUTTONS, &character_config::popup_display},
      {MENU_HP_BAR, &character_config::hpbar_enable},
      {MENU_STATUS_BAR, &character_config::status_bar},
      {MENU_SKY_BAR, &character_config::sky_bar},
      {MENU_EXP_BAR, &character_config::exp_display},
      {MENU_ENEMY_HP_BAR, &character_config::enemy_hpbar_enable},
      {MENU_CHANNEL_WINDOW, &character_config::channel_window_enable},
      {MENU_CHANNEL_DUPE, &character_config::channel_window_dupe},
      {MENU_COLOR_FLASH, &character_config::colorflash_enable},
      {MENU_TOOLTIPS, &character_config::button_tooltips},
      {MENU_SELECT_LAST_COMMAND, &character_config::cmd_pushthrough},
      {MENU_COMMAND_SEPARATOR, &character_config::cmd_separator},
      {MENU_LOCAL_ECHO, &character_config::local_echo},
      {MENU_KEYPAD_WALKING, &character_config::keypad_walking},
      {MENU_MAIN_SCROLLBAR, &character_config::mw_scrollbar_enable},
      {MENU_LOCKING_SCROLLBACK, &character_config::locking_scrollback_enable},
      {MENU_URL_LINKING, &character_config::url_hotlinking},
      {MENU_COMPACT_FONT, &character_config::compact_mode},
  };
  for (const auto &c : checks) tick(c.id, r.*c.field);
  // These two are not in the table because they come from the system configuration and are the
  // same for every character.
  tick(MENU_ENABLE_SOUNDS, GetSystemAudio());
  tick(MENU_ENABLE_MUSIC, GetSystemMusic());
  sync_theme_menus();
  host().check_menu_item(font_colors_item(r.font_colors_setting), 1);
  tick(MENU_AUTOMAP, r.automap_display);
  tick(MENU_AUTOMAP_DOCKED, r.automap_docked);
}

// The host gets the theme codes as stored, even where the menu fell back to another item for them.
void WendleConfig::apply_themes() {
  sync_theme_menus();
  apply_background_from_record();
  host().apply_button_theme(active_config->current_theme);
}

void WendleConfig::show_status_display_by_rule() {
  // Logged out, the display is left as it is. Otherwise one part that is on is enough to show it;
  // it is hidden only when all three are 0.
  if (!host().is_logged_in()) return;
  character_config &r = *active_config;
  host().show_status_display(r.exp_display || r.hpbar_enable || r.enemy_hpbar_enable);
}

// Calls the host directly and not through the setters, as many of those return early when the
// record already holds the value. The relayout comes last so that it is asked for with the panels
// in their new state.
void WendleConfig::apply_all() {
  character_config &r = *active_config;
  sync_menus();
  host().set_keypad_walking(r.keypad_walking);
  host().apply_cmd_pushthrough();
  host().set_automap_scale(r.automap_size);
  host().apply_automap_visibility();
  host().apply_main_scrollbar(r.mw_scrollbar_enable);
  host().apply_layout();
  host().show_channel_window(r.channel_window_enable);
  host().apply_group_display();
  if (host().is_logged_in()) {
    show_status_display_by_rule();
    host().show_status_bar(r.status_bar);
  }
  host().request_relayout();
}

// The record already holds the defaults when the setters run, so only setters that act on every
// call are used here; one that returns early on store() would see no change and do nothing. The
// apply calls push the rest. Nothing is written to disk.
void WendleConfig::reset_to_defaults() {
  active_config->load_defaults();
  character_config &r = *active_config;
  SetCmdPushthrough(r.cmd_pushthrough);
  SetLocalEcho(r.local_echo);
  SetCmdSeparator(r.cmd_separator);
  SetKeypadWalking(r.keypad_walking);
  SetLockingScrollbackEnable(r.locking_scrollback_enable);
  SetUrlHotlinking(r.url_hotlinking);
  SetChannelWindowDupe(r.channel_window_dupe);
  SetColorflashEnable(r.colorflash_enable);
  apply_all();
  // The look the defaults give shows at once too, as their menu items already do.
  apply_themes();
  apply_look_switches();
  // Set on its own because apply_fonts, which would also pass it on, is not called here.
  host().set_main_font_compact(r.compact_mode);
}

// Popup placements.

popup_window_geometry *WendleConfig::GetPopupWindowGeometry(popup_window_geometry *out,
                                                            const char *window_name) {
  // Past this test out is reset to a fresh geometry under the window's name, so a window with no
  // saved placement gets those starting values. The return value does not tell the two cases
  // apart.
  if (!out) return out;
  *out = popup_window_geometry();
  out->set_name(window_name);
  if (popup_window_geometry *saved = record().find_popup(out->name)) {
    out->x = saved->x;
    out->y = saved->y;
    out->columns = saved->columns;
    out->rows = saved->rows;
    out->width = saved->width;
    out->height = saved->height;
  }
  return out;
}

void WendleConfig::SetPopupWindowGeometry(popup_window_geometry placement) {
  // placement is a copy, so ending its name here does not touch the caller's. It makes sure that a
  // name filling the whole buffer is terminated before the search.
  placement.name[kPopupNameSize - 1] = '\0';
  // A saved placement of the same name is overwritten and not added again, which keeps one entry
  // for each name.
  if (popup_window_geometry *saved = record().find_popup(placement.name)) {
    *saved = placement;
  } else {
    record().add_popup_at_head(placement);
  }
}

// Fonts.

const char *WendleConfig::GetFont() { return record().font ? record().font : ""; }
const char *WendleConfig::GetButtonFont() { return record().button_font ? record().button_font : ""; }
int WendleConfig::GetFontSize() { return record().font_size; }
int WendleConfig::GetButtonFontLsize() { return record().button_font_lsize; }

// Switches that tick their item on every call.

int WendleConfig::GetKeypadWalking() { return record().keypad_walking; }
// Stores, ticks and applies even when the value is the same. reset_to_defaults depends on this
// here and in the other setters it calls.
void WendleConfig::SetKeypadWalking(int value) {
  record().keypad_walking = value;
  tick(MENU_KEYPAD_WALKING, value);
  host().set_keypad_walking(value);
}

int WendleConfig::GetUrlHotlinking() { return record().url_hotlinking; }
void WendleConfig::SetUrlHotlinking(int value) {
  record().url_hotlinking = value;
  tick(MENU_URL_LINKING, value);
  host().set_url_hotlinking(value);
}

int WendleConfig::GetCompactMode() { return record().compact_mode; }
void WendleConfig::SetCompactMode(int value) {
  record().compact_mode = value;
  tick(MENU_COMPACT_FONT, value);
  host().set_main_font_compact(value);
}

int WendleConfig::GetCmdPushthrough() { return record().cmd_pushthrough; }
void WendleConfig::SetCmdPushthrough(int value) {
  // Stored before the host call, since that call is given no value.
  record().cmd_pushthrough = value;
  tick(MENU_SELECT_LAST_COMMAND, value);
  host().apply_cmd_pushthrough();
}

int WendleConfig::GetLocalEcho() { return record().local_echo; }
void WendleConfig::SetLocalEcho(int value) {
  record().local_echo = value;
  tick(MENU_LOCAL_ECHO, value);
}

int WendleConfig::GetCmdSeparator() { return record().cmd_separator; }
void WendleConfig::SetCmdSeparator(int value) {
  record().cmd_separator = value;
  tick(MENU_COMMAND_SEPARATOR, value);
}

int WendleConfig::GetButtonTooltips() { return record().button_tooltips; }
void WendleConfig::SetButtonTooltips(int value) {
  record().button_tooltips = value;
  tick(MENU_TOOLTIPS, value);
  host().set_tooltips_enabled(value != 0);
}

int WendleConfig::GetLockingScrollbackEnable() { return record().locking_scrollback_enable; }
void WendleConfig::SetLockingScrollbackEnable(int value) {
  record().locking_scrollback_enable = value;
  tick(MENU_LOCKING_SCROLLBACK, value);
}

int WendleConfig::GetGroupStatusInvertedBars() { return record().group_status_inverted_bars; }
void WendleConfig::SetGroupStatusInvertedBars(int value) {
  // The item is ticked on every call, but the group display is applied again only on a change, so
  // the answer of store() is kept across the tick.
  const int changed = store(&character_config::group_status_inverted_bars, value);
  tick(MENU_GROUP_BAR_INVERT, value);
  if (changed) host().apply_group_display();
}

int WendleConfig::GetColorflashEnable() { return record().colorflash_enable; }
void WendleConfig::SetColorflashEnable(int value) {
  record().colorflash_enable = value;
  tick(MENU_COLOR_FLASH, value);
}

// Panels: only a change ticks and relays out.

int WendleConfig::GetDirectionButtonEnable() { return record().direction_button_enable; }
void WendleConfig::SetDirectionButtonEnable(int value) {
  if (!store(&character_config::direction_button_enable, value)) return;
  tick(MENU_DIRECTION_BUTTONS, value);
  host().request_relayout();
}

int WendleConfig::GetHintButtonEnable() { return record().hint_button_enable; }
void WendleConfig::SetHintButtonEnable(int value) {
  if (!store(&character_config::hint_button_enable, value)) return;
  tick(MENU_HINT_BUTTONS, value);
  host().request_relayout();
}

int WendleConfig::GetFkeyButtonDisplay() { return record().fkey_button_display; }
void WendleConfig::SetFkeyButtonDisplay(int value) {
  if (!store(&character_config::fkey_button_display, value)) return;
  tick(MENU_FKEY_BUTTONS, value);
  host().request_relayout();
}

int WendleConfig::GetPopupDisplay() { return record().popup_display; }
void WendleConfig::SetPopupDisplay(int value) {
  if (!store(&character_config::popup_display, value)) return;
  tick(MENU_POPUP_BUTTONS, value);
  host().request_relayout();
}

int WendleConfig::GetStatusBar() { return record().status_bar; }
void WendleConfig::SetStatusBar(int value) {
  if (!store(&character_config::status_bar, value)) return;
  tick(MENU_STATUS_BAR, value);
  // Logged out, only the record and the menu item change; apply_all shows the bar under the same
  // login test.
  if (host().is_logged_in()) host().show_status_bar(value);
  host().request_relayout();
}

int WendleConfig::GetSkyBar() { return record().sky_bar; }
void WendleConfig::SetSkyBar(int value) {
  if (!store(&character_config::sky_bar, value)) return;
  tick(MENU_SKY_BAR, value);
  if (host().is_logged_in()) host().show_sky_bar(value);
  host().request_relayout();
}

int WendleConfig::GetExpDisplay() { return record().exp_display; }
void WendleConfig::SetExpDisplay(int value) {
  if (!store(&character_config::exp_display, value)) return;
  tick(MENU_EXP_BAR, value);
  // The host takes all three parts together, and the rule then decides on the display as a whole:
  // turning this one off with hpbar_enable still on leaves it shown.
  character_config &r = record();
  host().set_status_display_parts(r.exp_display, r.hpbar_enable, r.enemy_hpbar_enable);
  instance().show_status_display_by_rule();
  host().request_relayout();
}

int WendleConfig::GetHpbarEnable() { return record().hpbar_enable; }
void WendleConfig::SetHpbarEnable(int value) {
  if (!store(&character_config::hpbar_enable, value)) return;
  tick(MENU_HP_BAR, value);
  // Same course as SetExpDisplay: store() has already put the new value in the record, so the
  // three parts read here are current.
  character_config &r = record();
  host().set_status_display_parts(r.exp_display, r.hpbar_enable, r.enemy_hpbar_enable);
  instance().show_status_display_by_rule();
  host().request_relayout();
}

int WendleConfig::GetEnemyHpbarEnable() { return record().enemy_hpbar_enable; }
void WendleConfig::SetEnemyHpbarEnable(int value) {
  if (!store(&character_config::enemy_hpbar_enable, value)) return;
  character_config &r = record();
  host().set_status_display_parts(r.exp_display, r.hpbar_enable, r.enemy_hpbar_enable);
  tick(MENU_ENEMY_HP_BAR, value);
  instance().show_status_display_by_rule();
  host().request_relayout();
}

int WendleConfig::GetMwScrollbarEnable() { return record().mw_scrollbar_enable; }
void WendleConfig::SetMwScrollbarEnable(int value) {
  if (!store(&character_config::mw_scrollbar_enable, value)) return;
  tick(MENU_MAIN_SCROLLBAR, value);
  host().apply_main_scrollbar(value);
  host().request_relayout();
}

int WendleConfig::GetGroupStatusDisplay() { return record().group_status_display; }
void WendleConfig::SetGroupStatusDisplay(int value) {
  if (!store(&character_config::group_status_display, value)) return;
  // A value with no item, 3 say, is still stored and applied but ticks nothing; sync_menus would
  // tick MENU_GROUP_OFF for it.
  if (int item = group_item(value)) host().check_menu_item(item, 1);
  host().apply_group_display();
  host().request_relayout();
}

int WendleConfig::GetCurrentLayout() { return record().current_layout; }
void WendleConfig::SetCurrentLayout(int value) {
  if (!store(&character_config::current_layout, value)) return;
  if (int item = layout_item(value)) host().check_menu_item(item, 1);
  host().apply_layout();
}

// Look.

int WendleConfig::GetCurrentTheme() { return record().current_theme; }
void WendleConfig::SetCurrentTheme(int value) {
  if (!store(&character_config::current_theme, value)) return;
  // The tick is skipped for a code missing from the table, but the host still gets the code.
  if (int item = theme_button_item(value)) host().check_menu_item(item, 1);
  host().apply_button_theme(value);
}

int WendleConfig::GetCurrentBackgroundTheme() { return record().current_background_theme; }
void WendleConfig::SetCurrentBackgroundTheme(int value) {
  if (!store(&character_config::current_background_theme, value)) return;
  if (int item = theme_background_item(value)) host().check_menu_item(item, 1);
  // The host takes theme and pattern together, so both are read from the record, where store() has
  // just put the new theme.
  apply_background_from_record();
}

int WendleConfig::GetThemeBgSetting() { return record().theme_bg_setting; }
void WendleConfig::SetThemeBgSetting(int value) {
  if (!store(&character_config::theme_bg_setting, value)) return;
  if (int item = pattern_item(value)) host().check_menu_item(item, 1);
  apply_background_from_record();
}

int WendleConfig::GetFontColorsSetting() { return record().font_colors_setting; }
void WendleConfig::SetFontColorsSetting(int value) {
  if (!store(&character_config::font_colors_setting, value)) return;
  // No item is ticked here; sync_menus does that. Setting 2, for one, goes to the host as palette
  // 1.
  host().set_ansi_palette(wendle_palette_type(value));
}

// Automap and window sizes: stored only (the callers apply them), sizes kept inside the
// loader's bounds.

int WendleConfig::GetAutomapDocked() { return record().automap_docked; }
void WendleConfig::SetAutomapDocked(int value) { record().automap_docked = value; }

int WendleConfig::GetAutomapDisplay() { return record().automap_display; }
void WendleConfig::SetAutomapDisplay(int value) { record().automap_display = value; }

int WendleConfig::GetAutomapSize() { return record().automap_size; }
void WendleConfig::SetAutomapSize(int value) {
  // A value past either bound is clamped, so the getter may return something other than what was
  // set.
  record().automap_size = clamp_setting(value, kAutomapSizeMin, kAutomapSizeMax);
}

int WendleConfig::GetInputHeight() { return record().input_height; }
void WendleConfig::SetInputHeight(int value) {
  // The relayout is asked for on every call, even when clamping leaves the height as it was.
  record().input_height = clamp_setting(value, kInputHeightMin, kInputHeightMax);
  host().request_relayout();
}

int WendleConfig::GetChannelWindowEnable() { return record().channel_window_enable; }
void WendleConfig::SetChannelWindowEnable(int value) {
  if (!store(&character_config::channel_window_enable, value)) return;
  // Takes effect at once, but the menu item is ticked by sync_menus and not here.
  host().show_channel_window(value);
  host().request_relayout();
}

int WendleConfig::GetChannelWindowHeight() { return record().channel_window_height; }
void WendleConfig::SetChannelWindowHeight(int value) {
  record().channel_window_height = clamp_setting(value, kChannelHeightMin, kChannelHeightMax);
  host().request_relayout();
}

int WendleConfig::GetChannelWindowDupe() { return record().channel_window_dupe; }
void WendleConfig::SetChannelWindowDupe(int value) { record().channel_window_dupe = value; }

// Audio switches, kept in the system configuration.

int WendleConfig::GetSystemAudio() { return vesk_client_get_system_config()->system_audio_enable; }
int WendleConfig::GetSystemMusic() { return vesk_client_get_system_config()->system_music_enable; }

void WendleConfig::SetSystemAudio(int value) {
  vesk_client_system_config *system = vesk_client_get_system_config();
  if (value == system->system_audio_enable) return;
  if (!value) {
    // Sounds and music share the audio output, so it is stopped only when the other switch is off
    // as well: with system_music_enable at 1 it runs on and only the sound effects are muted.
    if (!system->system_music_enable) host().audio_stop();
    system->set_system_audio_enable(0);
    host().mute_sound_effects();
  } else if (host().audio_is_enabled() || host().audio_start()) {
    system->set_system_audio_enable(value);
    host().unmute_sound_effects();
  } else {
    if (debug_level > 0)
      debug_printf("WendleConfig::SetSystemAudio() - unable to start audio.  Disabling.\n");
    // value is nonzero here, so the inner call with 0 cannot come back to this branch: it returns
    // at the equality test or takes the switching-off one.
    SetSystemAudio(0);
    system->set_system_audio_enable(0);
    host().mute_sound_effects();
    host().tell_player(kNoSoundDeviceForSounds);
  }
  // Ticks the stored value and not the one asked for: when 1 was asked for and audio would not
  // start, the setting is 0 and the item ends up unticked.
  tick(MENU_ENABLE_SOUNDS, system->system_audio_enable);
}

// The mirror of SetSystemAudio, with the roles of the two switches exchanged: the output stops
// only when sounds are off already.
void WendleConfig::SetSystemMusic(int value) {
  vesk_client_system_config *system = vesk_client_get_system_config();
  if (value == system->system_music_enable) return;
  if (!value) {
    if (!system->system_audio_enable) host().audio_stop();
    system->set_system_music_enable(0);
    host().music_suspend_all();
  } else if (host().audio_is_enabled() || host().audio_start()) {
    // Goes to disk at once through the system configuration, unlike the settings in a character's
    // record.
    system->set_system_music_enable(value);
    host().music_resume_all();
  } else {
    if (debug_level > 0)
      debug_printf("WendleConfig::SetSystemMusic() - unable to start audio.  Disabling.\n");
    SetSystemMusic(0);
    system->set_system_music_enable(0);
    host().music_suspend_all();
    host().tell_player(kNoSoundDeviceForMusic);
  }
  tick(MENU_ENABLE_MUSIC, system->system_music_enable);
}

// Free functions.

void wendle_config_setup_default(const char *name) { WendleConfig::instance().setup_default_config(name); }

int wendle_config_save() {
  const int characters = WendleConfig::instance().save_character_config_file();
  // The last character's name too, when its save failed (at a login on a full disk, say).
  const int system = vesk_client_get_system_config()->save_if_unsaved();
  // Both saves have run before their results are joined, so a failure in one does not skip the
  // other.
  return characters && system;
}

// For a name already stored, set_session_name would return without saving, which is why a waiting
// save is retried directly. A null name skips strcmp and goes to set_session_name, which logs it
// and changes nothing.
void wendle_config_switch_character(const char *name) {
  WendleConfig::instance().activate_character(name);
  vesk_client_system_config *system = vesk_client_get_system_config();
  // A login is a save point: a failed save of the system configuration is tried again, by the
  // save of a new last character's name or on its own.
  if (name && !strcmp(system->curr_config, name))
    system->save_if_unsaved();
  else
    system->set_session_name(name);
}
