// Panel services for tests: records what the panels ask of the main window and answers the
// settings from fields the test sets.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "panels/panel_services.h"

// Each fixture holds its own object, so counts and records start afresh in every test. Set the
// setting fields before the call that makes a panel read them.
class recording_services : public vesk_panel_services {
 public:
  // Null text is recorded as "(null)" instead of crashing the test, and a command without echo
  // gets a suffix: "look" with echo 0 becomes "look [silent]".
  void process_command(const char *text, int echo) override {
    commands.push_back(std::string(text ? text : "(null)") + (echo ? "" : " [silent]"));
  }
  void walk(const char *command) override {
    // Counted before the refusal, so a refused walk shows here but not in commands.
    walks_asked++;
    if (!refuse_walking) process_command(command, 1);
  }
  int transfer_focus_main(wxWindow *) override {
    focus_transfers++;
    return 1;
  }
  void unlock_main_scroll() override {
    // Also turns following on, so a later is_main_display_following() answers 1 even if the test
    // had set it to 0.
    unlocks++;
    following = 1;
  }
  int is_main_display_following() override { return following; }
  // The marker shows in main_text where each message starts.
  void begin_main_message() override { main_text += "<begin>"; }
  // The text must not be null: appending to a string reads up to the terminator.
  void add_main_text(const char *text) override { main_text += text; }
  void add_popup_menu_item(vesk_popup_button *) override { menu_items++; }
  void set_popup_menu_check(const char *label, int flag) override { checks[label] = flag; }
  void rebuild_popup_menu() override { rebuilds++; }
  int get_sky_bar() override { return sky_bar; }
  int get_group_status_display() override { return group_status_display; }
  int get_group_status_inverted_bars() override { return inverted_bars; }
  int get_current_layout() override { return current_layout; }
  vesk_popup_geometry get_popup_window_geometry(const char *name) override {
    // Uses find() because the [] operator would add an entry for a name merely asked about; an
    // unknown name gets a value-initialised geometry.
    auto it = geometries.find(name);
    return it == geometries.end() ? vesk_popup_geometry{} : it->second;
  }
  void set_popup_window_geometry(const char *name, const vesk_popup_geometry &g) override {
    geometries[name] = g;
  }

  std::vector<std::string> commands;
  // The answer to a walking command, and how many were asked about.
  int refuse_walking = 0;
  int walks_asked = 0;
  int focus_transfers = 0;
  int unlocks = 0;
  int following = 1;
  std::string main_text;
  int menu_items = 0;
  std::map<std::string, int> checks;
  int rebuilds = 0;
  int sky_bar = 1;
  int group_status_display = 1;
  int inverted_bars = 0;
  int current_layout = 1;
  std::map<std::string, vesk_popup_geometry> geometries;
};
