// The per-user configuration directory: found or created once at start-up, made the working
// directory, and kept for the rest of the process. Diagnostics go to the log sink with module
// vesk_client_configdir.
//
// Threads: GUI thread only.
#pragma once

class vesk_string_buffer;

// Sets the directory up, then makes it the working directory. On failure appends a reason to
// reason and returns 0.
int vesk_client_cd_to_config_directory(const char *base_name, vesk_string_buffer &reason);
// Tries, in order, HOME/.<base>, .<base>, /tmp/<base> and <base>, and keeps the first that
// passes the check. Without HOME, or with an empty one, nothing is tried. 1 when one was
// accepted.
int vesk_client_set_up_config_directory(const char *base_name);
// One candidate: creates it (mode 0700) and proves it writable with a probe file; the foundation's
// check accepts an existing directory only when it is ours alone: a real directory owned by this
// user that no one else may write, or this user's link to one (file_helpers.h). Logs
// "Checking config directory: " and the candidate, with " [FAIL] (" + what is wrong + ")" when
// refused; a candidate longer than the system takes is shown cut (vesk_shown_path).
int vesk_client_check_config_directory(const char *path);
// The accepted path, or null before a successful set-up.
const char *vesk_client_get_config_directory();
