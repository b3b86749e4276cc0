/*
 * Holds one character's settings in memory and moves them to and from XML. A single key table
 * drives the defaults, copying, range checks, writing and reading of the integer settings, so a
 * new one needs a field and a table row. Loading goes from the whole file's bytes through an XML
 * reader to the element walk, which fills the record and then compares its name with the one asked
 * for. Saving refuses an unusable folder or name before any file is opened, then writes and
 * commits. A load can succeed and still report that the file must not be overwritten, so callers
 * need both results.
 */
#include "client/settings/character_config.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/settings/character_name.h"
#include "client/settings/config_directory.h"
#include "client/settings/save_failure_notice.h"
#include "client/settings/settings_file_reader.h"
#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "foundation/text_copy.h"
#include "foundation/whole_file.h"
#include "foundation/words.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace {

constexpr const char *kConfigTag = "single_config";
constexpr const char *kPopupListTag = "popup_window_list";
constexpr const char *kPopupTag = "single_popup_window";
constexpr int kTextSize = 10000;  // longest tag or text read from a character file

// How a value is put right after a load.
enum check_kind {
  CHECK_NONE,
  CHECK_SWITCH,    // only bit 0 is kept
  CHECK_RANGE,     // outside lowest..highest (negatives included) becomes the fallback
  CHECK_CLAMP,     // below lowest becomes lowest, above highest becomes highest
  CHECK_NOT_BELOW  // below lowest becomes the fallback; any value above stays
};

// One row per integer setting. The bounds and the fallback matter only to the checks that use
// them: switches and unchecked keys carry zeros there.
struct int_key {
  const char *key;
  // A pointer to member, so one loop can reach the same setting in whichever record it is applied
  // to.
  int character_config::*field;
  // A negative value means load_defaults leaves the field alone, so a real default must be 0 or
  // more.
  int default_value;
  check_kind check;
  int lowest;
  int highest;
  // Must itself pass the row's check, so that checking a record a second time changes nothing.
  int fallback;
};

