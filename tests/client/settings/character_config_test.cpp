/*
 * Drives character_config through real .cfg files in a scratch configuration directory. The usual
 * path is that write_character or save_config_xml puts a file under char_configs, the load
 * function reads it into a fresh record, and the expectations compare fields, file text or the
 * number of files left. The fixture enters the directory before a test body runs, and saving and
 * loading find it through process-wide state, not through an argument. The later tests make a
 * write fail and compare the old file byte for byte. The last one does so for the system
 * configuration, a process-wide object that it has to clear before and after use.
 */
#include "client/settings/character_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/settings/config_directory.h"
#include "client/settings/system_config.h"
#include "foundation/library_notify.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "tests/client/client_test_dirs.h"
#include "tests/client/failing_file_seam.h"
#include "tests/support/environment_holder.h"
#include "tests/support/log_capture.h"
#include "tests/support/small_tmpfs.h"

namespace {

// A configuration directory of its own for each test.
class CharacterConfig : public ::testing::Test {
 protected:
  // The directory is already entered when the member is constructed; the result is checked here
  // because a fatal failure in SetUp keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(config_directory.entered(), 1);
    // Only the path is put together. The directory itself is absent until something creates it,
    // which SavingCreatesTheDirectory depends on.
    dir = config_directory.path() + "/char_configs";
  }
  std::string file_of(const std::string &name) const { return dir + "/" + name + ".cfg"; }
  // A failed ASSERT returns from this helper only, so the calling test carries on to its own load.
  void write_character(const std::string &name, const std::string &body) {
    std::string why;
    ASSERT_EQ(vesk_client_check_config_subdirectory("char_configs", why), 1) << why;
    write_file(file_of(name), body);
  }
  // The result is 1 only when the shell reports status 0, so a machine without xmllint gives 0 as
  // well. The path sits in single quotes and must not contain one.
  static int xmllint_accepts(const std::string &path) {
    std::string command = "xmllint --noout '" + path + "' 2>/dev/null";
    return system(command.c_str()) == 0;
  }
  log_capture log;  // debug output goes to a scratch file, not to standard output
  scratch_dir home;
  // Declared after home because it is initialised from home.path(); destruction runs in reverse,
  // so it ends while the scratch directory still exists.
  entered_config_directory config_directory{home.path()};
  std::string dir;
};

// The two sizes differ, so a test can tell which of them a field kept.
character_config fresh() { return character_config("Monospace 8", 8, "Sans 9", 9); }

// Keys are pasted in unescaped and must already be well-formed XML. Empty keys give an element
// that holds nothing but its name.
std::string element(const std::string &name, const std::string &keys) {
  return "<single_config>\n  <name>" + name + "</name>\n" + keys + "</single_config>\n";
}

