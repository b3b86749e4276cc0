// What the settings owner (WendleConfig) changes outside itself when a setting is applied: the
// menu bar's check marks, the main window and its panels, the toolkit's global look and the
// audio output. Every hook does nothing by default, so the owner works before the main window
// exists (start-up, tests); the client installs a host that forwards each hook to the window,
// the toolkit or the sound code (wendle_config_set_host).
//
// Threads: GUI thread only.
#pragma once

#include <string>

class wendle_config_host {
 public:
  virtual ~wendle_config_host() = default;

  // Menu bar: a check item is checked (on != 0) or unchecked; a radio item becomes the
  // selected one of its group when on is set.
  virtual void check_menu_item(int id, int on) {}

  // Main window.
  // 1 while the main window's login state is "logged in".
  virtual int is_logged_in() { return 0; }
  // Sets the relayout-needed flag: the next tick lays the window out again.
  virtual void request_relayout() {}
  // Docks the group display and the automap for the current layout, rebuilds the background,
  // relayout.
  virtual void apply_layout() {}
  // The button theme of the code (unknown codes fall back in the toolkit), then a repaint.
  virtual void apply_button_theme(int code) {}
  // The background theme and pattern, the background bitmap rebuilt, a repaint.
  virtual void apply_background(int theme_code, int pattern) {}
  virtual void apply_main_scrollbar(int on) {}
  // The command line keeps the last command selected after Enter (setting cmd_pushthrough).
  virtual void apply_cmd_pushthrough() {}
  // The automap shown or hidden, docked or in its own frame, the map-size items enabled.
  virtual void apply_automap_visibility() {}
  virtual void set_automap_scale(int scale) {}
  virtual void set_keypad_walking(int on) {}
  virtual void show_channel_window(int on) {}
  virtual void show_status_bar(int on) {}
  virtual void show_sky_bar(int on) {}
  // The status display's show_exp, show_vitals and show_enemy flags.
  virtual void set_status_display_parts(int exp, int vitals, int enemy) {}
  virtual void show_status_display(int on) {}
  // The group display follows group_status_display and group_status_inverted_bars at once:
  // hidden while switched off, shown while it holds a list otherwise, and drawn again.
  virtual void apply_group_display() {}
  // A client message in the main display (a settings file that could not be saved or read, a
  // settings folder passed over); one said before the main window is up is shown once it is.
  virtual void tell_player(const char *text) {}

  // Toolkit look. Fonts travel as the GUI library's native description (UTF-8) and a
  // point size. The defaults stand for the toolkit's start-up fonts.
  virtual void get_main_font(std::string &description, int &size) { description.clear(); size = 8; }
  virtual void get_button_font(std::string &description, int &size) { description.clear(); size = 8; }
  // Makes the font of the description, at the size, the global main font; an empty or
  // unreadable description changes only the size. A font that is already the global one is
  // left alone (its glyphs are not rendered again).
  virtual void apply_main_font(const char *description, int size) {}
  virtual void apply_button_font(const char *description, int size) {}
  virtual void set_main_font_compact(int on) {}
  // Palette type of the text displays (0 default, 1 ZMud, 2 GMud, 3 bright).
  virtual void set_ansi_palette(int type) {}
  virtual void set_url_hotlinking(int on) {}
  virtual void set_tooltips_enabled(int on) {}

  // Audio output and soundpack.
  virtual int audio_is_enabled() { return 0; }
  // 1 when the output started.
  virtual int audio_start() { return 0; }
  virtual void audio_stop() {}
  virtual void mute_sound_effects() {}
  virtual void unmute_sound_effects() {}
  virtual void music_suspend_all() {}
  virtual void music_resume_all() {}
};

// Installs the host the settings owner applies through (null: the do-nothing host). Install it
// before the first use of the owner: the default record takes its fonts from the host.
void wendle_config_set_host(wendle_config_host *host);
wendle_config_host *wendle_config_get_host();