// The integer keys in the order the file lists them. font_size and button_font_lsize have no
// default here: they come from the fonts of the moment.
const int_key kIntKeys[] = {
    {"font_size", &character_config::font_size, -1, CHECK_RANGE, kFontSizeMin, kFontSizeMax,
     kFontSizeFallback},
    {"button_font_lsize", &character_config::button_font_lsize, -1, CHECK_RANGE, kFontSizeMin,
     kFontSizeMax, kButtonFontSizeFallback},
    {"keypad_walking", &character_config::keypad_walking, 1, CHECK_SWITCH, 0, 0, 0},
    {"url_hotlinking", &character_config::url_hotlinking, 1, CHECK_SWITCH, 0, 0, 0},
    {"compact_mode", &character_config::compact_mode, 0, CHECK_SWITCH, 0, 0, 0},
    {"local_echo", &character_config::local_echo, 1, CHECK_SWITCH, 0, 0, 0},
    {"cmd_separator", &character_config::cmd_separator, 1, CHECK_SWITCH, 0, 0, 0},
    {"cmd_pushthrough", &character_config::cmd_pushthrough, 0, CHECK_SWITCH, 0, 0, 0},
    {"hint_button_enable", &character_config::hint_button_enable, 1, CHECK_SWITCH, 0, 0, 0},
    {"direction_button_enable", &character_config::direction_button_enable, 0, CHECK_SWITCH, 0, 0,
     0},
    {"fkey_button_display", &character_config::fkey_button_display, 1, CHECK_SWITCH, 0, 0, 0},
    {"button_tooltips", &character_config::button_tooltips, 1, CHECK_SWITCH, 0, 0, 0},
    {"status_bar", &character_config::status_bar, 1, CHECK_SWITCH, 0, 0, 0},
    {"sky_bar", &character_config::sky_bar, 1, CHECK_SWITCH, 0, 0, 0},
    {"exp_display", &character_config::exp_display, 1, CHECK_SWITCH, 0, 0, 0},
    {"hpbar_enable", &character_config::hpbar_enable, 1, CHECK_SWITCH, 0, 0, 0},
    {"enemy_hpbar_enable", &character_config::enemy_hpbar_enable, 1, CHECK_SWITCH, 0, 0, 0},
    {"group_status_display", &character_config::group_status_display, 1, CHECK_RANGE, 0, 2, 0},
    {"group_status_inverted_bars", &character_config::group_status_inverted_bars, 1, CHECK_SWITCH,
     0, 0, 0},
    {"popup_display", &character_config::popup_display, 1, CHECK_SWITCH, 0, 0, 0},
    {"locking_scrollback_enable", &character_config::locking_scrollback_enable, 0, CHECK_SWITCH, 0,
     0, 0},
    {"mw_scrollbar_enable", &character_config::mw_scrollbar_enable, 1, CHECK_SWITCH, 0, 0, 0},
    {"current_layout", &character_config::current_layout, 2, CHECK_CLAMP, 0, 2, 0},
    {"current_theme", &character_config::current_theme, 1, CHECK_NONE, 0, 0, 0},
    {"current_background_theme", &character_config::current_background_theme, 2, CHECK_NONE, 0, 0,
     0},
    {"font_colors_setting", &character_config::font_colors_setting, 0, CHECK_RANGE, 0, 3, 0},
    {"theme_bg_setting", &character_config::theme_bg_setting, 3, CHECK_NOT_BELOW, 0, 0, 3},
    {"automap_docked", &character_config::automap_docked, 1, CHECK_SWITCH, 0, 0, 0},
    {"automap_display", &character_config::automap_display, 1, CHECK_SWITCH, 0, 0, 0},
    {"automap_size", &character_config::automap_size, kAutomapSizeDefault, CHECK_RANGE,
     kAutomapSizeMin, kAutomapSizeMax, kAutomapSizeDefault},
    {"input_height", &character_config::input_height, kInputHeightDefault, CHECK_RANGE,
     kInputHeightMin, kInputHeightMax, kInputHeightDefault},
    {"channel_window_enable", &character_config::channel_window_enable, 0, CHECK_SWITCH, 0, 0, 0},
    {"channel_window_height", &character_config::channel_window_height, kChannelHeightDefault,
     CHECK_RANGE, kChannelHeightMin, kChannelHeightMax, kChannelHeightDefault},
    {"channel_window_dupe", &character_config::channel_window_dupe, 1, CHECK_SWITCH, 0, 0, 0},
    {"colorflash_enable", &character_config::colorflash_enable, 1, CHECK_SWITCH, 0, 0, 0},
};

// Keys written by older clients: each read value sets the colour table when it is not zero.
struct color_key {
  const char *key;
  // The value font_colors_setting takes, which must lie within that key's 0 to 3 range to survive
  // the check after loading.
  int table;
};
const color_key kLegacyColorKeys[] = {
    {"bright_color_display", 1}, {"zmud_color_display", 2}, {"gmud_color_display", 3}};

// Puts one value right by its row's rule. A switch of 3 becomes 1 and of 2 becomes 0; a font_size
// of 200 becomes 10, not 150; a current_layout of 5 becomes 2; a theme_bg_setting of -1 becomes 3
// while 7 stays.
int apply_check(const int_key &k, int value) {
  switch (k.check) {
    case CHECK_SWITCH:
      return value & 1;
    case CHECK_RANGE:
      return value < k.lowest || value > k.highest ? k.fallback : value;
    case CHECK_CLAMP:
      return clamp_setting(value, k.lowest, k.highest);
    case CHECK_NOT_BELOW:
      return value < k.lowest ? k.fallback : value;
    case CHECK_NONE:
      break;
  }
  return value;
}

// Null text gives an empty element, so a record that has no name or font yet can still be written.
void write_leaf(vesk_xml_writer &writer, const char *tag, const char *text) {
  writer.write_tag(tag, 0, nullptr);
  writer.write_string(text ? text : "");
  writer.end_tag(tag, 0);
}

void write_leaf(vesk_xml_writer &writer, const char *tag, int value) {
  // The longest int, -2147483648, takes 11 characters and a terminator, so 16 bytes always
  // suffice.
  char number[16];
  snprintf(number, sizeof number, "%d", value);
  write_leaf(writer, tag, number);
}

