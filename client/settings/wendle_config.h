// The settings owner: keeps the default record and the record of the character last loaded,
// decides which one is active, and is the only way the rest of the client reads or changes a
// character setting. Getters return the active record's value. A setter stores the value and,
// where the key calls for it, ticks its menu item, applies it through the host
// (wendle_config_host.h) and asks for a relayout; a change that shows on the screen shows at once
// (what it changes is drawn again, or laid out anew by the main window's next tick). Setters
// never write a file: the character file is written by wendle_config_save (every 5 minutes, at
// shutdown, when another character logs in); the two audio switches live in the system
// configuration, which saves itself.
//
// Size settings stay inside the bounds the file loader enforces, whatever path sets them:
// font sizes 2..150, input height 24..800, channel window height 10..80, automap size 1..400.
//
// Threads: GUI thread only.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "client/settings/character_config.h"

class wxFont;

class WendleConfig {
 public:
  // The one owner, created with its default record on the first call.
  static WendleConfig &instance();

  // The record for a character name; null or empty gives the default record. Loading another
  // character first saves the one loaded before; a character without a file starts as a copy of
  // the one before it (or of the default record). Asked for the character already loaded, it
  // saves only what waits for a save (a save that failed, a file left as it is whose place is
  // free now), as every save point does, and leaves a file that holds the record alone.
  character_config *get_or_load(const char *name);
  // Start-up: the named character's record (or the default one) becomes active, its fonts and
  // look switches are applied.
  void setup_default_config(const char *name);
  // Writes the loaded character's file (never the default record's, nor a file that was there
  // but could not be read when the character was loaded in this run: that one stays as the
  // player has it, until a save finds nothing at its name any more, its folder usable again).
  // 1 written or nothing to write; 0 when the save failed: the old file stays, and the failure
  // is told to the player (save_failure_notice.h). A character whose save
  // failed when another logged in is kept, and saved again at each later save point (every call,
  // a login's included) until its file is written; logged in again meanwhile, it comes back with
  // this run's settings.
  int save_character_config_file();
  // Login: the character's record becomes active and is applied whole.
  void activate_character(const char *name);

  void sync_menus();
  void sync_theme_menus();
  void apply_all();
  void apply_themes();
  void apply_fonts();
  // Palette, link clicks and tooltips of the active record.
  void apply_look_switches();
  // "Use Default Preferences": the record's switches, panels, layout and look back to their
  // defaults (fonts, name and popup placements stay), applied at once, the look included.
  void reset_to_defaults();

  character_config *active() { return active_config; }
  character_config *default_record() { return default_config; }
  character_config *loaded() { return loaded_config; }

  static popup_window_geometry *GetPopupWindowGeometry(popup_window_geometry *out, const char *window_name);
  static void SetPopupWindowGeometry(popup_window_geometry record);

  static const char *GetFont();
  static const char *GetButtonFont();
  static int GetFontSize();
  static int GetButtonFontLsize();

