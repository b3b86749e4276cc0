// Panels, look and sound owners: fill in your hook here as a one-line forward.
#include "client/main_window/main_window_config_host.h"

#include <string>
#include <vector>

#include "client/main_window/command_line_editor.h"
#include "client/main_window/main_window.h"
#include "client/menu_bar.h"
#include "client/settings/wendle_config_host.h"
#include "panels/automap/automap_display.h"
#include "panels/group_display.h"
#include "panels/status_bar.h"
#include "panels/status_display.h"
#include "sound/audio/audio_output.h"
#include "sound/audio/soundpack.h"
#include "toolkit/ansi_palette.h"
#include "toolkit/background_theme.h"
#include "toolkit/button_theme.h"
#include "toolkit/global_fonts.h"
#include "toolkit/textctrl.h"
#include "toolkit/wx_app.h"
#include "toolkit/wx_string_ascii.h"

namespace {

// The point size goes out beside the native description because readable_font sets it again after
// reading the description back.
void describe(const wxFont &font, std::string &description, int &size) {
  description = wxstring_to_utf8(font.GetNativeFontInfoDesc());
  size = font.GetPointSize();
}

// A font from a stored description at the stored size; 0 for an empty or unreadable one.
int readable_font(const char *description, int size, wxFont &font) {
  // An empty description is a normal input: the font size commands pass "" to mean that only the
  // size changes.
  if (!description || !*description) return 0;
  // The description has to parse and also yield a usable font; if either fails, the caller falls
  // back to changing the size alone.
  if (!font.SetNativeFontInfo(wxString::FromUTF8(description)) || !font.IsOk()) return 0;
  // The separate size wins over the one inside the description, so this has to follow
  // SetNativeFontInfo.
  font.SetPointSize(size);
  return 1;
}

// Hooks can run while main_window is null or before a panel exists, so those that reach into the
// window test each pointer first and otherwise do nothing. The hooks that go to global toolkit or
// audio functions need no window.
class main_window_config_host : public wendle_config_host {
 public:
  void check_menu_item(int id, int on) override {
    if (main_window) menu_bar_check(main_window->menu_bar, id, on);
  }
  // Character creation and logging off count as not logged in; only LOGIN_STATE_LOGGED_IN gives 1.
  int is_logged_in() override {
    return main_window && main_window->login_state == LOGIN_STATE_LOGGED_IN ? 1 : 0;
  }
  // This only raises a flag, so several requests in a row collapse into one; apply_layout acts
  // directly instead.
  void request_relayout() override {
    if (main_window) main_window->relayout_needed = 1;
  }
  void apply_layout() override {
    if (main_window) main_window->apply_layout_mode();
  }
  // The toolkit's colour is set even without a window, and before the window is told to apply it.
  void apply_button_theme(int code) override {
    set_button_theme_color(code);
    if (main_window) main_window->apply_button_theme();
  }
  // Colour and pattern are both in place before the single apply call, so the window does not
  // apply a half-changed background.
  void apply_background(int theme_code, int pattern) override {
    set_background_theme_color(theme_code);
    set_background_style(pattern);
    if (main_window) main_window->apply_background_theme();
  }
  void apply_main_scrollbar(int) override {
    if (main_window) main_window->apply_scrollbar_setting();
  }
  void apply_cmd_pushthrough() override {
    if (main_window) main_window->apply_cmd_pushthrough();
  }
  void apply_automap_visibility() override {
    if (main_window) main_window->apply_automap_visibility();
  }
  // The scale is dropped when there is no automap display yet; nothing is kept here for later.
  void set_automap_scale(int scale) override {
    if (main_window && main_window->automap_display) main_window->automap_display->set_scale(scale);
  }
  void set_keypad_walking(int on) override {
    if (main_window && main_window->command_line())
      main_window->command_line()->set_keypad_walking(on);
  }
  // The leading :: picks the toolkit's function. Without it the method would call itself without
  // end.
  void set_tooltips_enabled(int on) override { ::set_tooltips_enabled(on); }
  void show_status_bar(int on) override {
    if (main_window && main_window->status_bar) main_window->status_bar->Show(on != 0);
  }
  // The sky bar is reached through the status bar, so that panel must exist first.
  void show_sky_bar(int on) override {
    if (main_window && main_window->status_bar)
      main_window->status_bar->get_sky_bar().Show(on != 0);
  }
  // Only the three part flags change here; whether the panel itself is visible is left to
  // show_status_display.
  void set_status_display_parts(int exp, int vitals, int enemy) override {
    if (!main_window || !main_window->status_display) return;
    main_window->status_display->show_exp = exp;
    main_window->status_display->show_vitals = vitals;
    main_window->status_display->show_enemy = enemy;
  }
  void show_status_display(int on) override {
    if (main_window && main_window->status_display) main_window->status_display->Show(on != 0);
  }
  void apply_group_display() override {
    if (main_window && main_window->group_display) main_window->group_display->settings_changed();
  }
  // Until the window is ready, text is copied into held, so the caller's buffer may go away. Null
  // is not held, because a std::string cannot be built from it.
  void tell_player(const char *text) override {
    if (main_window && main_window_ready)
      main_window->print_main_message(text);
    else if (text)
      held.emplace_back(text);
  }
  // What was said before the window was up, shown once it is.
  void show_held() {
    // Called too early, this returns with the messages still held.
    if (!main_window || !main_window_ready) return;
    for (const std::string &text : held) main_window->print_main_message(text.c_str());
    // Clearing makes a second call print nothing twice.
    held.clear();
  }
  void show_channel_window(int) override {
    // The layout shows it while logged in and places the main display below it.
    if (main_window) main_window->relayout_needed = 1;
  }
  // The toolkit's look: fonts travel as native descriptions in plain ASCII.
  void get_main_font(std::string &description, int &size) override { describe(::get_main_font(), description, size); }
  void get_button_font(std::string &description, int &size) override {
    describe(::get_button_font(), description, size);
  }
  // Font changes that give no readable description still take effect as a size change: "" with
  // size 11 ends in set_main_font_size(11).
  void apply_main_font(const char *description, int size) override {
    wxFont font;
    if (readable_font(description, size, font))
      change_main_font(font);
    else
      set_main_font_size(size);
  }
  void apply_button_font(const char *description, int size) override {
    wxFont font;
    if (readable_font(description, size, font))
      change_button_font(font);
    else
      set_button_font_size(size);
  }
  void set_main_font_compact(int on) override { ::set_main_font_compact(on); }
  void set_ansi_palette(int type) override { ::set_ansi_palette(type); }
  void set_url_hotlinking(int on) override { ::set_url_hotlinking(on); }
  int audio_is_enabled() override { return is_audio_enabled(); }
  int audio_start() override { return start_portaudio(); }
  void audio_stop() override { stop_portaudio(); }
  void mute_sound_effects() override {
    if (main_window && main_window->soundpack) main_window->soundpack->mute_sound_effects();
  }
  void unmute_sound_effects() override {
    if (main_window && main_window->soundpack) main_window->soundpack->unmute_sound_effects();
  }
  void music_suspend_all() override {
    if (main_window && main_window->soundpack) main_window->soundpack->music_try_suspend_all_channels();
  }
  void music_resume_all() override {
    if (main_window && main_window->soundpack) main_window->soundpack->music_try_resume_all_channels();
  }

 private:
  // Filled by tell_player and emptied by show_held, in order of arrival.
  std::vector<std::string> held;
};

// The host is built on the first call and lives until the program ends, so the pointer given to
// wendle_config_set_host stays valid.
main_window_config_host &the_host() {
  static main_window_config_host host;
  return host;
}

}  // namespace

void main_window_install_config_host() { wendle_config_set_host(&the_host()); }

// This uses the same object that was installed, so it finds the messages tell_player held there.
void main_window_show_held_messages() { the_host().show_held(); }