// Reads a leaf's text; a refused text reads as empty.
std::string read_text(vesk_xml_reader &reader) {
  std::vector<char> value(kTextSize + 1, '\0');
  // Whatever a refused read left in the buffer is dropped, so no partial text reaches a setting.
  if (!reader.read_data(value.data(), int(value.size()))) value[0] = '\0';
  return std::string(value.data());
}

// Takes child tags until the reader gives no more. Children may come in any order; a missing one
// keeps the constructor's value, so an entry without x and y lands at 48, 48.
popup_window_geometry read_popup(vesk_xml_reader &reader) {
  popup_window_geometry entry;
  std::vector<char> tag(kTextSize + 1);
  while (reader.read_tag(tag.data(), int(tag.size()))) {
    if (same_word(tag.data(), "name")) {
      entry.set_name(read_text(reader).c_str());
    } else if (same_word(tag.data(), "x")) {
      reader.read_data(&entry.x);
    } else if (same_word(tag.data(), "y")) {
      reader.read_data(&entry.y);
    } else if (same_word(tag.data(), "width")) {
      reader.read_data(&entry.width);
    } else if (same_word(tag.data(), "height")) {
      reader.read_data(&entry.height);
    } else {
      // An unknown child's content has to be consumed too, or the next read_tag would start inside
      // it.
      reader.skip_data();
    }
  }
  return entry;
}

}  // namespace

// Expects lowest not to exceed highest. With bounds 2 and 150, 1 gives 2 and 200 gives 150.
int clamp_setting(int value, int lowest, int highest) {
  return value < lowest ? lowest : value > highest ? highest : value;
}

popup_window_geometry::popup_window_geometry()
    : x(kPopupDefaultX), y(kPopupDefaultY), columns(0), rows(0), width(0), height(0) {
  // Only the terminator is set; the bytes after it hold nothing meaningful, so the name must be
  // read as a string.
  name[0] = '\0';
}

void popup_window_geometry::set_name(const char *text) {
  // The name as the settings file keeps it: a placement saved under a name with bytes that the
  // file leaves out would never be found again after a load, and would be saved anew each time.
  size_t length = 0;
  // length counts the bytes kept, not those read, so a left-out byte takes no room. The loop stops
  // at 99 kept bytes, which leaves the last place for the terminator.
  for (const char *p = text ? text : ""; *p && length < kPopupNameSize - 1; p++)
    if (xml_can_hold_byte(static_cast<unsigned char>(*p))) name[length++] = *p;
  name[length] = '\0';
}

// The record owns copies of both descriptions, released by free_contents. The sizes are set here
// because load_defaults skips them, and they are taken as given: bounds are applied by the font
// setters and the load check.
character_config::character_config(const char *main_font, int main_font_size,
                                   const char *button_font_desc, int button_font_size) {
  font = safe_strdup(main_font ? main_font : "");
  font_size = main_font_size;
  button_font = safe_strdup(button_font_desc ? button_font_desc : "");
  button_font_lsize = button_font_size;
  load_defaults();
}

character_config::~character_config() { free_contents(); }

void character_config::load_defaults() {
  for (const int_key &k : kIntKeys)
    if (k.default_value >= 0) this->*k.field = k.default_value;
}

// Existing popup entries stay behind the added ones: copying a source holding A, B into a record
// holding C gives B, A, C. The table loop carries the two font sizes along with the other
// integers.
void character_config::copyfrom(const character_config &source) {
  // Copying a record onto itself would insert into the very vector being walked, which invalidates
  // the loop's iterators.
  if (&source == this) return;
  replace_string(&font, source.font);
  replace_string(&button_font, source.button_font);
  for (const int_key &k : kIntKeys) this->*k.field = source.*k.field;
  for (const popup_window_geometry &entry : source.popup_list) add_popup_at_head(entry);
}

// Leaves the pointers null, so the destructor can run after an explicit call without freeing
// twice. The integer settings keep their values.
void character_config::free_contents() {
  free_and_null(&name);
  free_and_null(&font);
  free_and_null(&button_font);
  popup_list.clear();
}