// The rows sit on both sides of a limit: input_height 800 is kept and 801 becomes 48. A corrected
// value is a fixed one, not what the record held: font_size 0 gives 10 although fresh() passes 8.
// The older key button_font_size gives 8 + 2 = 10, and its largest int must end at the fallback 8,
// not at a wrapped sum. When an older and a newer colour key both appear, the later one in the
// file wins.
TEST_F(CharacterConfig, LoadPutsValuesRightAsTheFileIsRead) {
  struct load_case {
    const char *keys;
    // A pointer to member lets one loop check a different int field per row.
    int character_config::*field;
    int expected;
  } cases[] = {
      {"<font_size>0</font_size>", &character_config::font_size, 10},
      {"<font_size>151</font_size>", &character_config::font_size, 10},
      {"<font_size>150</font_size>", &character_config::font_size, 150},
      {"<automap_size>500</automap_size>", &character_config::automap_size, 9},
      {"<automap_size>-3</automap_size>", &character_config::automap_size, 9},
      {"<input_height>10</input_height>", &character_config::input_height, 48},
      {"<input_height>801</input_height>", &character_config::input_height, 48},
      {"<input_height>800</input_height>", &character_config::input_height, 800},
      {"<channel_window_height>81</channel_window_height>", &character_config::channel_window_height, 25},
      {"<current_layout>7</current_layout>", &character_config::current_layout, 2},
      {"<current_layout>-1</current_layout>", &character_config::current_layout, 0},
      {"<status_bar>2</status_bar>", &character_config::status_bar, 0},
      {"<status_bar>3</status_bar>", &character_config::status_bar, 1},
      {"<theme_bg_setting>-4</theme_bg_setting>", &character_config::theme_bg_setting, 3},
      {"<theme_bg_setting>9</theme_bg_setting>", &character_config::theme_bg_setting, 9},
      {"<group_status_display>3</group_status_display>", &character_config::group_status_display, 0},
      {"<font_colors_setting>4</font_colors_setting>", &character_config::font_colors_setting, 0},
      {"<button_font_size>8</button_font_size>", &character_config::button_font_lsize, 10},
      // The button font gets the main font's bounds; out of them it falls back to 8.
      {"<button_font_lsize>200</button_font_lsize>", &character_config::button_font_lsize, 8},
      {"<button_font_lsize>1</button_font_lsize>", &character_config::button_font_lsize, 8},
      {"<button_font_size>2147483647</button_font_size>", &character_config::button_font_lsize, 8},
      {"<zmud_color_display>1</zmud_color_display>", &character_config::font_colors_setting, 2},
      {"<bright_color_display>5</bright_color_display>", &character_config::font_colors_setting, 1},
      {"<gmud_color_display>0</gmud_color_display>", &character_config::font_colors_setting, 0},
      {"<zmud_color_display>1</zmud_color_display><font_colors_setting>3</font_colors_setting>",
       &character_config::font_colors_setting, 3},
      {"<font_colors_setting>3</font_colors_setting><zmud_color_display>1</zmud_color_display>",
       &character_config::font_colors_setting, 2},
      {"<use_new_layout>5</use_new_layout>", &character_config::current_layout, 1},
      {"<HINT_BUTTON_ENABLE>0</HINT_BUTTON_ENABLE>", &character_config::hint_button_enable, 0},
      {"<sky_bar>lots</sky_bar>", &character_config::sky_bar, 0},
      {"<unknown_key><deep>1</deep></unknown_key><local_echo>0</local_echo>",
       &character_config::local_echo, 0},
  };
  for (const load_case &c : cases) {
    SCOPED_TRACE(c.keys);
    write_character("Aldric", element("Aldric", c.keys));
    // A new record per row, so a value loaded by an earlier row cannot make a later one pass.
    character_config record = fresh();
    ASSERT_EQ(FIXME::FIXME_temporary_load_function("Aldric", &record), 1);
    EXPECT_EQ(record.*c.field, c.expected);
  }
}

// An absent key is not treated as an out-of-range one: the button font size stays at the 9 given
// to the constructor and does not drop to the fallback 8.
TEST_F(CharacterConfig, MissingKeysKeepDefaultsAndFonts) {
  write_character("Aldric", element("Aldric", ""));
  character_config record = fresh();
  ASSERT_EQ(FIXME::FIXME_temporary_load_function("Aldric", &record), 1);
  EXPECT_STREQ(record.font, "Monospace 8");
  EXPECT_EQ(record.button_font_lsize, 9);
  EXPECT_EQ(record.current_layout, 2);
  EXPECT_EQ(record.current_theme, 1);
  EXPECT_EQ(record.current_background_theme, 2);
  EXPECT_EQ(record.theme_bg_setting, 3);
  EXPECT_EQ(record.direction_button_enable, 0);
  EXPECT_EQ(record.channel_window_height, 25);
}

TEST_F(CharacterConfig, ElementsOfOtherOrNoCharacterAreRejected) {
  // debug_level is global and is put back at the end. The checks in between are EXPECTs, since a
  // fatal one would leave the test before that and change the level for later tests.
  int old_level = debug_level;
  debug_level = 1;
  // One element has another character's name and one has no name, so nothing matches and the load
  // returns 0.
  write_character("Aldric", element("Brenna", "<font_size>12</font_size>") +
                                "<single_config><sky_bar>0</sky_bar></single_config>\n");
  character_config record = fresh();
  EXPECT_EQ(FIXME::FIXME_temporary_load_function("Aldric", &record), 0);
  EXPECT_EQ(record.font_size, 12);  // values of rejected elements stay
  EXPECT_NE(log.text().find("Error in FIXME::fixme_temporary_extract_function(), got bad name "
                            "'Brenna' for loaded config 'Aldric'.\n"),
            std::string::npos);

  // A later element of the right name is still found.
  write_character("Aldric", element("Brenna", "") + "<other><x>1</x></other>\n" +
                                element("Aldric", "<sky_bar>0</sky_bar>"));
  character_config second = fresh();
  EXPECT_EQ(FIXME::FIXME_temporary_load_function("Aldric", &second), 1);
  EXPECT_EQ(second.sky_bar, 0);
  character_config missing = fresh();
  EXPECT_EQ(FIXME::FIXME_temporary_load_function("Nobody", &missing), 0);
  debug_level = old_level;
}

