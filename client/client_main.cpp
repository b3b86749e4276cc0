// Program entry of the client: records the raw arguments and hands control to wxWidgets, whose
// application object runs the boot sequence.
#include <wx/app.h>

#include "client/boot.h"
#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "toolkit/settings_backend.h"
#include "toolkit/wx_app.h"

// The client routes every library diagnostic to its log sink unchanged.
void app_hook_library_notify(const char *text, int level, int module_id) {
  library_code_notify(text, level, module_id);
}

wxIMPLEMENT_APP_NO_MAIN(vesk_wx);

int main(int argc, char **argv) {
  // Load the unwinder now, while it is still safe to, so a crash report can name frames.
  vesk_backtrace_prepare();
  // The boot finds the configuration directory before it can open the log file there: what the
  // library reports until then is kept and written into the log once it is open (or, when the
  // boot fails first, where the log goes without a file). The log has no auto-open name:
  // anything else written before the boot opens the log file goes to standard output, and the
  // log file then notes the redirection.
  library_notify_hold_until_log_open();
  // Before GTK starts: without a session bus, its own settings stay in memory.
  vesk_settings_backend_choose();
  vesk_wx_set_program_hooks(wendle_boot, wendle_program_exit);
  vesk_wx_set_program_args(argc, argv);
  return wxEntry(argc, argv);
}
