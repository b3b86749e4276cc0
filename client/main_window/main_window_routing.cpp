// Received game text and its tagged items, the key-value events, the login state, and the
// diversion of game text into popup windows.
#include <cstring>

#include "client/main_window/client_text_windows.h"
#include "client/main_window/command_line_editor.h"
#include "client/main_window/main_window.h"
#include "client/main_window/popup_manager.h"
#include "client/settings/character_name.h"
#include "client/settings/system_config.h"
#include "client/settings/wendle_config.h"
#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "foundation/words.h"
#include "panels/automap/automap_display.h"
#include "panels/direction_buttons.h"
#include "panels/group_display.h"
#include "panels/hint_buttons.h"
#include "panels/status_bar.h"
#include "panels/status_display.h"
#include "toolkit/channel_window.h"
#include "toolkit/wx_string_ascii.h"

namespace {

constexpr const char *kPlayerTitlePrefix = "Quellmoor - Player ";

// The first word of text (up to a blank, TAB, line feed or the end), cut at the buffer.
void first_word(const char *text, vesk_fixed_string &out) {
  out.clear();
  for (const char *p = text; *p && *p != ' ' && *p != '\t' && *p != '\n'; p++)
    out.append_char(*p);
}

}  // namespace

void vesk_mw::begin_rx_text_batch() {
  main_display->new_text = 0;
  if (channel_window) channel_window->clear_updated_flags();
}

void vesk_mw::output_rx_text(const char *bytes, int count) {
  output_display->display_ansi_text(bytes, count);
}

void vesk_mw::end_rx_text_batch() {
  // Received text shows at the display's pace: while it streams in faster than frames can show
  // it, frames of a large display come less often. A line typed shows at once (its echo
  // refreshes the display).
  if (main_display->new_text) main_display->refresh_display_paced();
  if (channel_window) channel_window->refresh_updated_displays();
}

void vesk_mw::begin_hidden_input() {
  if (command_line_) command_line_->hide_text();
}

void vesk_mw::end_hidden_input() {
  if (command_line_) command_line_->show_text();
}

void vesk_mw::ring_bell() { wxBell(); }

void vesk_mw::process_tagged_data(const char *tag, const char *data, int length) {
  if (!strcmp(tag, "map")) {
    if (automap_display) automap_display->renderer.submit_socket_data(data, length);
  } else if (!strcmp(tag, "group")) {
    set_group_text(data);
  } else if (!strcmp(tag, "append")) {
    append_output(data);
  } else if (!strcmp(tag, "unappend")) {
    unappend_output();
  } else if (!strcmp(tag, "divert")) {
    divert_output(data);
  } else if (!strcmp(tag, "undivert")) {
    undivert_output();
  } else if (debug_level > 1) {
    debug_printf("Warning in vesk_mw::process_tagged_data(), no handler for tag '%s'.\n", tag);
  }
}

void vesk_mw::set_group_text(const char *data) {
  if (group_display) group_display->set_text(data);
}

// The display of the named popup window, or null (the popup manager's lookup).
static wendle_ansi_window *popup_display_named(const char *name) {
  return main_window && main_window->popup_manager
             ? main_window->popup_manager->get_window_display(name)
             : nullptr;
}

void vesk_mw::append_output(const char *popup_name) {
  wendle_ansi_window *display = popup_display_named(popup_name);
  if (!display) {
    report_unknown_popup();
    return;
  }
  output_display = display;
}

void vesk_mw::divert_output(const char *popup_name) {
  wendle_ansi_window *display = popup_display_named(popup_name);
  if (!display) {
    report_unknown_popup();
    return;
  }
  output_display = display;
  display->suspend_updates();
  display->clear_all();
}

void vesk_mw::unappend_output() {
  output_display->refresh_display();
  output_display->scroll_to_end();
  output_display = main_display;
}

void vesk_mw::undivert_output() {
  output_display->refresh_display();
  int position = output_display->get_scroll_position();
  output_display->resume_updates();
  output_display->scroll_to_line(position);
  output_display = main_display;
}

void vesk_mw::report_unknown_popup() {
  output_display = main_display;
  main_display->reset_colors();
  main_display->add_text("\n");
  main_display->add_text("Sorry, no popup window by that name has been defined.\n");
  main_display->add_text("\n");
  main_display->refresh_display();
}

