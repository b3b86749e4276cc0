/*
 * Loads, holds and saves the settings the whole process shares, in one static object that
 * vesk_client_get_system_config hands out. A load takes the file whole into memory, checks its
 * header line and lets load_xml_system_config pick out the elements; a save writes the same
 * elements back in a fixed order. Two flags join the halves: file_kept, set when the file could be
 * neither read nor copied, blocks saves, and save_failed makes save_if_unsaved try again. The
 * setters save by themselves, so a load has to come first to give them the file name.
 */
#include "client/settings/system_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/settings/config_directory.h"
#include "client/settings/save_failure_notice.h"
#include "client/settings/settings_file_reader.h"
#include "foundation/clock.h"
#include "foundation/library_notify.h"
#include "foundation/random_generator.h"
#include "foundation/string_buffer.h"
#include "foundation/tag_file.h"
#include "foundation/text_copy.h"
#include "foundation/whole_file.h"
#include "foundation/words.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace {

constexpr int kTagSize = 1000;
constexpr int kValueSize = 1000;
constexpr int kHeaderLineSize = 1000;
constexpr const char *kListTag = "system_config_list";

vesk_client_system_config the_system_config;

void tell(const char *text, int level) {
  app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_CLIENT_CONFIGDIR);
}

// text + path + "'" (+ tail), as one log line.
void tell_path(const char *text, const char *path, const char *tail, int level) {
  vesk_fixed_string line;
  line.append(text);
  line.append(path);
  line.append("'");
  if (tail) line.append(tail);
  tell(line.data(), level);
}

// The file as messages name it: the configuration directory's path and the name in it. The file
// itself is opened by its name alone, relative to the working directory, which is the
// configuration directory (config_directory.h).
void build_shown_path(vesk_string_buffer &path, const char *name) {
  // Both callers return early when no configuration directory is set, so the pointer appended here
  // is not null.
  path.append(vesk_client_get_config_directory());
  path.append("/");
  path.append(name);
}

void write_int_leaf(vesk_xml_writer &writer, const char *tag, int value) {
  // The longest 32-bit int, -2147483648, takes 11 characters and a terminator, so 16 bytes are
  // enough and snprintf cuts nothing.
  char number[16];
  snprintf(number, sizeof number, "%d", value);
  writer.write_tag(tag, 0, nullptr);
  writer.write_string(number);
  writer.end_tag(tag, 0);
}

void write_text_leaf(vesk_xml_writer &writer, const char *tag, const char *value) {
  writer.write_tag(tag, 0, nullptr);
  writer.write_string(value);
  writer.end_tag(tag, 0);
}

}  // namespace

vesk_client_system_config *vesk_client_get_system_config() { return &the_system_config; }

vesk_client_system_config::vesk_client_system_config() {
  // An empty string stands for "not set" in both fields: a save leaves out an empty curr_config,
  // and the getters make an id when uuid is empty.
  curr_config[0] = '\0';
  uuid[0] = '\0';
}

vesk_client_system_config::~vesk_client_system_config() { free_and_null(&file_name); }

// The two checks come before the old file name is freed, so a refused call leaves the name, the
// flags and the settings as they were. Past them, a load that finds no file still returns 0 but
// has taken the new name.
int vesk_client_system_config::load_system_config_file(const char *name) {
  if (!vesk_client_get_config_directory()) {
    tell("Error in vesk_client_system_config::load_system_config_file(), no config file directory "
         "set.",
         NOTIFY_SANITY);
    return 0;
  }
  if (!name || !*name) {
    tell("Error in vesk_client_system_config::load_system_config_file(), no config filename "
         "specified.",
         NOTIFY_SANITY);
    return 0;
  }
  free_and_null(&file_name);
  file_name = safe_strdup(name);
  file_kept = 0;
  // Read anew: no failed save of before waits to be tried again.
  save_failed = 0;

  vesk_fixed_string path;
  build_shown_path(path, file_name);
  // Read whole through the regular-file reader: a named pipe or a device in its place is passed
  // over, never waited on.
  std::string content, why;
  const settings_file_read read = read_settings_file(file_name, path.data(), content, why);
  // A result other than read or unreadable leaves file_kept at 0, so the next save is free to
  // create the file.
  if (read != SETTINGS_FILE_READ) {
    tell_path("Warning in vesk_client_system_config::load_system_config_file() - unable to open "
              "config file '",
              path.data(), nullptr, NOTIFY_FWARN);
    // The player's file stays as it is (an admin's copy that only root may read, say): a save
    // would replace it, and the install id in it, with what this run made up.
    if (read == SETTINGS_FILE_UNREADABLE) file_kept = 1;
    return 0;
  }
  return load_system_config_content(content, path.data());
}

