// The client's side of the main-loop framework's application hooks. The crash and stall reports
// name the client's section ("boot complete" once the framework is up), which starts the keeper
// of the game connection (net/server_main.h); once a second the main window looks at the audio
// output and the audio objects that finished playing are released. print_crash_info and watchdog_tick run inside signal handlers: the report
// helpers they call only copy a pointer or write through the signal-safe log writer.
#include "client/main_window/main_window.h"
#include "net/crash_report.h"
#include "net/server_main.h"
#include "net/server_main_app_hooks.h"
#include "sound/audio/audio_mixer.h"

namespace {
constexpr const char *kBootCompleteSection = "boot complete";
constexpr int kClientExitCode = 1;
}  // namespace

void app_hook_pre_startup(int, char **) {}

void app_hook_startup() {
  crash_report_set_section(kBootCompleteSection);
  // The game connection is kept alive while the window system holds the main loop up.
  server_main_start_keeper();
}

void app_hook_main_loop_start() {}

void app_hook_after_command_parsing() {}

void app_hook_per_second() {
  if (main_window && main_window_ready) main_window->watch_audio_output();
  vesk_audio_mixer_release_finished();
}

void app_hook_stall_select() {}

int app_hook_exit_code() { return kClientExitCode; }

void app_hook_print_crash_info() { crash_report_write_info(); }

void app_hook_crash_dump(int) {}

void app_hook_watchdog_tick() { crash_report_watchdog_tick(); }

void app_hook_stall_report(double seconds) { crash_report_stall_report(seconds); }
