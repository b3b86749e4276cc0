// Reading a settings file (quellmoor.cfg, a character's file) whole at start or at a login. A
// file that is there but cannot be read (permission, not a regular file, an input/output error)
// is said to the player, on standard error and in the main display, with the file and the
// reason; the caller then leaves that file as it is for the rest of the run, since a save would
// replace what the player has with defaults. A file that is read but turns out damaged (cut
// short, holding bytes that are no text, empty) is said too, and a copy of it kept. A named pipe
// or a device in the file's place is passed over without being waited on (regular_file.h). A
// link at the file's name is followed as a save follows it (foundation/whole_file.h): when the
// player (or root) owns it and it leads to a regular file of the player's, that file is read; any
// other link (another user's, one that leads nowhere, one to something that is no regular file)
// cannot be read, with its reason. A missing file is no failure: the settings start from their
// defaults, as on a first start.
//
// Threads: GUI thread only.
#pragma once

#include <cstddef>
#include <string>

// Names tried for the copy of a damaged settings file before giving up.
constexpr int kDamagedCopyNames = 100;

// Larger than any settings file the client writes by far; a larger one is not read.
constexpr size_t kSettingsFileMaxBytes = size_t(16) << 20;

enum settings_file_read {
  SETTINGS_FILE_UNREADABLE = -1,
  SETTINGS_FILE_MISSING = 0,
  SETTINGS_FILE_READ = 1,
};

// Reads name (relative to the working directory, the configuration directory) into content.
// SETTINGS_FILE_READ; SETTINGS_FILE_MISSING when nothing has that name; SETTINGS_FILE_UNREADABLE
// when something is there but cannot be read, already told to the player (shown_path names the
// file as the player knows it) and its reason in why.
settings_file_read read_settings_file(const char *name, const std::string &shown_path,
                                      std::string &content, std::string &why);

// Whether nothing is at name (relative to the working directory) now, where a save would write it
// (through a link of the player's own, as read_settings_file reads it): its folder can be looked
// in and holds nothing by that name, or the folder is not there either (a save makes it). A file
// that could not be read is left as it is only while it may still be there: once this is 1, a
// save writes the file as it writes any other.
int settings_file_is_missing(const char *name);

// "Unable to read settings file '<path>': <why> (left as it is: this run's changes to it are not
// saved)" on standard error, and in the main display once the window is up.
void tell_settings_read_failed(const std::string &path, const std::string &why);

// What a settings file that was read holds when nothing in it is damaged: "". Otherwise what is
// wrong: "it is empty", "it holds NUL bytes", or the reader's damage (xml_reader.h).
std::string settings_file_damage(const std::string &content, const std::string &reader_damage);

// A settings file that was read but is damaged (what says how) is kept: a copy of its bytes is
// made beside it as a new file, under the first free name of <name>.damaged, <name>.damaged.2,
// ... (never over another file), with the mode the client's saves give a settings file (0640,
// whatever the folder's mode and the umask), and the player is told, as a file that cannot be
// read is: "Settings file '<path>' is damaged (<what>): a copy is kept as '<copy>', and the
// settings that could not be read start afresh". 1 when the copy was made. 0 when it could not be: that is said
// with why, and the caller leaves the file as it is for the rest of the run, as it does one that
// cannot be read. name is relative to the working directory; shown_path names the file.
int keep_damaged_settings_file(const char *name, const std::string &shown_path,
                               const std::string &content, const std::string &what);
