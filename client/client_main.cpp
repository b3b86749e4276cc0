// Program entry of the client.
#include "foundation/library_notify.h"

// The client routes every library diagnostic to its log sink unchanged.
void app_hook_library_notify(const char *text, int level, int module_id) {
  library_code_notify(text, level, module_id);
}

int main(int argc, char **argv) { return 0; }
