// The main window's and the settings' side of the panels' service interface: every call
// forwards to main_window (when it exists) or to WendleConfig.
#include "client/main_window/panel_services_host.h"

#include "client/main_window/main_window.h"
#include "client/main_window/popup_menu.h"
#include "client/settings/character_config.h"
#include "client/settings/wendle_config.h"
#include "panels/panel_services.h"

namespace {

// Keeps no state of its own: main_window is tested on each call, so a request made while there is
// no window is dropped or gets a default, while the settings calls work without one.
class main_window_panel_services : public vesk_panel_services {
 public:
  void process_command(const char *text, int echo) override {
    // Button and popup commands come from the server: never the client's debug commands.
    if (main_window) main_window->process_command(text, echo, 1);
  }
  // The result is dropped: at a password prompt the window refuses the command and prints the
  // reason itself.
  void walk(const char *command) override {
    if (main_window) main_window->walk(command);
  }
  // The leading :: picks the free function; without it this method would call itself without end.
  int transfer_focus_main(wxWindow *w) override { return ::transfer_focus_main(w); }
  void unlock_main_scroll() override {
    if (main_window) main_window->unlock_main_scroll();
  }
  // With no window the answer is 1, as if the display stood at its end.
  int is_main_display_following() override {
    return main_window ? main_window->is_main_display_following() : 1;
  }
  void begin_main_message() override {
    if (main_window) main_window->begin_main_message();
  }
  void add_main_text(const char *text) override {
    if (main_window) main_window->add_main_text(text);
  }

  void add_popup_menu_item(vesk_popup_button *button) override {
    if (main_window) popup_menu_add_item(main_window->menu_bar, button);
  }
  void set_popup_menu_check(const char *label, int flag) override {
    if (main_window) popup_menu_set_check(main_window->menu_bar, label, flag);
  }
  void rebuild_popup_menu() override {
    if (main_window) popup_menu_rebuild(main_window->menu_bar);
  }

  int get_sky_bar() override { return WendleConfig::GetSkyBar(); }
  int get_group_status_display() override { return WendleConfig::GetGroupStatusDisplay(); }
  int get_group_status_inverted_bars() override {
    return WendleConfig::GetGroupStatusInvertedBars();
  }
  int get_current_layout() override { return WendleConfig::GetCurrentLayout(); }
  // The popup code takes a width of 0 as nothing stored, so x and y of 0 remain a usable position.
  vesk_popup_geometry get_popup_window_geometry(const char *name) override {
    popup_window_geometry record;
    WendleConfig::GetPopupWindowGeometry(&record, name);
    vesk_popup_geometry g;
    g.x = record.x;
    g.y = record.y;
    g.width = record.width;
    g.height = record.height;
    g.columns = record.columns;
    g.rows = record.rows;
    return g;
  }
  // All six numbers are written, so a caller changing only some reads the geometry first, as
  // store_placement() does to keep columns and rows.
  void set_popup_window_geometry(const char *name, const vesk_popup_geometry &g) override {
    popup_window_geometry record;
    record.set_name(name);
    record.x = g.x;
    record.y = g.y;
    record.width = g.width;
    record.height = g.height;
    record.columns = g.columns;
    record.rows = g.rows;
    WendleConfig::SetPopupWindowGeometry(record);
  }
};

}  // namespace

void main_window_install_panel_services() {
  // Static, so the address handed over stays valid after the return, and a second call passes the
  // same object.
  static main_window_panel_services services;
  set_panel_services(&services);
}