// Stores the text without asking whether it can name a file; saving and loading each ask that
// themselves.
void character_config::set_name(const char *text) { replace_string(&name, text); }

int character_config::is_named(const char *text) const {
  return strcmp(name ? name : "", text ? text : "") == 0;
}

// An out-of-range size moves to the nearest bound here, whereas the load check replaces it with a
// fallback: 200 becomes 150 through this setter but 10 when read from a file.
void character_config::set_main_font(const char *description, int size) {
  replace_string(&font, description ? description : "");
  font_size = clamp_setting(size, kFontSizeMin, kFontSizeMax);
}

void character_config::set_button_font(const char *description, int size) {
  replace_string(&button_font, description ? description : "");
  button_font_lsize = clamp_setting(size, kFontSizeMin, kFontSizeMax);
}

void character_config::sanity_check_system_config() {
  for (const int_key &k : kIntKeys) this->*k.field = apply_check(k, this->*k.field);
}

// The pointer leads into the vector, so it is valid only until an entry is added or the list is
// cleared. Names are compared as stored: a 120-character name finds nothing, since set_name kept
// 99, unless the caller shortens it the same way.
popup_window_geometry *character_config::find_popup(const char *popup_name) {
  if (!popup_name) popup_name = "";
  for (popup_window_geometry &entry : popup_list)
    if (strcmp(entry.name, popup_name) == 0) return &entry;
  return nullptr;
}

// Inserting at the front moves every other entry, so pointers from find_popup must be looked up
// again afterwards.
void character_config::add_popup_at_head(const popup_window_geometry &entry) {
  popup_list.insert(popup_list.begin(), entry);
}

// Writes a complete element whatever the values are; no check is applied on the way out. Popup
// columns and rows are left out, so they are 0 after a load.
void character_config::write_config_xml(vesk_xml_writer &writer) const {
  writer.write_tag(kConfigTag, 1, nullptr);
  write_leaf(writer, "name", name);
  write_leaf(writer, "font", font);
  for (const int_key &k : kIntKeys) {
    // The button font's description is text and has no table row, so it is slipped in just before
    // its size to keep the pair together in the file.
    if (k.field == &character_config::button_font_lsize) write_leaf(writer, "button_font", button_font);
    write_leaf(writer, k.key, this->*k.field);
  }
  writer.write_tag(kPopupListTag, 1, nullptr);
  for (const popup_window_geometry &entry : popup_list) {
    writer.write_tag(kPopupTag, 1, nullptr);
    write_leaf(writer, "name", entry.name);
    write_leaf(writer, "x", entry.x);
    write_leaf(writer, "y", entry.y);
    write_leaf(writer, "width", entry.width);
    write_leaf(writer, "height", entry.height);
    writer.end_tag(kPopupTag, 1);
  }
  writer.end_tag(kPopupListTag, 1);
  writer.end_tag(kConfigTag, 1);
}

int character_config::save_config_xml(std::string *error) {
  std::string reason;
  if (debug_level > 2) debug_printf("character_config::save_config_xml %s\n", get_name());

  // Comes first because the new file is opened inside this folder.
  if (!vesk_client_check_config_subdirectory(kCharacterConfigDirectory, reason)) {
    if (debug_level > 1)
      debug_printf("Unable to create directory for config file '%s'.\n",
                   character_config_shown_path("").c_str());
    if (error) *error = "its folder cannot be used (" + reason + ")";
    return 0;
  }

  std::string path = character_config_path(get_name());
  vesk_whole_file save;
  // An unsafe name must never reach open, as the path is built from it by plain joining.
  int ok = character_name_is_safe(get_name(), nullptr, 0);
  if (!ok)
    reason = "character name cannot name a file";
  else
    ok = save.open(path.c_str(), VESK_ORDINARY_FILE_MODE, vesk_whole_file_rule::replace, reason);
  if (ok) {
    {
      // The inner block destroys the writer before the commit, so anything it does with the stream
      // on its way out happens while the file is still open.
      vesk_xml_file_writer writer(save.file());
      write_config_xml(writer);
    }
    ok = save.commit(reason);
  }
  if (ok && save.other_links_broken())
    tell_settings_links_broken(character_config_shown_path(get_name()));
  if (!ok) {
    if (debug_level > 0)
      debug_printf("Unable to save config file '%s'.\n", character_config_shown_path(get_name()).c_str());
    // An unsafe name is refused without opening anything, so save has no reason of its own then
    // and the local one is used.
    if (error) *error = save.reason().empty() ? reason : save.reason();
    return 0;
  }
  // With a null argument this flushes every open output stream of the process; the settings file
  // itself was already finished by the commit.
  fflush(nullptr);
  return 1;
}