TEST_F(CharacterConfig, SavedFileHasTheExactLayoutAndPassesXmllint) {
  // The font name holds markup characters, so the test covers escaping on the save and unescaping
  // on the load.
  character_config record("Mono <b> & 8", 8, "Sans 9", 9);
  record.set_name("Aldric");
  record.status_bar = 0;
  popup_window_geometry first;
  first.set_name("inventory");
  first.columns = 30;
  first.rows = 12;
  first.width = 300;
  first.height = 200;
  record.add_popup_at_head(first);
  ASSERT_EQ(record.save_config_xml(), 1);
  std::string text = read_file(file_of("Aldric"));
  // rfind with position 0 can match only at the start, so this checks that the file begins with
  // the text.
  EXPECT_EQ(text.rfind("<single_config>\n  <name>Aldric</name>\n  <font>Mono &lt;b&gt; &amp; 8</font>\n"
                       "  <font_size>8</font_size>\n  <button_font>Sans 9</button_font>\n"
                       "  <button_font_lsize>9</button_font_lsize>\n  <keypad_walking>1</keypad_walking>\n",
                       0),
            0u);
  EXPECT_NE(text.find("  <status_bar>0</status_bar>\n"), std::string::npos);
  EXPECT_NE(text.find("  <colorflash_enable>1</colorflash_enable>\n  <popup_window_list>\n"
                      "    <single_popup_window>\n      <name>inventory</name>\n      <x>48</x>\n"
                      "      <y>48</y>\n      <width>300</width>\n      <height>200</height>\n"
                      "    </single_popup_window>\n  </popup_window_list>\n</single_config>\n"),
            std::string::npos);
  // The distance from the closing tag to the end equals the tag's own length, so nothing follows
  // it.
  EXPECT_EQ(text.size() - text.find("</single_config>\n"), strlen("</single_config>\n"));
  EXPECT_EQ(text.find("columns"), std::string::npos);
  EXPECT_TRUE(xmllint_accepts(file_of("Aldric")));

  // Read back: columns and rows are 0; a second entry comes out at the head.
  character_config back = fresh();
  ASSERT_EQ(FIXME::FIXME_temporary_load_function("Aldric", &back), 1);
  ASSERT_EQ(back.popups().size(), 1u);
  EXPECT_EQ(back.popups()[0].columns, 0);
  EXPECT_EQ(back.popups()[0].width, 300);
  EXPECT_STREQ(back.font, "Mono <b> & 8");
}