// Returns 0 only for a bad header line, and then no field has changed. Once the header passes it
// returns 1, even for a damaged list, and the elements read before the damage stay in force.
int vesk_client_system_config::load_system_config_content(const std::string &content,
                                                          const char *path) {
  tell_path("vesk_client_system_config::load_system_config_file() - got config file '", path,
            nullptr, NOTIFY_INFO);
  // The header line and the elements are read as from the file itself; an empty text is a file
  // without a header line.
  std::string text = content;
  // fmemopen wants a writable pointer, hence the copy, and text must outlive the stream that reads
  // from it. With an empty text file stays null, and the header test below fails on that first.
  FILE *file = text.empty() ? nullptr : fmemopen(&text[0], text.size(), "rb");

  char header[kHeaderLineSize + 1] = "";
  // fget_line takes the header line off the stream, so the XML reader below starts at the text
  // after it. The null test must stay first, because the other two need a stream and a filled
  // header.
  if (!file || !fget_line(file, header, sizeof header) ||
      !vesk_xml_reader::check_xml_header_string(header)) {
    tell_path("Error in vesk_client_system_config::load_system_config_file() - bad XML header for "
              "config file '",
              path, nullptr, NOTIFY_FERR);
    if (file) fclose(file);
    const std::string damage = settings_file_damage(content, "it has no XML declaration");
    keep_if_damaged(content, path, damage);
    return 0;
  }

  std::string damage;
  {
    // The reader has its own block so that it is gone before fclose closes the stream it reads.
    // Its damage() must be asked for while it exists, hence the string declared outside.
    vesk_xml_file_reader reader(file);
    char tag[kTagSize + 1];
    while (reader.read_tag(tag, sizeof tag)) {
      if (same_word(tag, kListTag)) {
        load_xml_system_config(reader);
      } else {
        vesk_fixed_string line;
        line.append("Warning in vesk_client_system_config::load_system_config_file() - got unknown "
                    "xml tag '");
        line.append(tag);
        line.append("' in file '");
        line.append(path);
        line.append("'");
        tell(line.data(), NOTIFY_FWARN);
        reader.skip_data();
      }
    }
    damage = settings_file_damage(content, reader.damage());
  }
  fclose(file);
  keep_if_damaged(content, path, damage);

  if (!uuid[0]) {
    tell_path("Error in vesk_client_system_config::load_system_config_file() - file '", path,
              " had empty uuid?", NOTIFY_FERR);
    // The new id is only in memory until something saves. uuid_create_time keeps what the file
    // gave.
    create_default_uuid();
  }
  return 1;
}

// A copy is tried only for real damage and a known file name. This can set file_kept but not clear
// it; the next load_system_config_file does that.
void vesk_client_system_config::keep_if_damaged(const std::string &content, const char *path,
                                                const std::string &damage) {
  // The next save would replace it, and with it what could not be read (the install id, say).
  if (!damage.empty() && file_name && !keep_damaged_settings_file(file_name, path, content, damage))
    file_kept = 1;
}

