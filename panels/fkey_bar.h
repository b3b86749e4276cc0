// The function-key bar: eight square buttons "F1" to "F8" showing the game action the server
// bound to each key, wrapped into two lines. The keys are pressed on the keyboard (the command
// line editor sends them); a click on a button only gives the focus back to the command line.
//
// Threads: GUI thread only.
#pragma once

#include <string>

#include "panels/panel_messages.h"
#include "toolkit/flash_timer.h"
#include "toolkit/image_button.h"
#include "toolkit/transparent_window.h"

namespace wendle_rpc {
class button_configuration;
}

class vesk_font;
struct vesk_gui_timer;

// The small font of the key labels: the button font at three quarters of its size, at least 1.
vesk_font &get_fkey_label_font();
int fkey_label_point_size(int button_point_size);

class vesk_fkey_button : public vesk_image_button {
 public:
  vesk_fkey_button(wxWindow *parent, int key_number);

  // Action text (null empties it; cut to 399 characters), active and configured flags.
  void setup(const char *text, int active, int configured);
  void clear();
  void set_active(int flag);
  void start_flashing();
  // The five looks from the button theme, the key label and, while active, the action lines.
  virtual void render_states();

  void geometry_changed(bool size_changed) override;
  void render(vesk_bitmap &backing) override;
  void button_font_changed() override;
  void button_theme_changed() override;

  std::string action_text;
  std::string key_name;
  int active = 0;
  int configured = 0;
  int key_number;
  std::string key_label;
  std::string line1, line2;
  int flash_state = 0;

 private:
  void wrap();
  void clicked(wxCommandEvent &event);
  static void flash_callback(void *context, vesk_gui_timer *timer);

  vesk_flash_timers flashes;

  wxDECLARE_EVENT_TABLE();
};

class vesk_fkey_manager : public vesk_transparent_window {
 public:
  vesk_fkey_manager(wxWindow *parent, int id);

  void show(bool flag) override;
  void layout(int x, int y, int w, int h) override;
  int get_width_for_height(int height) const { return 8 * height - 10; }
  void set_logged_in(int flag);
  void setup_button(const wendle_rpc::button_configuration &message);
  void clear_all();

  // Key 1..8.
  vesk_fkey_button *get_button(int key) { return buttons[key - 1]; }

 private:
  vesk_fkey_button *buttons[FKEY_BUTTON_COUNT];
};
