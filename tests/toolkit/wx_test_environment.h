// The toolkit tests run inside one live application object (a vesk_wx on the test display).
// Its boot hook runs whatever the current test installed.
#pragma once

#include <functional>
#include <string>

#include "tests/support/test_deadline.h"
#include "tests/support/wx_string_printer.h"

// What the next OnInit runs as the boot sequence (empty: nothing).
void set_test_boot(std::function<void()> boot);
// Number of wendle_program_exit calls so far.
int test_program_exit_count();
// Processes pending GUI events without waiting.
void pump_gui_events();
// Pumps GUI events until the condition holds or ms milliseconds pass; returns whether it held.
bool pump_until(const std::function<bool()> &condition, int ms = kTestWaitLimitMs);
// Runs a shell command on a thread while the GUI keeps serving (a selection owner in this
// process must answer xclip); returns its standard output. Gives up waiting after the tests'
// wait limit.
std::string run_while_pumping(const std::string &command);
