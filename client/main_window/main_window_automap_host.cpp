/*
 * Connects the automap to the main window, the settings and the sound engine through one host
 * object without state of its own. Calls that need the main window look up main_window each time
 * and do nothing, or report not logged in, while it is null. The map scale is read from and
 * written to the settings directly.
 */
#include "client/main_window/main_window_automap_host.h"

#include "client/main_window/main_window.h"
#include "client/settings/wendle_config.h"
#include "panels/automap/automap_host.h"
#include "sound/audio/audio_wall_bump.h"
#include "sound/audio/soundpack.h"

namespace {

class main_window_automap_host : public vesk_automap_host {
 public:
  int logged_in() override {
    return main_window && main_window->login_state == LOGIN_STATE_LOGGED_IN;
  }
  void submit_command(const char *text) override {
    if (main_window) main_window->walk(text);
  }
  int transfer_focus(wxWindow *from) override { return transfer_focus_main(from); }
  void automap_window_closed() override {
    if (main_window) main_window->set_automap_enabled(0);
  }
  int stored_scale() override { return WendleConfig::GetAutomapSize(); }
  void store_scale(int scale) override { WendleConfig::SetAutomapSize(scale); }
  void play_wall_bump() override {
    // The bump is a sound effect like any other: silent while sounds are switched off.
    if (!WendleConfig::GetSystemAudio()) return;
    if (!main_window || !main_window->soundpack || main_window->soundpack->is_muted()) return;
    vesk_audio_play_wall_bump();
  }
};

// Static storage keeps the installed pointer valid after the install function returns.
main_window_automap_host host;

}  // namespace

void main_window_install_automap_host() { vesk_automap_set_host(&host); }