  static int GetKeypadWalking();
  static void SetKeypadWalking(int value);
  static int GetUrlHotlinking();
  static void SetUrlHotlinking(int value);
  static int GetCompactMode();
  static void SetCompactMode(int value);
  static int GetSystemAudio();
  static void SetSystemAudio(int value);
  static int GetSystemMusic();
  static void SetSystemMusic(int value);
  static int GetCmdPushthrough();
  static void SetCmdPushthrough(int value);
  static int GetLocalEcho();
  static void SetLocalEcho(int value);
  static int GetCmdSeparator();
  static void SetCmdSeparator(int value);
  static int GetButtonTooltips();
  static void SetButtonTooltips(int value);
  static int GetDirectionButtonEnable();
  static void SetDirectionButtonEnable(int value);
  static int GetHintButtonEnable();
  static void SetHintButtonEnable(int value);
  static int GetFkeyButtonDisplay();
  static void SetFkeyButtonDisplay(int value);
  static int GetStatusBar();
  static void SetStatusBar(int value);
  static int GetSkyBar();
  static void SetSkyBar(int value);
  static int GetExpDisplay();
  static void SetExpDisplay(int value);
  static int GetHpbarEnable();
  static void SetHpbarEnable(int value);
  static int GetEnemyHpbarEnable();
  static void SetEnemyHpbarEnable(int value);
  static int GetPopupDisplay();
  static void SetPopupDisplay(int value);
  static int GetMwScrollbarEnable();
  static void SetMwScrollbarEnable(int value);
  static int GetLockingScrollbackEnable();
  static void SetLockingScrollbackEnable(int value);
  static int GetGroupStatusDisplay();
  static void SetGroupStatusDisplay(int value);
  static int GetGroupStatusInvertedBars();
  static void SetGroupStatusInvertedBars(int value);
  static int GetCurrentLayout();
  static void SetCurrentLayout(int value);
  static int GetCurrentTheme();
  static void SetCurrentTheme(int value);
  static int GetCurrentBackgroundTheme();
  static void SetCurrentBackgroundTheme(int value);
  static int GetFontColorsSetting();
  static void SetFontColorsSetting(int value);
  static int GetThemeBgSetting();
  static void SetThemeBgSetting(int value);
  static int GetAutomapDocked();
  static void SetAutomapDocked(int value);
  static int GetAutomapDisplay();
  static void SetAutomapDisplay(int value);
  static int GetAutomapSize();
  static void SetAutomapSize(int value);
  static int GetInputHeight();
  static void SetInputHeight(int value);
  static int GetChannelWindowEnable();
  static void SetChannelWindowEnable(int value);
  static int GetChannelWindowHeight();
  static void SetChannelWindowHeight(int value);
  static int GetChannelWindowDupe();
  static void SetChannelWindowDupe(int value);
  static int GetColorflashEnable();
  static void SetColorflashEnable(int value);

  // For tests: drops both records and starts again with a fresh default record.
  static void reset_for_tests();

 private:
  WendleConfig();
  ~WendleConfig();
  character_config *new_record();
  void show_status_display_by_rule();
  // Writes one character's file; 1 written (or kept as the player has it), 0 failed and told.
  int save_record(character_config *record);
  // save_record of the loaded record, noting whether it failed.
  int save_loaded_record();
  // Saves the records whose save failed; those saved are dropped. 1 when none is left.
  int save_unsaved_records();
  // The unsaved record of the character, taken out of the list; null when there is none.
  character_config *take_unsaved_record(const char *name);

  character_config *loaded_config = nullptr;
  character_config *default_config = nullptr;
  character_config *active_config = nullptr;
  // 1 while the loaded record's last save failed (or it came back unsaved).
  int loaded_save_failed = 0;
  // Characters whose file could not be read in this run: never written over while it may be
  // there.
  std::set<std::string> kept_files;
  // Characters no longer loaded whose last save failed (owned).
  std::vector<character_config *> unsaved_records;
};

// Theme codes of the nine colours and the menu items that show them.
struct wendle_theme_item {
  int code;
  int button_item;
  int background_item;
};
extern const wendle_theme_item kWendleThemeItems[9];
// Palette type of the text displays for a font_colors_setting value.
int wendle_palette_type(int font_colors_setting);

// What the player is told in the main display when switching sound effects or music on finds no
// audio output that can be started (the log says why).
constexpr const char *kNoSoundDeviceForSounds = "No sound device was found, so sounds stay off.";
constexpr const char *kNoSoundDeviceForMusic = "No sound device was found, so music stays off.";

// The names by which the rest of the client reaches the owner.
void wendle_config_setup_default(const char *name);
// A save point: saves the loaded character's file, and any settings file whose save failed
// before (an earlier character's, the system configuration); 1 saved (or nothing to save), 0
// when a save failed.
int wendle_config_save();
// Activates the character, then remembers it as the last one in the system configuration.
void wendle_config_switch_character(const char *name);
// The global font after the font dialog or a size change, stored in the active record.
void wendle_config_store_main_font(const wxFont &font);
void wendle_config_store_button_font(const wxFont &font);
