// The per-user configuration directory: found or created once at start-up, made the working
// directory, and kept for the rest of the process. The client enters the very folder it checked
// (through the descriptor the check gave) and names every later file of its own relative to it,
// so nothing done to a name on the way after the check (a link put in place of a folder, say)
// changes where those files go. Diagnostics go to the log sink with module
// vesk_client_configdir.
//
// Threads: GUI thread only.
#pragma once

#include <functional>
#include <string>

class vesk_string_buffer;

// Sets the directory up, then makes the folder it accepted the working directory. On failure
// appends a reason to reason and returns 0.
int vesk_client_cd_to_config_directory(const char *base_name, vesk_string_buffer &reason);
// Tries, in order, HOME/.<base>, .<base>, /tmp/<base> and <base>, and keeps the first that
// passes the check (its path, and the folder as checked until the working directory is
// changed to it). Without HOME, or with an empty one, nothing is tried. 1 when one was accepted.
int vesk_client_set_up_config_directory(const char *base_name);
// How a candidate is checked: it is created (mode 0700) and proved writable with a probe file; the
// foundation's check accepts an existing directory only when it is ours alone and no one else can
// change the way to it: a real directory owned by this user that no one else may write, or this
// user's link to one, reached only through folders and links that no other user may change
// (file_helpers.h). Logs "Checking config directory: " and the candidate, with " [FAIL] (" +
// what is wrong + ")" when refused; a candidate longer than the system takes is shown cut
// (vesk_shown_path).
// A folder inside the configuration directory, named relative to it (the working directory once
// entered): checked as a candidate is, its line naming it by the configuration directory's
// path. 1; 0 with what is wrong in why.
int vesk_client_check_config_subdirectory(const char *name, std::string &why);
// The accepted path, or null before a successful set-up: what the player knows the directory
// by, for messages; the client's own files are named relative to the working directory.
const char *vesk_client_get_config_directory();
// What the player is told when the set-up passed over a folder before the one it took: one line
// per folder passed over, "Settings folder '<path>' could not be used (<why>).", then "Settings
// are kept in '<path taken>' instead."; "" when the first candidate was taken, or none.
std::string vesk_client_config_directory_notice();
// For tests: no directory set up any more, as at start (the working directory stays).
void vesk_client_forget_config_directory_for_tests();
// For tests: call runs between the check of the folder and the entering of it (an empty call,
// nothing).
void vesk_client_before_entering_config_directory_for_tests(std::function<void()> call);
