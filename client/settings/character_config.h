// One character's settings: fonts, shown panels, layout, themes, automap, input and channel
// window sizes, and the saved placement of each popup window; and its XML file
// "<config dir>/char_configs/<name>.cfg".
//
// The file has no XML declaration; two blanks of indentation per depth:
//   <single_config>
//     <name>Aldric</name>
//     <font>Monospace 8</font>
//     ... one line per key, in the order of kCharacterConfigKeys ...
//     <colorflash_enable>1</colorflash_enable>
//     <popup_window_list>
//       <single_popup_window>
//         <name>..</name> <x>..</x> <y>..</y> <width>..</width> <height>..</height>
//       </single_popup_window>
//     </popup_window_list>
//   </single_config>
//
// Only the settings owner (wendle_config.h) touches a record. The record holds fonts as the GUI
// library's native font description in UTF-8 (a family's name may be in any script; the file
// keeps its bytes) and a point size; it needs no GUI itself.
// Threads: GUI thread only.
#pragma once

#include <string>
#include <vector>

class vesk_xml_reader;
class vesk_xml_writer;

constexpr int kPopupNameSize = 100;  // at most 99 characters
constexpr int kPopupDefaultX = 48;
constexpr int kPopupDefaultY = 48;

// Font sizes, from any path (file, menu, dialog, command), stay inside these bounds; the
// glyph fonts and the layout of buttons and text views are not built for sizes outside them.
constexpr int kFontSizeMin = 2;
constexpr int kFontSizeMax = 150;
constexpr int kFontSizeFallback = 10;        // main font size that replaces one out of bounds
constexpr int kButtonFontSizeFallback = 8;   // the same for the button font
constexpr int kInputHeightMin = 24;
constexpr int kInputHeightMax = 800;
constexpr int kInputHeightDefault = 48;
constexpr int kChannelHeightMin = 10;
constexpr int kChannelHeightMax = 80;
constexpr int kChannelHeightDefault = 25;
constexpr int kAutomapSizeMin = 1;
constexpr int kAutomapSizeMax = 400;
constexpr int kAutomapSizeDefault = 9;

// Bounds a size for a setter: values out of range are moved to the nearest bound.
int clamp_setting(int value, int lowest, int highest);

// Saved placement of one popup window: x and y the outer position (the top-left corner of the
// window manager's frame around it), width and height the size of its inside, 0 while none was
// stored. columns and rows live only in memory.
struct popup_window_geometry {
  char name[kPopupNameSize];
  int x;
  int y;
  int columns;
  int rows;
  int width;
  int height;

  popup_window_geometry();
  // Copies the name as the settings file keeps it: without the control characters that XML
  // cannot hold, cut to 99 characters (null counts as empty). Lookups go by such names too.
  void set_name(const char *text);
};

class character_config {
 public:
  // Fonts of the moment (the global fonts), then load_defaults. Name null, no popup entries.
  character_config(const char *main_font, int main_font_size, const char *button_font_desc,
                   int button_font_size);
  ~character_config();
  character_config(const character_config &) = delete;
  character_config &operator=(const character_config &) = delete;

  // Every key from keypad_walking to colorflash_enable to its default; name, fonts and popup
  // entries stay.
  void load_defaults();
  // Every key but the name; the source's popup entries are put at the head of this list one
  // at a time from the source's head (so their order reverses).
  void copyfrom(const character_config &source);
  void free_contents();
  void set_name(const char *text);
  // Byte-for-byte comparison; a null name on either side counts as empty.
  int is_named(const char *text) const;
  const char *get_name() const { return name ? name : ""; }
  // Description and point size of a font (the size kept inside the font bounds).
  void set_main_font(const char *description, int size);
  void set_button_font(const char *description, int size);
  // The load check: ranges and switch bits (see the key table in the .cpp).
  void sanity_check_system_config();

  // Writes the file of this record's name. 1 when the new file is in place; 0 when the
  // directory or the file could not be written, the old file then left as it was and why in
  // error (the system's reason, or what else is wrong).
  int save_config_xml(std::string *error = nullptr);
  void write_config_xml(vesk_xml_writer &writer) const;
  // Reads the keys inside one single_config element (its start tag already read), then
  // runs the load check.
  void load_config_xml(vesk_xml_reader &reader);

  // Popup list, newest first. Lookups go by name, first match.
  popup_window_geometry *find_popup(const char *popup_name);
  void add_popup_at_head(const popup_window_geometry &entry);
  const std::vector<popup_window_geometry> &popups() const { return popup_list; }

  char *name = nullptr;
  char *font = nullptr;
  int font_size = 0;
  char *button_font = nullptr;
  int button_font_lsize = 0;
  int keypad_walking = 0;
  int url_hotlinking = 0;
  int compact_mode = 0;
  int cmd_pushthrough = 0;
  int local_echo = 0;
  int cmd_separator = 0;
  int button_tooltips = 0;
  int direction_button_enable = 0;
  int hint_button_enable = 0;
  int fkey_button_display = 0;
  int status_bar = 0;
  int sky_bar = 0;
  int exp_display = 0;
  int hpbar_enable = 0;
  int enemy_hpbar_enable = 0;
  int popup_display = 0;
  int mw_scrollbar_enable = 0;
  int locking_scrollback_enable = 0;
  int group_status_display = 0;
  int group_status_inverted_bars = 0;
  int current_layout = 0;
  int current_theme = 0;
  int current_background_theme = 0;
  int font_colors_setting = 0;
  int theme_bg_setting = 0;
  int automap_docked = 0;
  int automap_display = 0;
  int automap_size = 0;
  int input_height = 0;
  int channel_window_enable = 0;
  int channel_window_height = 0;
  int channel_window_dupe = 0;
  int colorflash_enable = 0;

 private:
  // Index 0 is the head of the list.
  std::vector<popup_window_geometry> popup_list;
};

// Reads the named character's file into the record. 1 when an element for that name was
// found; 0 for a missing file or one without such an element (values read from rejected
// elements stay in the record). A file that is there but cannot be read is told to the player
// (settings_file_reader.h) and gives 0 with *unreadable (when given) set to 1: the file is to be
// left as it is. A file that is read but damaged (cut short, holding bytes that are no text,
// empty, without an element of that name) is told too, and a copy of it kept beside it; when no
// copy can be made, *unreadable is set as well. The settings read from a damaged file before
// the damage stay in the record (1 when its element was found).
namespace FIXME {
int FIXME_temporary_load_function(const char *name, character_config *record, int *unreadable = nullptr);
}

// The walk over a character file's top-level elements: each single_config is read into the
// record until one carries the requested name (1); 0 when none does. *elements (when given) is
// set to the number of single_config elements met.
int character_config_load_from(vesk_xml_reader &reader, const char *name, character_config *record,
                               int *elements = nullptr);

// The characters' files: <name>.cfg in this folder of the configuration directory.
constexpr const char *kCharacterConfigDirectory = "char_configs";
constexpr const char *kCharacterConfigExtension = ".cfg";

// The file of a character (names that are no safe file name, see character_name.h, are neither
// read nor written): char_configs/<name>.cfg, relative to the configuration directory, which is
// the working directory (config_directory.h).
std::string character_config_path(const char *name);
// The same file as messages name it: <config dir>/char_configs/<name>.cfg; the folder
// <config dir>/char_configs for a null or empty name.
std::string character_config_shown_path(const char *name);