// Elements may come in any order or be missing: a missing one leaves its field alone, and of two
// alike the last wins.
void vesk_client_system_config::load_xml_system_config(vesk_xml_reader &reader) {
  char tag[kTagSize + 1];
  char value[kValueSize + 1];
  while (reader.read_tag(tag, sizeof tag)) {
    if (same_word(tag, "curr_config")) {
      // Emptied first, so that an element for which read_data stores nothing gives an empty field
      // and not the text left from the element before.
      value[0] = '\0';
      reader.read_data(value, sizeof value);
      safe_strcpy(curr_config, value, sizeof curr_config);
    } else if (same_word(tag, "system_audio_enable")) {
      reader.read_data(&system_audio_enable);
    } else if (same_word(tag, "system_music_enable")) {
      reader.read_data(&system_music_enable);
    } else if (same_word(tag, "uuid")) {
      value[0] = '\0';
      reader.read_data(value, sizeof value);
      safe_strcpy(uuid, value, sizeof uuid);
      vesk_fixed_string line;
      line.append("vesk_client_system_config::load_xml_system_config() - loaded uuid '");
      line.append(uuid);
      line.append("'");
      tell(line.data(), NOTIFY_INFO);
    } else if (same_word(tag, "uuid_create_time")) {
      reader.read_data(&uuid_create_time);
    } else {
      vesk_fixed_string line;
      line.append("Warning in vesk_client_system_config::load_xml_system_config() - got unknown "
                  "xml tag '");
      line.append(tag);
      line.append("'");
      tell(line.data(), NOTIFY_FWARN);
      // Unknown elements are passed over, so a file with extra settings still loads; the next save
      // drops them, as it writes just the fields known here.
      reader.skip_data();
    }
  }
}

void vesk_client_system_config::save_system_config_file() {
  if (!vesk_client_get_config_directory()) {
    tell("Error in vesk_client_system_config::save_system_config_file(), no config file directory "
         "set.",
         NOTIFY_SANITY);
    return;
  }
  const char *name = file_name ? file_name : "(null)";
  vesk_fixed_string path;
  build_shown_path(path, name);
  // Not counted as a failed save: save_failed is left alone, so save_if_unsaved gets nothing to
  // retry from this.
  if (file_kept) {
    tell_path("Warning in vesk_client_system_config::save_system_config_file() - not saving config "
              "file '",
              path.data(), ", which could not be read at start", NOTIFY_FWARN);
    return;
  }
  // The new file is written beside the old one and renamed over it only once it is complete
  // and on the disk, so a crash or a full disk never leaves half a file.
  vesk_whole_file save;
  std::string reason;
  if (!save.open(name, VESK_ORDINARY_FILE_MODE, vesk_whole_file_rule::replace, reason)) {
    tell_path("Error in vesk_client_system_config::save_system_config_file() - unable to open "
              "config file '",
              path.data(), nullptr, NOTIFY_FERR);
    tell_settings_save_failed(path.data(), save.reason());
    save_failed = 1;
    return;
  }
  {
    // The writer's block ends before commit, so whatever its destructor does still lands in the
    // new file and no write can follow the commit.
    vesk_xml_file_writer writer(save.file());
    writer.write_header();
    tell_path("vesk_client_system_config::save_system_config_file() - writing config file '",
              path.data(), nullptr, NOTIFY_INFO);
    save_xml_system_config(writer);
  }
  if (!save.commit(reason)) {
    tell_path("Error in vesk_client_system_config::save_system_config_file() - unable to write "
              "to config file '",
              path.data(), nullptr, NOTIFY_FERR);
    tell_settings_save_failed(path.data(), save.reason());
    save_failed = 1;
    return;
  }
  save_failed = 0;
  // A rename puts a new file under the name, while any other hard link to the old file goes on
  // showing the old text.
  if (save.other_links_broken()) tell_settings_links_broken(path.data());
}

int vesk_client_system_config::save_if_unsaved() {
  if (save_failed) save_system_config_file();
  return !save_failed;
}

