// Every test program checks, around each test, that the test left the process as it found it:
// signal dispositions and the signal mask, the interval timer, the file-creation mask, the working
// directory, the environment, the locale, the log file and its switches, and the child
// processes. A test that changes one of them fails, and the message names what changed, so that a
// leak shows in the test that made it, not in some later test that trips over it (a test program
// also runs whole, in one process, in any order).
//
// The same holds for a test suite as a whole, SetUpTestSuite to TearDownTestSuite. State that a
// program sets up for all its tests belongs in a ::testing::Environment, which runs before the
// first snapshot. Programs with state of their own (the GUI toolkit's windows) add a probe.
#pragma once

#include <functional>
#include <string>

// Registers a description of some process state; the guard compares its text before and after
// every test. Call before the tests run (from a static initialiser or an environment).
// The text is a set of lines: their order does not matter.
void add_process_state_probe(const char *name, std::function<std::string()> describe);

// Runs a set-up that lasts for the rest of the process and is made by whichever test needs it
// first (the TLS context, which keeps SIGPIPE ignored for as long as it lives). What it changes
// becomes part of the state that this and every later test is held to.
void run_process_wide_setup(const std::function<void()> &setup);
