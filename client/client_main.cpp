// Program entry of the client.
#include "foundation/library_notify.h"
#include "foundation/logfile.h"

// The client routes every library diagnostic to its log sink unchanged.
void app_hook_library_notify(const char *text, int level, int module_id) {
  library_code_notify(text, level, module_id);
}

int main(int argc, char **argv) {
  // Load the unwinder now, while it is still safe to, so a crash report can name frames.
  vesk_backtrace_prepare();
  if (!open_logfile("wendle_log.txt")) return 1;
  app_hook_library_notify("Client started.", NOTIFY_DEBUG, NOTIFY_MODULE_VESK_CORE);
  close_logfile();
  return 0;
}
