// The client's start-up sequence, run by the application object before the toolkit's event
// loop. Any failure that makes running impossible ends the process with exit code 1; when
// wendle_boot returns, the client is up and its main frame is shown.
//
// Threads: GUI thread only, once.
#pragma once

constexpr int kLauncherVersionSize = 257;  // at most 256 characters and the NUL
constexpr const char *kConfigBaseName = "Quellmoor";
constexpr const char *kLogFileName = "wendle_log.txt";
constexpr const char *kSystemConfigFileName = "quellmoor.cfg";
constexpr const char *kBootNameFileName = "bootname.txt";
constexpr const char *kOldLauncherVersion = "(old style launcher)";
constexpr int kMainWindowWidth = 984;
constexpr int kMainWindowHeight = 728;

// The version a launcher passed with "-l", or "(old style launcher)" after "-n"; empty when
// none was given.
extern char launcher_version[kLauncherVersionSize];

void wendle_boot();
// The exit banner, written after the toolkit's loop has ended (debug_level above 1).
void wendle_program_exit();

// The command-line step of the boot: argument 0 is the program path; "-l" (any case) makes the
// next argument the launcher version; "-n" stores "(old style launcher)"; anything else is only
// logged. The arguments are expected to be plain ASCII already.
void wendle_boot_read_command_line(int argc, char **argv);