void vesk_client_system_config::save_xml_system_config(vesk_xml_writer &writer) {
  writer.write_tag(kListTag, 1, nullptr);
  // Written even when empty; the next load then makes a default id.
  write_text_leaf(writer, "uuid", uuid);
  write_int_leaf(writer, "uuid_create_time", uuid_create_time);
  if (curr_config[0]) write_text_leaf(writer, "curr_config", curr_config);
  write_int_leaf(writer, "system_audio_enable", system_audio_enable);
  write_int_leaf(writer, "system_music_enable", system_music_enable);
  writer.end_tag(kListTag, 1);
  writer.newline();
}

void vesk_client_system_config::create_default_uuid() {
  vesk_fixed_string id;
  // Draws 24 characters and overwrites the first 4 with the prefix: ABCDEFGH... becomes
  // DFLTEFGH..., leaving 20 random ones. memcpy copies the 4 letters without their terminator, so
  // the string does not end after the prefix. With its own terminator the id takes 25 of the 34
  // bytes.
  random_id_chars(id, kDefaultUuidLength);
  safe_strcpy(uuid, id.data(), sizeof uuid);
  memcpy(uuid, kDefaultUuidPrefix, strlen(kDefaultUuidPrefix));
  vesk_fixed_string line;
  line.append("vesk_client_system_config::create_default_uuid() - created default uuid '");
  line.append(uuid);
  line.append("'");
  tell(line.data(), NOTIFY_INFO);
}

// The pointer is to the field itself, so a later set_uuid or load changes the text behind it. An
// id made here is not saved by this call.
const char *vesk_client_system_config::get_uuid() {
  if (!uuid[0]) create_default_uuid();
  return uuid;
}

int vesk_client_system_config::get_uuid_create_time() {
  // Making the default id does not set the time, which stays 0 unless a load or set_uuid has given
  // one.
  if (!uuid[0]) create_default_uuid();
  return uuid_create_time;
}

// The time is stamped only for an id that was passed in, not for a default one. The save at the
// end runs in both cases, even when the id is the same as before.
void vesk_client_system_config::set_uuid(const char *text) {
  if (text && *text) {
    safe_strcpy(uuid, text, sizeof uuid);
    uuid_create_time = static_cast<int>(vesk_gettimeofday_seconds());
    vesk_fixed_string line;
    line.append("vesk_client_system_config::set_uuid() - final uuid '");
    line.append(uuid);
    line.append("'");
    tell(line.data(), NOTIFY_INFO);
  } else {
    tell("Error in vesk_client_system_config::set_uuid(), null/empty string.", NOTIFY_SANITY);
    create_default_uuid();
  }
  save_system_config_file();
}

void vesk_client_system_config::set_session_name(const char *name) {
  static const char *kEmptyName =
      "Error in vesk_client_system_config::set_session_name(), null/empty string.";
  // Null changes nothing and must be caught before strcmp. An empty name is logged as an error
  // too, but it does clear a stored name and save; when the stored name is already empty, strcmp
  // returns 0 and the call ends silently.
  if (!name) {
    tell(kEmptyName, NOTIFY_SANITY);
    return;
  }
  if (strcmp(name, curr_config) == 0) return;
  curr_config[0] = '\0';
  if (*name)
    safe_strcpy(curr_config, name, sizeof curr_config);
  else
    tell(kEmptyName, NOTIFY_SANITY);
  save_system_config_file();
}

void vesk_client_system_config::set_system_audio_enable(int value) {
  // An unchanged value costs no disk write. The ints are compared as they are, so 1 and 2 count as
  // different.
  if (value == system_audio_enable) return;
  system_audio_enable = value;
  save_system_config_file();
}

void vesk_client_system_config::set_system_music_enable(int value) {
  if (value == system_music_enable) return;
  system_music_enable = value;
  save_system_config_file();
}