// Tries the text keys, the popup list and two older keys before the table, then the older colour
// keys. Values are stored raw and checked once at the end. When two keys set the same field, the
// later one in the file wins.
void character_config::load_config_xml(vesk_xml_reader &reader) {
  std::vector<char> tag(kTextSize + 1);
  while (reader.read_tag(tag.data(), int(tag.size()))) {
    const char *t = tag.data();
    if (same_word(t, "name")) {
      set_name(read_text(reader).c_str());
      continue;
    }
    if (same_word(t, "font")) {
      replace_string(&font, read_text(reader).c_str());
      continue;
    }
    if (same_word(t, "button_font")) {
      replace_string(&button_font, read_text(reader).c_str());
      continue;
    }
    if (same_word(t, kPopupListTag)) {
      // The inner loop reuses the tag buffer that t points into, so t no longer holds the outer
      // tag afterwards; the continue below keeps it from being compared again.
      while (reader.read_tag(tag.data(), int(tag.size()))) {
        if (same_word(tag.data(), kPopupTag))
          add_popup_at_head(read_popup(reader));
        else
          reader.skip_data();
      }
      continue;
    }
    if (same_word(t, "button_font_size")) {
      int value = 0;
      reader.read_data(&value);
      // The older key counts two less than button_font_lsize, so 8 is stored as 10. Near the top
      // of the int range the sum would overflow, so it stops at INT_MAX, which the load check then
      // turns into 8.
      button_font_lsize = value > INT_MAX - 2 ? INT_MAX : value + 2;
      continue;
    }
    if (same_word(t, "use_new_layout")) {
      int value = 0;
      reader.read_data(&value);
      // Any value but zero means layout 1, so this key cannot select layout 2.
      current_layout = value ? 1 : 0;
      continue;
    }
    const int_key *found = nullptr;
    for (const int_key &k : kIntKeys)
      if (same_word(t, k.key)) found = &k;
    if (found) {
      int value = 0;
      reader.read_data(&value);
      // Not checked yet: an out-of-range value sits in the record until the load check at the end.
      this->*found->field = value;
      continue;
    }
    const color_key *legacy = nullptr;
    for (const color_key &k : kLegacyColorKeys)
      if (same_word(t, k.key)) legacy = &k;
    if (legacy) {
      int value = 0;
      reader.read_data(&value);
      // A zero leaves the setting alone instead of clearing it: gmud_color_display 1 followed by
      // zmud_color_display 0 gives 3.
      if (value) font_colors_setting = legacy->table;
      continue;
    }
    // Skipping keeps the loop at this element's depth. An unknown key is not remembered, so the
    // next save leaves it out.
    reader.skip_data();
  }
  if (debug_level > 2) debug_printf("character_config::load_config_xml got %s\n", get_name());
  sanity_check_system_config();
}

// Only joins the parts and does not judge the name; null gives "char_configs/.cfg", so callers
// check the name before touching the file.
std::string character_config_path(const char *name) {
  return std::string(kCharacterConfigDirectory) + "/" + (name ? name : "") +
         kCharacterConfigExtension;
}

std::string character_config_shown_path(const char *name) {
  const char *base = vesk_client_get_config_directory();
  // A std::string cannot be built from a null pointer, hence the substitute text when no directory
  // is set.
  std::string path = std::string(base ? base : "(null)") + "/" + kCharacterConfigDirectory;
  return name && *name ? path + "/" + name + kCharacterConfigExtension : path;
}

