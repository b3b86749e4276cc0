// Stand-in for the settings owner's accessors until the character settings are wired: the
// defaults of a new character, kept for the session only. Same names as the real accessors, so
// the main window's code does not change when they arrive. Only the main window's own files
// include this header.
#pragma once

#include "client/system_config.h"

struct interim_wendle_config {
  struct values {
    int keypad_walking = 1, local_echo = 1, cmd_separator = 1, cmd_pushthrough = 0;
    int hint_button_enable = 1, direction_button_enable = 0, fkey_button_display = 1;
    int button_tooltips = 1, status_bar = 1, sky_bar = 1, exp_display = 1, hpbar_enable = 1;
    int enemy_hpbar_enable = 1, group_status_display = 1, popup_display = 1;
    int locking_scrollback_enable = 0, mw_scrollbar_enable = 1, current_layout = 2;
    int automap_docked = 1, automap_display = 1, input_height = 48;
    int channel_window_enable = 0, channel_window_height = 25, channel_window_dupe = 1;
    int colorflash_enable = 1;
  };
  static values &v() {
    static values settings;
    return settings;
  }
  static void relayout();
#define INTERIM_SETTING(Name, key)                 \
  static int Get##Name() { return v().key; }       \
  static void Set##Name(int value) {               \
    if (v().key != value) {                        \
      v().key = value;                             \
      relayout();                                  \
    }                                              \
  }
  INTERIM_SETTING(KeypadWalking, keypad_walking)
  INTERIM_SETTING(LocalEcho, local_echo)
  INTERIM_SETTING(CmdSeparator, cmd_separator)
  INTERIM_SETTING(CmdPushthrough, cmd_pushthrough)
  INTERIM_SETTING(HintButtonEnable, hint_button_enable)
  INTERIM_SETTING(DirectionButtonEnable, direction_button_enable)
  INTERIM_SETTING(FkeyButtonDisplay, fkey_button_display)
  INTERIM_SETTING(ButtonTooltips, button_tooltips)
  INTERIM_SETTING(StatusBar, status_bar)
  INTERIM_SETTING(SkyBar, sky_bar)
  INTERIM_SETTING(ExpDisplay, exp_display)
  INTERIM_SETTING(HpbarEnable, hpbar_enable)
  INTERIM_SETTING(EnemyHpbarEnable, enemy_hpbar_enable)
  INTERIM_SETTING(GroupStatusDisplay, group_status_display)
  INTERIM_SETTING(PopupDisplay, popup_display)
  INTERIM_SETTING(LockingScrollbackEnable, locking_scrollback_enable)
  INTERIM_SETTING(MwScrollbarEnable, mw_scrollbar_enable)
  INTERIM_SETTING(CurrentLayout, current_layout)
  INTERIM_SETTING(AutomapDocked, automap_docked)
  INTERIM_SETTING(AutomapDisplay, automap_display)
  INTERIM_SETTING(InputHeight, input_height)
  INTERIM_SETTING(ChannelWindowEnable, channel_window_enable)
  INTERIM_SETTING(ChannelWindowHeight, channel_window_height)
  INTERIM_SETTING(ChannelWindowDupe, channel_window_dupe)
  INTERIM_SETTING(ColorflashEnable, colorflash_enable)
#undef INTERIM_SETTING
  static int GetSystemAudio() { return vesk_client_get_system_config()->system_audio_enable; }
  static int GetSystemMusic() { return vesk_client_get_system_config()->system_music_enable; }
  static void SetSystemAudio(int value) {
    vesk_client_get_system_config()->set_system_audio_enable(value);
  }
  static void SetSystemMusic(int value) {
    vesk_client_get_system_config()->set_system_music_enable(value);
  }
};
using WendleConfig = interim_wendle_config;

// Saves the active character's settings (nothing to save in the stand-in).
inline void wendle_config_save() {}
// Switches to the named character's settings and records it as the last character.
inline void wendle_config_switch_character(const char *name) {
  vesk_client_get_system_config()->set_session_name(name);
}
