// The files the client keeps for itself, which a file the player saves (the scrollback, say)
// must never take: the log it writes (wherever it is open), and in the configuration directory
// the system configuration, the character settings, the default log and the soundpack updater's
// own files. Saving over one of them would replace the open log, the rest of the run's log going
// to a file no name leads to any more, or the settings that the next start reads (the last
// character, the audio switches, the install id).
//
// A file is known by itself (its device and inode), whatever name leads to it: another hard link
// to it, the file a link of the player's own leads to (through a chain of such links, as the
// settings and the updater's lists are written through them), and the open log under any name.
// A file that is not there yet is known by where the client will make it: its folder (by device
// and inode, whatever path leads to it) and its name there, a name the player's link leads to
// included (the file made there would be written through the link), and any character's file in
// the characters' folder.
//
// Threads: GUI thread only, but for client_own_file_link_refusal.
#pragma once

// Why the file name in folder (a directory descriptor; nothing need be at the name yet) is one of
// the client's own files: "it is the client's own log file", "it is the client's own settings
// file" or "it is the soundpack updater's own file"; null when it is none. The configuration
// directory's files count once it is the working directory (config_directory.h), the open log
// always.
const char *client_own_file_refusal(int folder, const char *name);
// The same but for the logs: why the file name in folder is one of the client's own files that
// no log may be opened as (the settings and the updater's files); null when it is none. The
// logs themselves are no refusal here, the default log included, so that "//debugfilename"
// can go back to it.
const char *client_own_file_refusal_for_log(int folder, const char *name);
// Why a file of the client's own written through a link of the player's (foundation/
// whole_file.h's link target refusal) must not be: the link at name in folder leads to
// target_name in target_folder, which is another of the client's own files (another character's
// file, the settings, the updater's files, the default log) than the one at name. Null when it is
// none. Any thread may call: the open log, which only the GUI thread may look at, is not among
// the files looked at here.
const char *client_own_file_link_refusal(int folder, const char *name, int target_folder,
                                         const char *target_name);
// The logs' refusal (foundation/logfile.h's vesk_log_refusal) for every log the client opens:
// client_own_file_refusal_for_log for the name in folder, and, once the file is open at
// descriptor (not -1), why the file opened is one of those files itself, whatever name led to it
// by then (a name swapped between the look and the open for another hard link to the settings).
const char *client_log_refusal(int folder, const char *name, int descriptor);