int character_config_load_from(vesk_xml_reader &reader, const char *name, character_config *record,
                               int *elements) {
  std::vector<char> tag(kTextSize + 1);
  if (elements) *elements = 0;
  while (reader.read_tag(tag.data(), int(tag.size()))) {
    if (!same_word(tag.data(), kConfigTag)) {
      reader.skip_data();
      continue;
    }
    // Counted before the name is looked at, so a caller can tell a file with only other names in
    // it from one with no such element at all.
    if (elements) ++*elements;
    // The record is not reset between elements: a key missing from this one keeps what an earlier
    // rejected one set, and popup entries add up.
    record->load_config_xml(reader);
    // Must come before the name comparison: is_named treats null and empty alike, so a nameless
    // element would match a request for an empty name.
    if (!record->get_name()[0]) {
      if (debug_level > 0)
        debug_printf("Error in FIXME::fixme_temporary_extract_function(), missing name for loaded "
                     "config.  Ignoring.\n");
      continue;
    }
    if (!record->is_named(name)) {
      if (debug_level > 0)
        debug_printf("Error in FIXME::fixme_temporary_extract_function(), got bad name '%s' for "
                     "loaded config '%s'.\n",
                     record->get_name(), name ? name : "");
      continue;
    }
    if (debug_level > 2) {
      debug_printf("FIXME::fixme_temporary_extract_function() - Font size %d, '%s'.\n",
                   record->font_size, record->font ? record->font : "");
      debug_printf("FIXME::fixme_temporary_extract_function() - Button font size %d, '%s'.\n",
                   record->button_font_lsize, record->button_font ? record->button_font : "");
    }
    // The first match ends the walk; elements after it are not read into the record.
    return 1;
  }
  return 0;
}

int FIXME::FIXME_temporary_load_function(const char *name, character_config *record, int *unreadable) {
  // Cleared before any return, so the caller gets a definite answer even when there is no record
  // to fill.
  if (unreadable) *unreadable = 0;
  if (!record) return 0;
  if (debug_level > 1)
    debug_printf("FIXME::FIXME_temporary_load_function() - trying load of config '%s'.\n",
                 name ? name : "");
  // Read whole through the regular-file reader: a named pipe or a device in its place is passed
  // over, never waited on.
  std::string content, why;
  // A name that cannot be a file name counts as a missing file, and no path is tried for it.
  const settings_file_read read =
      character_name_is_safe(name, nullptr, 0)
          ? read_settings_file(character_config_path(name).c_str(), character_config_shown_path(name),
                               content, why)
          : SETTINGS_FILE_MISSING;
  if (read != SETTINGS_FILE_READ) {
    if (debug_level >= 2)
      debug_printf("FIXME::FIXME_temporary_load_function() - no config file for '%s'.\n",
                   character_config_shown_path(name).c_str());
    // A missing file gives 0, which leaves the caller free to create it; only one that is there
    // but could not be read gives 1.
    if (unreadable) *unreadable = read == SETTINGS_FILE_UNREADABLE;
    return 0;
  }
  vesk_xml_string_reader reader(content.data(), content.size());
  int elements = 0;
  const int found = character_config_load_from(reader, name, record, &elements);
  // Elements, but no character's element among them (the system settings, say): no character's
  // file, which is what is wrong with it, not the end the reader then looked for in vain.
  const bool other_file = !elements && reader.damage() == VESK_XML_CUT_SHORT;
  std::string damage = settings_file_damage(
      content, other_file ? std::string("it is not a character's settings file") : reader.damage());
  // Used only when nothing else was wrong, so a more exact cause is not hidden by this general
  // one.
  if (damage.empty() && !found) damage = std::string("it holds no settings of '") + name + "'";
  // What could not be read would be lost with the next save: a copy of the file stays, or,
  // when none can be made, the file itself.
  if (!damage.empty() &&
      !keep_damaged_settings_file(character_config_path(name).c_str(),
                                  character_config_shown_path(name), content, damage) &&
      unreadable)
    *unreadable = 1;
  // Can be 1 while *unreadable is 1 too: the settings were found, but the damaged file could not
  // be copied, so it must not be saved over.
  return found;
}
