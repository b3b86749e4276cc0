// The files the client keeps for itself, which a file the player saves (the scrollback, say)
// must never take: the log it writes (wherever it is open), and in the configuration directory
// the system configuration, the character settings, the default log and the soundpack updater's
// own files. Saving over one of them would replace the open log, the rest of the run's log going
// to a file no name leads to any more, or the settings that the next start reads (the last
// character, the audio switches, the install id).
//
// Threads: GUI thread only.
#pragma once

// Why the file name in folder (a directory descriptor; nothing need be at the name yet) is one of
// the client's own files: "it is the client's own log file", "it is the client's own settings
// file" or "it is the soundpack updater's own file"; null when it is none. The configuration
// directory's files count once it is the working directory (config_directory.h), the open log
// always, under any name that leads to it.
const char *client_own_file_refusal(int folder, const char *name);
// The same but for the logs: why the file name in folder is one of the client's own files that
// no log may be opened as (the settings and the updater's files); null when it is none. The
// logs themselves are no refusal here, the default log included, so that "//debugfilename"
// can go back to it.
const char *client_own_file_refusal_for_log(int folder, const char *name);
