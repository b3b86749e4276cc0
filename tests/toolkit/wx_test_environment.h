// The toolkit tests run inside one live application object (a vesk_wx on the test display).
// Its boot hook runs whatever the current test installed.
#pragma once

#include <functional>

// What the next OnInit runs as the boot sequence (empty: nothing).
void set_test_boot(std::function<void()> boot);
// Number of wendle_program_exit calls so far.
int test_program_exit_count();
// Processes pending GUI events without waiting.
void pump_gui_events();
