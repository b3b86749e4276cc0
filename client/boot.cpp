#include "client/boot.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/image.h>

#include "client/main_window/main_window.h"
#include "client/main_window/main_window_config_host.h"
#include "client/own_files.h"
#include "client/settings/character_name.h"
#include "client/settings/config_directory.h"
#include "client/settings/system_config.h"
#include "client/settings/wendle_config.h"
#include "client/settings/wendle_config_host.h"
#include "foundation/file_helpers.h"
#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "foundation/string_buffer.h"
#include "foundation/text_copy.h"
#include "foundation/whole_file.h"
#include "foundation/words.h"
#include "net/server_main.h"
#include "net/tls_context.h"
#include "panels/builtin_images.h"
#include "sound/audio/audio_output.h"
#include "toolkit/background_theme.h"
#include "toolkit/button_theme.h"
#include "toolkit/display_visual.h"
#include "toolkit/wx_app.h"
#include "toolkit/wx_string_ascii.h"

char launcher_version[kLauncherVersionSize];

void wendle_boot_read_command_line(int argc, char **argv) {
  vesk_fixed_string argument;
  int expect_version = 0;
  for (int i = 0; i < argc && argv[i]; i++) {
    argument.clear();
    wxstring_to_ascii(wxString::FromUTF8(argv[i]), argument);
    const char *text = argument.data();
    if (i == 0) {
      if (debug_level > 1) debug_printf("DEBUG - Command line executable name:  %s\n", text);
    } else if (same_word(text, "-l")) {
      expect_version = 1;
      if (debug_level > 1) debug_printf("DEBUG - Command line launcher flag:    %s\n", text);
    } else if (expect_version) {
      if (debug_level > 1) debug_printf("DEBUG - Command line launcher version: %s\n", text);
      safe_strcpy(launcher_version, text, sizeof launcher_version);
      expect_version = 0;
    } else if (same_word(text, "-n")) {
      if (debug_level > 1) debug_printf("DEBUG - Command line old launcher:     %s\n", text);
      safe_strcpy(launcher_version, kOldLauncherVersion, sizeof launcher_version);
    } else {
      if (debug_level > 1) debug_printf("DEBUG - Unknown command line arg:      %s\n", text);
    }
  }
}

void wendle_boot() {
  vesk_fixed_string work;

  // Before anything is made or opened: on such a display the window would come up black.
  char visual[256];
  if (!vesk_display_visual_usable(visual, sizeof visual)) {
    fprintf(stderr,
            "Sorry, unable to show the client: %s, and the client draws only on a TrueColor "
            "visual (such as an X server's at depth 24).\n",
            visual);
    fflush(stderr);
    exit(1);
  }

  if (!vesk_client_cd_to_config_directory(kConfigBaseName, work)) {
    // No log file will be opened: what the search reported goes where the log goes without a
    // file (standard output), before the verdict.
    library_notify_release_held();
    printf("Sorry, unable to set up or get access to the configuration/data directory.\n");
    printf("Reason:  %s\n", work.data());
    fflush(stdout);
    exit(1);
  }

  open_logfile(kLogFileName, client_log_refusal);
  // No file of the client's is saved through a link of the player's into another of them.
  vesk_whole_file::refuse_link_targets(client_own_file_link_refusal);

  // Settings apply and speak through the main window's host from here on; what they tell the
  // player before the window is up waits for it.
  main_window_install_config_host();
  const std::string passed_over = vesk_client_config_directory_notice();
  if (!passed_over.empty()) wendle_config_get_host()->tell_player(passed_over.c_str());

  vesk_client_system_config *config = vesk_client_get_system_config();
  if (!config->load_system_config_file(kSystemConfigFileName)) {
    printf("Unable to load initial config.  Starting from scratch.\n");
    fflush(stdout);
    // Loading never writes: a first start leaves no file behind, and a file that cannot be read
    // stays as it is for the player. The first change that is saved writes the file.
  }

  if (debug_level > 1)
    debug_printf("--------------------------- BOOT START --------------------------\n");

  if (!init_ssl()) {
    if (debug_level > 0) debug_printf("Boot failed, SSL startup is broken.\n");
    exit(1);
  }

  // The main window opens the audio output; PortAudio's search through the audio devices
  // comes first and takes long, so it starts now and runs beside the rest of the boot. No step
  // from here on ends the process.
  if (config->system_audio_enable || config->system_music_enable) portaudio_begin_warm_up();

  wxImage::AddHandler(new wxPNGHandler);
  load_builtin_images();
  vesk_wx_autodetect_gl_config();

  // The last character's settings (or the defaults) become active and their fonts are applied
  // before any window exists.
  // The name comes from a file the server's login names fill: one that is no safe file name is
  // logged and the defaults are used.
  char why[64];
  const char *last_character = config->curr_config;
  if (*last_character && !character_name_is_safe(last_character, why, sizeof why)) {
    if (debug_level > 0)
      debug_printf("Warning in wendle_boot() - last character name not used for settings (%s).\n",
                   why);
    last_character = "";
  }
  wendle_config_setup_default(last_character);

  wendle_boot_read_command_line(vesk_wx_get_argc(), vesk_wx_get_argv());

  // Relative to the configuration directory, the working directory since the first step.
  vesk_unlink(kBootNameFileName);

  if (!server_main_startup(0, nullptr)) {
    if (debug_level > 0) debug_printf("Unable to start main server loop.  Exiting.\n");
    exit(1);
  }

  // The themes of the active settings, before the first window is drawn with them.
  set_background_theme_color(WendleConfig::GetCurrentBackgroundTheme());
  set_background_style(WendleConfig::GetThemeBgSetting());
  set_button_theme_color(WendleConfig::GetCurrentTheme());

  vesk_mw *frame =
      new vesk_mw("Quellmoor", wxDefaultPosition, wxSize(kMainWindowWidth, kMainWindowHeight));
  frame->Show(true);
  vesk_wx_set_top_window(frame);
}

void wendle_program_exit() {
  if (debug_level > 1)
    debug_printf("--------------------------- PROGRAM EXIT --------------------------\n");
}