void vesk_mw::set_login_state(int state) {
  const int logged_off = login_state == LOGIN_STATE_LOGGING_OFF;
  login_state = state;
  if (state != LOGIN_STATE_NONE) return;
  // A popup display the output was diverted to goes away with the session: game text after a
  // disconnect must land in the main display.
  output_display = main_display;
  // Only the disconnected screen ends a session this way; a confirmation left open from it
  // would act on the next session ("Logoff" ending the program).
  hide_confirm_dialogs();
  // The player logged the character off to leave, and the game has done so: the program ends
  // as the closed window asked. A session that ends otherwise (the game kept the character, the
  // connection was lost) leaves the program running.
  const int leave = leave_after_logoff && logged_off;
  leave_after_logoff = 0;
  if (leave) system_shutdown_handler();
}

// The title carries the login name as the server sent it, read as its other strings are.
void vesk_mw::set_window_title(const char *title) { SetTitle(client_title_to_wxstring(title)); }

void vesk_mw::process_rx_kv_pair(const char *key, const char *value, int ivalue) {
  if (!strcmp(key, "login")) {
    if (value && *value) {
      vesk_fixed_string name;
      first_word(value, name);
      vesk_fixed_string title(kPlayerTitlePrefix);
      title.append(name.data());
      set_window_title(title.data());
      char why[64];
      if (character_name_is_safe(name.data(), why, sizeof why)) {
        wendle_config_switch_character(name.data());
      } else if (debug_level > 0) {
        debug_printf("Warning in vesk_mw::process_rx_kv_pair(), login name not used for settings "
                     "(%s).\n", why);
      }
    }
    login_state = LOGIN_STATE_LOGGED_IN;
    // A character in play again is no log-off to leave by.
    leave_after_logoff = 0;
    select_command_history("logged_in");
    apply_cmd_pushthrough();
    apply_automap_visibility();
    fkey_set_logged_in(1);
    if (status_bar) {
      status_bar->Show(WendleConfig::GetStatusBar() != 0);
      status_bar->get_sky_bar().Show(WendleConfig::GetSkyBar() != 0);
    }
    if (status_display) {
      status_display->Show(WendleConfig::GetHpbarEnable() || WendleConfig::GetExpDisplay());
      status_display->show_enemy = WendleConfig::GetEnemyHpbarEnable();
      status_display->show_exp = WendleConfig::GetExpDisplay();
      status_display->show_vitals = WendleConfig::GetHpbarEnable();
    }
    end_hidden_input();
    relayout_needed = 1;
  } else if (!strcmp(key, "dirs")) {
    if (!value) {
      if (direction_buttons) {
        direction_buttons->enable_all();
        direction_buttons->set_exit_flags(ivalue);
      }
      if (automap_display) automap_display->renderer.exit_mask = ivalue;
    } else if (same_word(value, "on")) {
      if (direction_buttons) direction_buttons->enable_all();
    } else if (same_word(value, "off")) {
      direction_buttons_disable_all();
    } else if (debug_level > 1) {
      debug_printf("Warning in vesk_mw::process_tagged_data(), bad dirs string '%s'.\n", value);
    }
  } else if (!strcmp(key, "event")) {
    if (value && same_word(value, "colorflash")) {
      if (WendleConfig::GetColorflashEnable()) {
        const char *rest = next_arg(value);
        output_display->parse_colorflash(rest ? rest : "");
      }
    } else if (value && !strcmp(value, "newcreate")) {
      login_state = LOGIN_STATE_NEW_CHARACTER;
    } else if (value && !strcmp(value, "logoff")) {
      login_state = LOGIN_STATE_LOGGING_OFF;
    } else if (debug_level > 1) {
      debug_printf("Warning in vesk_mw::process_tagged_data(), got unhandled event '%s'.\n",
                   value ? value : "");
    }
  } else if (!strcmp(key, "uuid")) {
    vesk_client_get_system_config()->set_uuid(value ? value : "");
  } else if (!strcmp(key, "areaname")) {
    if (automap_display) automap_display->set_area_name(value);
  } else if (!strcmp(key, "walkfail")) {
    if (automap_display) automap_display->renderer.start_wall_bump(ivalue);
  } else if (!strcmp(key, "combat")) {
    if (automap_display) automap_display->enter_combat();
  } else if (!strcmp(key, "ncombat")) {
    if (automap_display) automap_display->leave_combat();
    clear_enemy_hp_data();
  } else if (!strcmp(key, "bclear")) {
    if (hint_buttons) hint_buttons->clear_all();
  } else if (!strcmp(key, "config")) {
    if (value) config_cmd_process(value);
  } else if (debug_level > 1) {
    debug_printf("Warning in vesk_mw::process_rx_kv_pair(), no handler for key '%s', value '%s'.\n",
                 key, value ? value : "");
  }
  (void)ivalue;
}
