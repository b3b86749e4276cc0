// The installation's own settings, kept in "quellmoor.cfg" in the configuration directory: the
// install id and when the server gave it, the last character's name and the two audio switches.
// One instance exists for the whole process (vesk_client_get_system_config). Every change is
// saved at once; loading never writes.
//
// File format (exactly these bytes):
//   <?xml version="1.0" encoding="ISO-8859-1"?>
//   <system_config_list>
//     <uuid>ID</uuid>
//     <uuid_create_time>SECONDS</uuid_create_time>
//     <curr_config>NAME</curr_config>            (left out while the name is empty)
//     <system_audio_enable>N</system_audio_enable>
//     <system_music_enable>N</system_music_enable>
//   </system_config_list>
//   (an empty line)
//
// Threads: GUI thread only. Reads and writes block for their duration.
#pragma once

#include <string>

class vesk_xml_reader;
class vesk_xml_writer;

constexpr int kSystemConfigNameSize = 256;  // curr_config: at most 255 characters
constexpr int kSystemConfigUuidSize = 34;   // uuid: at most 33 characters
// A default install id: this prefix and 20 characters of the random id alphabet.
constexpr const char *kDefaultUuidPrefix = "DFLT";
constexpr int kDefaultUuidLength = 24;

class vesk_client_system_config {
 public:
  vesk_client_system_config();
  ~vesk_client_system_config();
  vesk_client_system_config(const vesk_client_system_config &) = delete;
  vesk_client_system_config &operator=(const vesk_client_system_config &) = delete;

  // Reads the named file (relative to the configuration directory, which is the working
  // directory; messages name it by the directory's path). 1 when a file with a valid
  // header was read; fields the file lacks keep their values. The name is kept for later saves
  // even when the file cannot be opened. A file that is there but cannot be read is told to the
  // player (settings_file_reader.h) and kept: no save writes it until a load reads it. A file
  // that is read but damaged (no XML declaration, cut short, holding bytes that are no text,
  // empty) is told too, and a copy of it kept beside it; when no copy can be made, the file is
  // kept as one that cannot be read is.
  int load_system_config_file(const char *name);
  // The load once the file is read: content is the whole file, path names it in messages.
  int load_system_config_content(const std::string &content, const char *path);
  // Reads the elements inside system_config_list up to the list's end tag.
  void load_xml_system_config(vesk_xml_reader &reader);
  // Rewrites the whole file through a temporary file renamed into place; a failure (also one
  // found only when the file is closed) is logged, told to the player (save_failure_notice.h)
  // and leaves the old file as it was. A kept file (above) is not written; the log says so.
  void save_system_config_file();
  // Saves the file again when the last save failed (a full disk, say), as the next save point
  // does; 1 when the file is saved or was not waiting for a save, 0 when it failed again.
  int save_if_unsaved();
  // Writes the list (everything after the header line).
  void save_xml_system_config(vesk_xml_writer &writer);

  void create_default_uuid();
  // Both create a default id first while none is set.
  const char *get_uuid();
  int get_uuid_create_time();
  // The server's id (an empty one gives a default id); saves.
  void set_uuid(const char *text);
  // The last character's name; saves when it changed.
  void set_session_name(const char *name);
  // Store and save only when the value differs.
  void set_system_audio_enable(int value);
  void set_system_music_enable(int value);

  const char *get_file_name() const { return file_name; }
  // 1 while the file the last load found could not be read (nor copied, when damaged).
  int is_file_kept() const { return file_kept; }

  char curr_config[kSystemConfigNameSize];
  int system_audio_enable = 1;
  int system_music_enable = 1;
  char uuid[kSystemConfigUuidSize];
  int uuid_create_time = 0;

 private:
  // A damaged file's copy kept beside it (damage says what is wrong; "" when nothing is); the
  // file itself kept when none can be made.
  void keep_if_damaged(const std::string &content, const char *path, const std::string &damage);

  char *file_name = nullptr;
  int file_kept = 0;
  // 1 from a save that failed until one succeeds.
  int save_failed = 0;
};

vesk_client_system_config *vesk_client_get_system_config();