TEST_F(CharacterConfig, RewrittenFileHoldsTheCorrectedValues) {
  write_character("Aldric", element("Aldric",
                                    "  <font_size>0</font_size>\n  <automap_size>500</automap_size>\n"
                                    "  <input_height>10</input_height>\n  <current_layout>7</current_layout>\n"
                                    "  <button_font_size>8</button_font_size>\n"
                                    "  <zmud_color_display>1</zmud_color_display>\n"));
  character_config record = fresh();
  ASSERT_EQ(FIXME::FIXME_temporary_load_function("Aldric", &record), 1);
  ASSERT_EQ(record.save_config_xml(), 1);
  std::string text = read_file(file_of("Aldric"));
  for (const char *line : {"<font_size>10</font_size>", "<automap_size>9</automap_size>",
                           "<input_height>48</input_height>", "<current_layout>2</current_layout>",
                           "<button_font_lsize>10</button_font_lsize>",
                           "<font_colors_setting>2</font_colors_setting>"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // The older key must be gone: left after font_colors_setting, it would override that value on
  // the next load.
  EXPECT_EQ(text.find("zmud_color_display"), std::string::npos);
  EXPECT_TRUE(xmllint_accepts(file_of("Aldric")));
}

// Entries are saved from the head on, and a load adds them at the head again, which turns the
// order round. Adding a, b gives b, a; the file holds b, a; the load gives a, b; copyfrom turns it
// back to b, a.
TEST_F(CharacterConfig, PopupEntriesReverseWithEveryLoadAndSave) {
  character_config record = fresh();
  record.set_name("Aldric");
  for (const char *name : {"a", "b"}) {
    popup_window_geometry entry;
    entry.set_name(name);
    record.add_popup_at_head(entry);
  }
  EXPECT_STREQ(record.popups()[0].name, "b");
  ASSERT_EQ(record.save_config_xml(), 1);
  character_config back = fresh();
  ASSERT_EQ(FIXME::FIXME_temporary_load_function("Aldric", &back), 1);
  EXPECT_STREQ(back.popups()[0].name, "a");

  character_config copy = fresh();
  copy.copyfrom(back);
  EXPECT_STREQ(copy.popups()[0].name, "b");
  EXPECT_EQ(copy.get_name()[0], '\0');  // the name is not copied

  popup_window_geometry long_name;
  long_name.set_name(std::string(150, 'p').c_str());
  EXPECT_EQ(strlen(long_name.name), 99u);
}

// Names and popup names come from the game server: control bytes and bytes above 127 still
// give a well-formed file, and each popup placement is found again after a load by the name
// the server uses (popup names are kept without the control bytes the file cannot hold).
TEST_F(CharacterConfig, HostileNamesGiveAWellFormedFileThatReadsBack) {
  const char *name = "\xc3\x89mile";
  // The second name consists of a control byte alone, so it is kept as an empty name and must
  // still be found.
  const char *popups[] = {"map\x01\x02", "\x01", "caf\xc3\xa9 <&> \"q\"", "tab\there"};
  character_config record = fresh();
  record.set_name(name);
  int width = 300;
  for (const char *popup : popups) {
    popup_window_geometry entry;
    entry.set_name(popup);
    // Widths run from 301 to 304, one per popup, so the lookup below proves that the right entry
    // came back.
    entry.width = ++width;
    record.add_popup_at_head(entry);
  }
  EXPECT_STREQ(record.popups()[3].name, "map");
  ASSERT_EQ(record.save_config_xml(), 1);
  EXPECT_TRUE(xmllint_accepts(file_of(name))) << read_file(file_of(name));
  // Bytes above 127 are written one by one as numbers: 0xc3 is 195 and 0x89 is 137.
  EXPECT_NE(read_file(file_of(name)).find("<name>&#195;&#137;mile</name>"), std::string::npos);

  character_config back = fresh();
  ASSERT_EQ(FIXME::FIXME_temporary_load_function(name, &back), 1);
  EXPECT_STREQ(back.get_name(), name);
  ASSERT_EQ(back.popups().size(), 4u);
  width = 300;
  for (const char *popup : popups) {
    popup_window_geometry key;
    // set_name drops the same control bytes from the key as from the stored entry, so "map" with
    // two of them looks up "map".
    key.set_name(popup);
    const popup_window_geometry *found = back.find_popup(key.name);
    ASSERT_NE(found, nullptr) << popup;
    EXPECT_EQ(found->width, ++width) << popup;
  }
}

// Saving what the file already holds leaves the file alone (no new file renamed over it), so
// repeated saves cost no writes to the disk; a change replaces it as before.
TEST_F(CharacterConfig, UnchangedSaveLeavesTheFileAlone) {
  character_config record = fresh();
  record.set_name("Aldric");
  ASSERT_EQ(record.save_config_xml(), 1);
  // A renamed temporary file has another inode number than the file it replaces, because both
  // exist at once; rewriting in place would keep the number. 0 means that stat failed.
  auto inode = [&] {
    struct stat st {};
    return stat(file_of("Aldric").c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const auto first = inode();
  ASSERT_NE(first, 0u);
  ASSERT_EQ(record.save_config_xml(), 1);
  EXPECT_EQ(inode(), first);
  EXPECT_EQ(count_files(dir), 1);
  record.status_bar = 0;
  ASSERT_EQ(record.save_config_xml(), 1);
  EXPECT_NE(inode(), first);
  EXPECT_NE(read_file(file_of("Aldric")).find("<status_bar>0</status_bar>"), std::string::npos);
  EXPECT_EQ(count_files(dir), 1);
}

TEST_F(CharacterConfig, NamesThatWouldLeaveTheDirectoryAreNotFiles) {
  for (const char *name : {"../evil", "a/b", "..", ".", ""}) {
    SCOPED_TRACE(name);
    character_config record = fresh();
    record.set_name(name);
    EXPECT_EQ(record.save_config_xml(), 0);
    EXPECT_EQ(FIXME::FIXME_temporary_load_function(name, &record), 0);
  }
  // From char_configs, "../evil" would lead to evil.cfg one level up, so that is where a stray
  // file is looked for.
  EXPECT_FALSE(file_exists(std::string(vesk_client_get_config_directory()) + "/evil.cfg"));
}

TEST_F(CharacterConfig, SavingCreatesTheDirectory) {
  ASSERT_FALSE(file_exists(dir));
  character_config record = fresh();
  record.set_name("Aldric");
  EXPECT_EQ(record.save_config_xml(), 1);
  EXPECT_TRUE(file_exists(file_of("Aldric")));
}

// A full disk during a save: the write to the temporary file fails (at the flush or the
// close), the save reports it, and the old file stays whole with no temporary file left.
TEST_F(CharacterConfig, InterruptedSaveLeavesTheOldFileWhole) {
  character_config record = fresh();
  record.set_name("Aldric");
  ASSERT_EQ(record.save_config_xml(), 1);
  const std::string before = read_file(file_of("Aldric"));

  // The record has to differ from the file, since an unchanged save writes nothing and would
  // succeed even on a full disk.
  record.status_bar = 0;
  std::string error;
  {
    // The block limits the failing writes to this one save; the checks after it run with ordinary
    // file access.
    failing_file_seam full_disk;
    EXPECT_EQ(record.save_config_xml(&error), 0);
  }
  EXPECT_EQ(error, "No space left on device");
  EXPECT_EQ(read_file(file_of("Aldric")), before);
  EXPECT_EQ(count_files(dir), 1);
}

TEST_F(CharacterConfig, SaveOnAFullFileSystemLeavesTheOldFileWhole) {
  small_tmpfs disk;
  if (!disk.mounted()) GTEST_SKIP() << "no right to mount a file system";
  ASSERT_EQ(config_directory.enter(disk.path()), 1);
  // The fixture's dir still names the directory under home, so file_of cannot be used here.
  std::string directory = disk.path() + "/.Quellmoor/char_configs";
  character_config record = fresh();
  record.set_name("Aldric");
  ASSERT_EQ(record.save_config_xml(), 1);
  const std::string before = read_file(directory + "/Aldric.cfg");

  fill_up(disk.path() + "/filler");
  // The long font name both changes the record and makes the new file over 3000 bytes, so the save
  // needs space that the filler has taken.
  record.set_main_font(std::string(3000, 'f').c_str(), 12);
  std::string error;
  EXPECT_EQ(record.save_config_xml(&error), 0);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(read_file(directory + "/Aldric.cfg"), before);
  EXPECT_EQ(count_files(directory), 1);
  // disk is a local and is destroyed before the fixture's config_directory, so the configuration
  // directory moves back to home while disk still exists.
  ASSERT_EQ(config_directory.enter(home.path()), 1);
}

TEST_F(CharacterConfig, InterruptedSystemConfigSaveLeavesTheOldFileWhole) {
  vesk_client_system_config *config = vesk_client_get_system_config();
  // The object is shared by the whole process, so a session name left by an earlier test is
  // cleared before the load.
  config->curr_config[0] = '\0';
  config->load_system_config_file("quellmoor.cfg");
  config->set_session_name("Aldric");
  std::string path = std::string(vesk_client_get_config_directory()) + "/quellmoor.cfg";
  const std::string before = read_file(path);
  ASSERT_NE(before.find("Aldric"), std::string::npos);
  {
    failing_file_seam full_disk;
    // set_session_name saves by itself, as the read of the file above shows, so this call is the
    // save that meets the full disk.
    config->set_session_name("Brenna");
  }
  EXPECT_EQ(read_file(path), before);
  EXPECT_EQ(count_files(vesk_client_get_config_directory()), 1);
  // Clears the shared session name for later tests, after the seam has ended.
  config->set_session_name("");
}

}  // namespace
