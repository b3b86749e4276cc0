#include "client/settings/wendle_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "client/menu_bar.h"
#include "client/menu_ids.h"
#include "client/settings/config_directory.h"
#include "client/settings/system_config.h"
#include "client/settings/wendle_config_host.h"
#include "foundation/string_buffer.h"
#include "foundation/whole_file.h"
#include "tests/client/client_test_dirs.h"
#include "tests/client/failing_file_seam.h"
#include "tests/support/environment_holder.h"
#include "tests/support/log_capture.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/unblocked_call.h"

namespace {

// Records what the owner applies: the menu's check state by id, and every other call in order.
class recording_host : public wendle_config_host {
 public:
  void check_menu_item(int id, int on) override {
    ticks.push_back(id);
    // A radio item unchecks the others of its group; the tests only read the selected one.
    checked[id] = on;
  }
  int is_logged_in() override { return logged_in; }
  void request_relayout() override { calls.push_back("relayout"); }
  void apply_layout() override { calls.push_back("layout"); }
  void apply_button_theme(int code) override { calls.push_back("button theme " + std::to_string(code)); }
  void apply_background(int theme, int pattern) override {
    calls.push_back("background " + std::to_string(theme) + " " + std::to_string(pattern));
  }
  void show_status_bar(int on) override { calls.push_back("status bar " + std::to_string(on)); }
  void show_status_display(int on) override { calls.push_back("status display " + std::to_string(on)); }
  void apply_group_display() override { calls.push_back("group display"); }
  void tell_player(const char *text) override { told.push_back(text); }
  void get_main_font(std::string &description, int &size) override {
    description = main_font;
    size = main_size;
  }
  void apply_main_font(const char *description, int size) override {
    calls.push_back(std::string("main font ") + description + " " + std::to_string(size));
    main_font = description;
    main_size = size;
  }
  void set_ansi_palette(int type) override { calls.push_back("palette " + std::to_string(type)); }
  void set_url_hotlinking(int on) override { calls.push_back("hotlinking " + std::to_string(on)); }
  void set_tooltips_enabled(int on) override { calls.push_back("tooltips " + std::to_string(on)); }
  void set_main_font_compact(int on) override { calls.push_back("compact " + std::to_string(on)); }
  int audio_is_enabled() override { return audio_running; }
  int audio_start() override {
    calls.push_back("audio start");
    if (audio_device) audio_running = 1;
    return audio_device;
  }
  void audio_stop() override {
    calls.push_back("audio stop");
    audio_running = 0;
  }
  int has_call(const std::string &call) const {
    for (const std::string &c : calls)
      if (c == call) return 1;
    return 0;
  }
  void clear() {
    calls.clear();
    ticks.clear();
  }

  int logged_in = 0;
  int audio_device = 1;
  int audio_running = 0;
  std::string main_font = "Monospace 8";
  int main_size = 8;
  std::vector<std::string> calls;
  std::vector<std::string> told;
  std::vector<int> ticks;
  std::map<int, int> checked;
};

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(config_directory.entered(), 1);
    system = vesk_client_get_system_config();
    system->load_system_config_file("quellmoor.cfg");
    system->curr_config[0] = '\0';
    system->system_audio_enable = 1;
    system->system_music_enable = 1;
    wendle_config_set_host(&host);
    WendleConfig::reset_for_tests();
  }
  void TearDown() override {
    WendleConfig::reset_for_tests();
    wendle_config_set_host(nullptr);
  }
  std::string character_file(const std::string &name) const {
    return std::string(vesk_client_get_config_directory()) + "/char_configs/" + name + ".cfg";
  }
  std::string system_file() const {
    return std::string(vesk_client_get_config_directory()) + "/quellmoor.cfg";
  }
  log_capture log;
  scratch_dir home;
  entered_config_directory config_directory{home.path()};
  recording_host host;
  vesk_client_system_config *system = nullptr;
};

TEST_F(Settings, NewCharacterStartsFromThePreviousOneWhichIsSavedFirst) {
  WendleConfig &owner = WendleConfig::instance();
  EXPECT_EQ(owner.get_or_load(""), owner.default_record());
  EXPECT_EQ(owner.get_or_load(nullptr), owner.default_record());

  wendle_config_switch_character("Aldric");
  EXPECT_STREQ(system->curr_config, "Aldric");
  WendleConfig::SetHintButtonEnable(0);
  popup_window_geometry placement;
  placement.set_name("inventory");
  placement.x = 300;
  WendleConfig::SetPopupWindowGeometry(placement);
  EXPECT_FALSE(file_exists(character_file("Aldric")));

  wendle_config_switch_character("Brenna");
  EXPECT_TRUE(file_exists(character_file("Aldric")));  // written before the switch
  EXPECT_EQ(WendleConfig::GetHintButtonEnable(), 0);
  popup_window_geometry out;
  EXPECT_EQ(WendleConfig::GetPopupWindowGeometry(&out, "inventory")->x, 300);
  EXPECT_STREQ(owner.active()->get_name(), "Brenna");

  // The character already loaded comes back without touching its file.
  character_config *brenna = owner.active();
  EXPECT_EQ(owner.get_or_load("Brenna"), brenna);
  EXPECT_FALSE(file_exists(character_file("Brenna")));

  // Aldric's file is read back with his settings.
  WendleConfig::SetHintButtonEnable(1);
  wendle_config_switch_character("Aldric");
  EXPECT_EQ(WendleConfig::GetHintButtonEnable(), 0);
  EXPECT_TRUE(file_exists(character_file("Brenna")));
}

// A character's file that is there but cannot be read (a named pipe, never waited on; a folder)
// is said with the file and why, on standard error and to the player; the character starts from
// the one before, as a new character does, and the file is never written over in this run: not
// by the autosave, nor when another character logs in.
TEST_F(Settings, ACharacterFileThatCannotBeReadIsToldAndNeverReplaced) {
  for (const unreadable_in_place &c : kUnreadableInPlace) {
    SCOPED_TRACE(c.kind);
    WendleConfig::reset_for_tests();
    host.told.clear();
    wendle_config_switch_character("Ana");
    WendleConfig::SetHintButtonEnable(0);
    const std::string bea = character_file("Bea");
    mkdir((config_directory.path() + "/char_configs").c_str(), 0700);
    ASSERT_EQ(0, c.make(bea.c_str()));
    std::string errors;
    {
      stderr_capture standard_error;
      EXPECT_TRUE(call_returns_unblocked(bea, [] { wendle_config_switch_character("Bea"); }));
      errors = standard_error.text();
    }
    const std::string told = "Unable to read settings file '" + bea +
                             "': not a regular file (left as it is: this run's changes to it are "
                             "not saved)";
    EXPECT_EQ(host.told, std::vector<std::string>{told});
    EXPECT_EQ(errors, told + "\n");
    EXPECT_STREQ(WendleConfig::instance().active()->get_name(), "Bea");
    EXPECT_EQ(WendleConfig::GetHintButtonEnable(), 0);
    // A save over the pipe would wait on it; it is let go once it waits.
    EXPECT_TRUE(call_returns_unblocked(bea, [] {
                EXPECT_EQ(wendle_config_save(), 1);
                wendle_config_switch_character("Cy");
              })) << "a save waited on the file";
    struct stat st;
    ASSERT_EQ(0, lstat(bea.c_str(), &st));
    EXPECT_FALSE(S_ISREG(st.st_mode));
    EXPECT_TRUE(file_exists(character_file("Ana")));
    EXPECT_EQ(count_files(config_directory.path() + "/char_configs"), 2);
    ASSERT_EQ(0, remove(bea.c_str()));
  }
}

// A save that fails on a full disk (the one the autosave and the quit make, and the system
// configuration's at a login) is said with the file and why: on standard error, and to the
// player through the host (the main display, while the window is up). The files on the disk
// stay as they were.
TEST_F(Settings, ASaveThatFailsIsToldWithItsFileAndWhy) {
  wendle_config_switch_character("Ana");
  ASSERT_EQ(wendle_config_save(), 1);
  const std::string character_before = read_file(character_file("Ana"));
  const std::string system_before = read_file(system_file());
  ASSERT_NE(system_before.find("<curr_config>Ana</curr_config>"), std::string::npos);
  WendleConfig::SetHintButtonEnable(0);
  std::string errors;
  {
    stderr_capture standard_error;
    failing_file_seam full_disk;
    EXPECT_EQ(wendle_config_save(), 0);
    system->set_session_name("Brenna");
    errors = standard_error.text();
  }
  const std::string character_told =
      "Unable to save settings file '" + character_file("Ana") + "': No space left on device";
  const std::string system_told =
      "Unable to save settings file '" + system_file() + "': No space left on device";
  EXPECT_EQ(host.told, (std::vector<std::string>{character_told, system_told}));
  EXPECT_EQ(errors, character_told + "\n" + system_told + "\n");
  EXPECT_EQ(read_file(character_file("Ana")), character_before);
  EXPECT_EQ(read_file(system_file()), system_before);
  EXPECT_EQ(count_files(config_directory.path() + "/char_configs"), 1);

  // Saved again once there is room: nothing more is told.
  host.told.clear();
  EXPECT_EQ(wendle_config_save(), 1);
  EXPECT_TRUE(host.told.empty());
  EXPECT_NE(read_file(character_file("Ana")), character_before);
  EXPECT_NE(read_file(system_file()).find("<curr_config>Brenna</curr_config>"), std::string::npos);
}

// The saves that fail at a login on a full disk (the file of the character before, the system
// configuration with the new last character) are tried again at each save point after (the
// autosave, the quit's), and each failure is told again: once there is room, they are written.
// Logged in again while its save still waits, a character comes back with this run's settings,
// not with those of its file on the disk.
TEST_F(Settings, ASaveThatFailedIsTriedAgainAtTheNextSavePoint) {
  wendle_config_switch_character("Ana");
  ASSERT_EQ(wendle_config_save(), 1);
  const std::string ana_before = read_file(character_file("Ana"));
  WendleConfig::SetHintButtonEnable(0);
  const std::string full = "': No space left on device";
  const std::string ana_told = "Unable to save settings file '" + character_file("Ana") + full;
  const std::string bea_told = "Unable to save settings file '" + character_file("Bea") + full;
  const std::string system_told = "Unable to save settings file '" + system_file() + full;
  {
    stderr_capture standard_error;
    failing_file_seam full_disk;
    wendle_config_switch_character("Bea");
    EXPECT_EQ(wendle_config_save(), 0);
  }
  EXPECT_EQ(host.told,
            (std::vector<std::string>{ana_told, system_told, ana_told, bea_told, system_told}));
  EXPECT_EQ(read_file(character_file("Ana")), ana_before);
  EXPECT_FALSE(file_exists(character_file("Bea")));

  host.told.clear();
  EXPECT_EQ(wendle_config_save(), 1);
  EXPECT_TRUE(host.told.empty()) << host.told.front();
  EXPECT_NE(read_file(character_file("Ana")).find("<hint_button_enable>0</hint_button_enable>"),
            std::string::npos);
  EXPECT_TRUE(file_exists(character_file("Bea")));
  EXPECT_NE(read_file(system_file()).find("<curr_config>Bea</curr_config>"), std::string::npos);

  wendle_config_switch_character("Ana");
  ASSERT_EQ(WendleConfig::GetHintButtonEnable(), 0);
  WendleConfig::SetDirectionButtonEnable(1);
  {
    stderr_capture standard_error;
    failing_file_seam full_disk;
    wendle_config_switch_character("Bea");
    wendle_config_switch_character("Ana");
  }
  EXPECT_EQ(WendleConfig::GetDirectionButtonEnable(), 1);
  host.told.clear();
  EXPECT_EQ(wendle_config_save(), 1);
  EXPECT_TRUE(host.told.empty()) << host.told.front();
  EXPECT_NE(read_file(character_file("Ana")).find(
                "<direction_button_enable>1</direction_button_enable>"),
            std::string::npos);
}

// A login is a save point: logging in the character already loaded tries again the saves that
// failed (its own file, and the system configuration), and writes them once there is room. With
// nothing waiting, it leaves the files alone.
TEST_F(Settings, ALoginTriesAFailedSaveAgain) {
  wendle_config_switch_character("Ana");
  // The system configuration is the process's one, and a file missing from this test's folder
  // leaves its install id as an earlier test set it (this test's own id, in a second run):
  // it starts from an id of this test's, so that the id given below is known to be new.
  system->set_uuid("before-the-failed-save");
  ASSERT_EQ(wendle_config_save(), 1);
  const std::string ana_before = read_file(character_file("Ana"));
  WendleConfig::SetHintButtonEnable(0);
  {
    stderr_capture standard_error;
    failing_file_seam full_disk;
    EXPECT_EQ(wendle_config_save(), 0);
    system->set_uuid("given-by-the-server");
  }
  ASSERT_EQ(read_file(character_file("Ana")), ana_before);
  ASSERT_EQ(read_file(system_file()).find("given-by-the-server"), std::string::npos);
  host.told.clear();
  wendle_config_switch_character("Ana");
  EXPECT_TRUE(host.told.empty()) << host.told.front();
  EXPECT_NE(read_file(character_file("Ana")).find("<hint_button_enable>0</hint_button_enable>"),
            std::string::npos)
      << "the login did not save the character whose save had failed";
  EXPECT_NE(read_file(system_file()).find("<uuid>given-by-the-server</uuid>"), std::string::npos)
      << "the login did not save the system configuration whose save had failed";

  // Nothing waits: the files stay as they are, though the record has changed since.
  WendleConfig::SetDirectionButtonEnable(1);
  const std::string ana_saved = read_file(character_file("Ana"));
  wendle_config_switch_character("Ana");
  EXPECT_EQ(read_file(character_file("Ana")), ana_saved);
}

// A character's file that could not be read at the login because its folder could not be used
// (a plain file in the folder's place, a folder that may not be searched) is left as it is only
// while the file may be there. Once the folder can be used and holds nothing by that name, the
// next save point (the autosave, or a login) saves the character as any other; a file of the
// player's found in the folder then stays as it was. As root, the folder's part runs as an
// ordinary user, whom its mode stops.
TEST_F(Settings, ACharacterLeftAsItIsIsSavedOnceItsFolderCanBeUsed) {
  const std::string players_file =
      "<single_config>\n  <name>Ana</name>\n  <sky_bar>0</sky_bar>\n</single_config>\n";
  const struct {
    const char *kind;
    const char *why;
    // 1: the folder usable again before a login, 0: before the autosave.
    int at_login;
    const char *behind;  // the player's file in the folder, or null
  } cases[] = {
      {"a plain file in the folder's place", "Not a directory", 0, nullptr},
      {"a folder that may not be searched", "Permission denied", 0, nullptr},
      {"a folder that may not be searched, mended before a login", "Permission denied", 1,
       nullptr},
      {"a folder that may not be searched, holding the player's file", "Permission denied", 0,
       players_file.c_str()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind);
    scratch_dir player_home;
    if (geteuid() == 0) {
      ASSERT_EQ(0, chown(player_home.path().c_str(), kOrdinaryUserId, kOrdinaryUserId));
    }
    const bool plain_file = c.why == std::string("Not a directory");
    // The login, the saves and the mend, as the player's own user; what went wrong, or "".
    auto session = [&] {
      std::string wrong;
      auto check = [&](bool ok, const std::string &what) {
        if (!ok) wrong += what + "; ";
      };
      vesk_client_forget_config_directory_for_tests();
      setenv("HOME", player_home.path().c_str(), 1);
      vesk_fixed_string reason;
      if (!vesk_client_cd_to_config_directory("Quellmoor", reason))
        return std::string("no config directory: ") + reason.data();
      system->load_system_config_file("quellmoor.cfg");
      WendleConfig::reset_for_tests();
      host.told.clear();
      const std::string folder = std::string(vesk_client_get_config_directory()) + "/char_configs";
      const std::string ana = folder + "/Ana.cfg";
      if (plain_file) {
        write_file(folder, "");
      } else {
        mkdir(folder.c_str(), 0700);
        if (c.behind) write_file(ana, c.behind);
        chmod(folder.c_str(), 0);
      }
      stderr_capture quiet;
      wendle_config_switch_character("Ana");
      WendleConfig::SetHintButtonEnable(0);
      const std::string told = "Unable to read settings file '" + ana + "': " + c.why +
                               " (left as it is: this run's changes to it are not saved)";
      check(host.told == std::vector<std::string>{told}, "the login did not tell '" + told + "'");
      check(wendle_config_save() == 1, "the autosave failed");
      if (plain_file)
        unlink(folder.c_str());
      else
        chmod(folder.c_str(), 0700);
      if (c.at_login)
        wendle_config_switch_character("Ana");
      else
        check(wendle_config_save() == 1, "the autosave failed once the folder was mended");
      const std::string now = read_file(ana);
      if (c.behind)
        check(now == c.behind, "the player's file changed: '" + now + "'");
      else
        check(now.find("<hint_button_enable>0</hint_button_enable>") != std::string::npos,
              "the character was not saved once the folder was mended: '" + now + "'");
      check(host.told.size() == 1,
            std::to_string(host.told.size()) + " things were told, not only the login's");
      return wrong;
    };
    std::string problems;
    ASSERT_EQ(1, run_as_ordinary_user(session, problems));
    EXPECT_EQ("", problems);
  }
}

// A settings file the player keeps in a folder of dotfiles, linked in place as GNU stow links
// it: a save replaces the file the link leads to, whole, in its own folder, and the link stays,
// for a character's file and for the system configuration. Another user's link is neither read
// nor replaced: it is told with its reason, and the file it leads to stays as it was. (As root,
// the test gives the link away; otherwise that part is left out.)
TEST_F(Settings, ALinkedSettingsFileKeepsItsLinkAndOnlyThePlayersLinkIsFollowed) {
  scratch_dir dotfiles;
  wendle_config_switch_character("Ana");
  ASSERT_EQ(wendle_config_save(), 1);
  for (const std::string &name : {std::string("char_configs/Ana.cfg"), std::string("quellmoor.cfg")}) {
    const std::string at = config_directory.path() + "/" + name;
    const std::string kept = dotfiles.file(name.substr(name.rfind('/') + 1));
    ASSERT_EQ(0, rename(at.c_str(), kept.c_str())) << name;
    ASSERT_EQ(0, symlink(kept.c_str(), at.c_str())) << name;
  }
  WendleConfig::reset_for_tests();
  system->load_system_config_file("quellmoor.cfg");
  wendle_config_switch_character("Ana");
  EXPECT_STREQ(WendleConfig::instance().active()->get_name(), "Ana");
  WendleConfig::SetHintButtonEnable(0);
  EXPECT_EQ(wendle_config_save(), 1);
  system->set_session_name("Bea");
  EXPECT_TRUE(host.told.empty()) << host.told.front();
  auto link_of = [](const std::string &path) {
    char text[4096];
    const ssize_t length = readlink(path.c_str(), text, sizeof text);
    return length < 0 ? std::string("(no link)") : std::string(text, size_t(length));
  };
  EXPECT_EQ(dotfiles.file("Ana.cfg"), link_of(character_file("Ana")));
  EXPECT_EQ(dotfiles.file("quellmoor.cfg"), link_of(system_file()));
  EXPECT_NE(read_file(dotfiles.file("Ana.cfg")).find("<hint_button_enable>0</hint_button_enable>"),
            std::string::npos);
  EXPECT_NE(read_file(dotfiles.file("quellmoor.cfg")).find("<curr_config>Bea</curr_config>"),
            std::string::npos);
  EXPECT_EQ(count_files(dotfiles.path()), 2);

  if (geteuid() != 0) return;
  ASSERT_EQ(0, lchown(character_file("Ana").c_str(), kOrdinaryUserId, kOrdinaryUserId));
  const std::string before = read_file(dotfiles.file("Ana.cfg"));
  WendleConfig::reset_for_tests();
  std::string errors;
  {
    stderr_capture standard_error;
    wendle_config_switch_character("Ana");
    WendleConfig::SetHintButtonEnable(1);
    EXPECT_EQ(wendle_config_save(), 1);
    errors = standard_error.text();
  }
  const std::string told = "Unable to read settings file '" + character_file("Ana") +
                           "': a link owned by another user (left as it is: this run's changes "
                           "to it are not saved)";
  EXPECT_EQ(host.told, std::vector<std::string>{told});
  EXPECT_EQ(errors, told + "\n");
  EXPECT_EQ(before, read_file(dotfiles.file("Ana.cfg")));
  EXPECT_EQ(dotfiles.file("Ana.cfg"), link_of(character_file("Ana")));
}

// A settings file with another hard link is saved whole all the same (written in place, a cut
// save would leave both names half-written), and the player is told that the other name keeps
// the earlier settings; once it has no other name, a save says nothing.
TEST_F(Settings, ASaveOverAHardLinkedFileSaysTheOtherNameKeepsTheEarlierSettings) {
  scratch_dir dotfiles;
  wendle_config_switch_character("Ana");
  ASSERT_EQ(wendle_config_save(), 1);
  ASSERT_EQ(0, link(character_file("Ana").c_str(), dotfiles.file("Ana.cfg").c_str()));
  const std::string before = read_file(character_file("Ana"));
  WendleConfig::SetHintButtonEnable(0);
  {
    stderr_capture standard_error;
    EXPECT_EQ(wendle_config_save(), 1);
  }
  EXPECT_EQ(host.told, std::vector<std::string>{"Settings file '" + character_file("Ana") +
                                                "' had other hard links: it was saved whole, and "
                                                "they keep the earlier settings (a symbolic link "
                                                "to it keeps up with the changes)"});
  EXPECT_EQ(before, read_file(dotfiles.file("Ana.cfg")));
  EXPECT_NE(before, read_file(character_file("Ana")));
  host.told.clear();
  WendleConfig::SetHintButtonEnable(1);
  EXPECT_EQ(wendle_config_save(), 1);
  EXPECT_TRUE(host.told.empty());
}

// A character's file that was read but is damaged (cut short, random bytes, NUL bytes, empty,
// the settings of another character, the system settings) is told with the file and what is wrong, and a copy of it
// is kept beside it before the next save writes the file anew; the settings read before the
// damage are kept. When no copy can be made, that is told and the file left as it is.
TEST_F(Settings, ADamagedCharacterFileIsToldAndACopyKeptBesideIt) {
  wendle_config_switch_character("Ana");
  WendleConfig::SetHintButtonEnable(0);
  ASSERT_EQ(wendle_config_save(), 1);
  const std::string whole = read_file(character_file("Ana"));
  const size_t cut_at = whole.find("<hint_button_enable>") + 30;
  struct damage_case {
    const char *kind;
    std::string content;
    std::string what;
    int hints;  // the hint buttons setting after the load: 0 when it was read from the file
  } cases[] = {
      {"cut short", whole.substr(0, cut_at), "it is cut short", 0},
      {"random bytes", std::string("\x8f\x13<\xfe\x01>\xc3(q\x7f\x02", 11), "it holds bytes that are not text", 1},
      {"zeros", whole.substr(0, 200) + std::string(300, '\0'), "it holds NUL bytes", 1},
      {"empty", "", "it is empty", 1},
      {"another character's", "<single_config>\n  <name>Bea</name>\n</single_config>\n",
       "it holds no settings of 'Ana'", 1},
      // Before, "it is cut short".
      {"the system settings",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<system_config_list>\n  <uuid>a</uuid>\n"
       "  <system_audio_enable>1</system_audio_enable>\n</system_config_list>\n\n",
       "it is not a character's settings file", 1},
  };
  const std::string copy = character_file("Ana") + ".damaged";
  for (const damage_case &c : cases) {
    SCOPED_TRACE(c.kind);
    WendleConfig::reset_for_tests();
    host.told.clear();
    remove(copy.c_str());
    write_file(character_file("Ana"), c.content);
    std::string errors;
    {
      stderr_capture standard_error;
      wendle_config_switch_character("Ana");
      errors = standard_error.text();
    }
    const std::string told = "Settings file '" + character_file("Ana") + "' is damaged (" + c.what +
                             "): a copy is kept as '" + copy +
                             "', and the settings that could not be read start afresh";
    EXPECT_EQ(host.told, std::vector<std::string>{told});
    EXPECT_EQ(errors, told + "\n");
    EXPECT_EQ(c.content, read_file(copy));
    EXPECT_EQ(c.hints, WendleConfig::GetHintButtonEnable());
    EXPECT_EQ(wendle_config_save(), 1);
    EXPECT_NE(read_file(character_file("Ana")).find("<name>Ana</name>"), std::string::npos);
    EXPECT_EQ(c.content, read_file(copy));
  }
  // A second damaged load keeps the first copy and makes the next.
  write_file(character_file("Ana"), "");
  WendleConfig::reset_for_tests();
  {
    stderr_capture standard_error;
    wendle_config_switch_character("Ana");
  }
  EXPECT_EQ("", read_file(copy + ".2"));
  // No room for the copy: the damaged file stays as it is.
  WendleConfig::reset_for_tests();
  host.told.clear();
  write_file(character_file("Ana"), "garbage");
  {
    stderr_capture standard_error;
    vesk_whole_file::fail_writes_with(ENOSPC, "Ana.cfg.damaged.3");
    wendle_config_switch_character("Ana");
    vesk_whole_file::fail_writes_with(0);
    EXPECT_EQ(wendle_config_save(), 1);
  }
  EXPECT_EQ(host.told, std::vector<std::string>{
                           "Settings file '" + character_file("Ana") +
                           "' is damaged (it holds no settings of 'Ana'), and no copy of it can be "
                           "kept (No space left on device) (left as it is: this run's changes to it "
                           "are not saved)"});
  EXPECT_EQ("garbage", read_file(character_file("Ana")));
  EXPECT_FALSE(file_exists(copy + ".3"));
}

// A font's family may be named in any script (Chinese fonts name themselves so): the description
// stored from the font dialog (UTF-8) is saved as its bytes and reads back as the same text.
TEST_F(Settings, AFontNamedOutsideAsciiIsKeptAsItsBytes) {
  const std::string description =
      "\xe6\x96\x87\xe6\xb3\x89\xe9\xa9\xbf\xe5\xbe\xae\xe7\xb1\xb3\xe9\xbb\x91 Bold 12";
  wendle_config_switch_character("Ana");
  WendleConfig::instance().active()->set_main_font(description.c_str(), 12);
  WendleConfig::instance().active()->set_button_font(description.c_str(), 9);
  ASSERT_EQ(wendle_config_save(), 1);
  character_config read_back("", 8, "", 8);
  ASSERT_EQ(1, FIXME::FIXME_temporary_load_function("Ana", &read_back));
  EXPECT_EQ(description, read_back.font);
  EXPECT_EQ(description, read_back.button_font);
}

TEST_F(Settings, ActivatingAppliesTheWholeRecordIncludingPaletteLinksAndTooltips) {
  wendle_config_switch_character("Aldric");
  WendleConfig::SetFontColorsSetting(1);
  WendleConfig::SetUrlHotlinking(0);
  WendleConfig::SetButtonTooltips(0);
  WendleConfig::SetCurrentTheme(60);
  ASSERT_EQ(wendle_config_save(), 1);
  WendleConfig::reset_for_tests();

  host.clear();
  WendleConfig::instance().setup_default_config("Aldric");
  for (const char *call : {"palette 3", "hotlinking 0", "tooltips 0", "main font Monospace 8 8"})
    EXPECT_TRUE(host.has_call(call)) << call;

  host.clear();
  wendle_config_switch_character("Brenna");  // copies Aldric
  for (const char *call : {"palette 3", "hotlinking 0", "tooltips 0", "button theme 60",
                           "background 2 3", "layout", "relayout"})
    EXPECT_TRUE(host.has_call(call)) << call;
  EXPECT_EQ(host.checked[51], 1);  // green buttons
  EXPECT_EQ(host.checked[MENU_FONT_COLORS_BRIGHT], 1);
}

TEST_F(Settings, MenuItemsTickWithTheirSettings) {
  WendleConfig::SetStatusBar(0);
  EXPECT_EQ(host.checked[MENU_STATUS_BAR], 0);
  host.clear();
  WendleConfig::SetStatusBar(0);  // unchanged: nothing at all
  EXPECT_TRUE(host.ticks.empty());
  EXPECT_TRUE(host.calls.empty());
  WendleConfig::SetLocalEcho(1);  // unchanged, still ticks
  EXPECT_EQ(host.ticks, std::vector<int>{MENU_LOCAL_ECHO});

  WendleConfig::SetCurrentLayout(0);
  EXPECT_EQ(host.checked[MENU_LAYOUT_EMBEDDED], 1);
  WendleConfig::SetGroupStatusDisplay(0);
  EXPECT_EQ(host.checked[MENU_GROUP_OFF], 1);
  EXPECT_TRUE(host.has_call("group display"));
  WendleConfig::SetThemeBgSetting(5);
  EXPECT_EQ(host.checked[MENU_STYLE_MAZE3], 1);

  host.clear();
  WendleConfig::SetCurrentTheme(37);
  EXPECT_EQ(WendleConfig::GetCurrentTheme(), 37);
  EXPECT_TRUE(host.ticks.empty());
  WendleConfig::instance().sync_theme_menus();
  EXPECT_EQ(host.checked[MENU_BUTTON_RED], 1);

  host.logged_in = 1;
  host.clear();
  WendleConfig::SetExpDisplay(0);
  WendleConfig::SetHpbarEnable(0);
  EXPECT_TRUE(host.has_call("status display 1"));  // the enemy bar is still on
  WendleConfig::SetEnemyHpbarEnable(0);
  EXPECT_TRUE(host.has_call("status display 0"));

  host.clear();
  WendleConfig::instance().sync_menus();
  for (int id : {MENU_EXP_BAR, MENU_HP_BAR, MENU_ENEMY_HP_BAR, MENU_STATUS_BAR})
    EXPECT_EQ(host.checked[id], 0) << id;
  for (int id : {MENU_HINT_BUTTONS, MENU_ENABLE_SOUNDS, MENU_AUTOMAP, MENU_FONT_COLORS_DEFAULT})
    EXPECT_EQ(host.checked[id], 1) << id;
}

// The group display's two settings draw it again when they change (it shows, hides or changes
// its bars at once); Bar Invert ticks its item on every call, as the other switches do.
TEST_F(Settings, GroupDisplaySettingsDrawTheGroupDisplayAgainWhenTheyChange) {
  struct {
    void (*set)(int);
    int value;
    int drawn;
    int tick;
  } cases[] = {
      {WendleConfig::SetGroupStatusInvertedBars, 0, 1, MENU_GROUP_BAR_INVERT},
      {WendleConfig::SetGroupStatusInvertedBars, 0, 0, MENU_GROUP_BAR_INVERT},
      {WendleConfig::SetGroupStatusInvertedBars, 1, 1, MENU_GROUP_BAR_INVERT},
      {WendleConfig::SetGroupStatusDisplay, 2, 1, MENU_GROUP_HORIZONTAL},
      {WendleConfig::SetGroupStatusDisplay, 2, 0, 0},
      {WendleConfig::SetGroupStatusDisplay, 0, 1, MENU_GROUP_OFF},
      {WendleConfig::SetGroupStatusDisplay, 1, 1, MENU_GROUP_VERTICAL},
  };
  int row = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(row++);
    host.clear();
    c.set(c.value);
    EXPECT_EQ(host.has_call("group display"), c.drawn);
    EXPECT_EQ(host.ticks, c.tick ? std::vector<int>{c.tick} : std::vector<int>{});
  }
}

TEST_F(Settings, SizesStayInsideTheLoaderBounds) {
  WendleConfig::SetInputHeight(5000);
  EXPECT_EQ(WendleConfig::GetInputHeight(), 800);
  WendleConfig::SetInputHeight(12);
  EXPECT_EQ(WendleConfig::GetInputHeight(), 24);
  WendleConfig::SetChannelWindowHeight(95);
  EXPECT_EQ(WendleConfig::GetChannelWindowHeight(), 80);
  WendleConfig::SetAutomapSize(0);
  EXPECT_EQ(WendleConfig::GetAutomapSize(), 1);
  character_config *active = WendleConfig::instance().active();
  active->set_main_font("Monospace 200", 200);
  EXPECT_EQ(WendleConfig::GetFontSize(), 150);
  active->set_button_font("Sans 1", 1);
  EXPECT_EQ(WendleConfig::GetButtonFontLsize(), 2);
}

TEST_F(Settings, SoundSwitchesFollowTheAudioOutput) {
  // No usable device: the switch stays off, unticked, and nothing is saved.
  system->system_audio_enable = 0;
  host.audio_device = 0;
  std::string before = read_file(system_file());
  WendleConfig::SetSystemAudio(1);
  EXPECT_EQ(WendleConfig::GetSystemAudio(), 0);
  EXPECT_EQ(host.checked[MENU_ENABLE_SOUNDS], 0);
  EXPECT_EQ(read_file(system_file()), before);
  // The player is told why, once for each switch that stays off.
  system->system_music_enable = 0;
  WendleConfig::SetSystemMusic(1);
  EXPECT_EQ(host.told,
            (std::vector<std::string>{"No sound device was found, so sounds stay off.",
                                      "No sound device was found, so music stays off."}));
  system->system_music_enable = 1;

  // Effects off while music plays keeps the output; the second switch stops it.
  host.audio_device = 1;
  WendleConfig::SetSystemAudio(1);
  EXPECT_EQ(host.audio_running, 1);
  host.clear();
  WendleConfig::SetSystemAudio(0);
  EXPECT_FALSE(host.has_call("audio stop"));
  WendleConfig::SetSystemMusic(0);
  EXPECT_TRUE(host.has_call("audio stop"));
  EXPECT_EQ(host.checked[MENU_ENABLE_MUSIC], 0);
  EXPECT_NE(read_file(system_file()).find("<system_music_enable>0</system_music_enable>"),
            std::string::npos);
}

TEST_F(Settings, SoundMenuItemsSwitchAStoredTwoOff) {
  system->system_audio_enable = 2;
  system->system_music_enable = 2;
  host.audio_running = 1;
  menu_toggle_setting(WendleConfig::GetSystemAudio, WendleConfig::SetSystemAudio);
  menu_toggle_setting(WendleConfig::GetSystemMusic, WendleConfig::SetSystemMusic);
  EXPECT_EQ(WendleConfig::GetSystemAudio(), 0);
  EXPECT_EQ(WendleConfig::GetSystemMusic(), 0);
  EXPECT_EQ(host.checked[MENU_ENABLE_SOUNDS], 0);
  EXPECT_EQ(host.checked[MENU_ENABLE_MUSIC], 0);
  EXPECT_TRUE(host.has_call("audio stop"));
  std::string saved = read_file(system_file());
  EXPECT_NE(saved.find("<system_audio_enable>0</system_audio_enable>"), std::string::npos) << saved;
  menu_toggle_setting(WendleConfig::GetSystemAudio, WendleConfig::SetSystemAudio);
  EXPECT_EQ(WendleConfig::GetSystemAudio(), 1);
}

// The defaults show at once, the look included: themes, pattern, font colours, the compact font
// and the tooltips go back to theirs as their menu items do.
TEST_F(Settings, DefaultPreferencesResetTheRecordButNotTheSoundSwitches) {
  WendleConfig::SetCmdPushthrough(1);
  WendleConfig::SetDirectionButtonEnable(1);
  WendleConfig::SetCurrentTheme(60);
  WendleConfig::SetCurrentBackgroundTheme(70);
  WendleConfig::SetThemeBgSetting(1);
  WendleConfig::SetFontColorsSetting(2);
  WendleConfig::SetCompactMode(1);
  WendleConfig::SetButtonTooltips(0);
  system->system_music_enable = 0;
  host.clear();
  WendleConfig::instance().reset_to_defaults();
  for (const char *call :
       {"button theme 1", "background 2 3", "palette 0", "compact 0", "tooltips 1"})
    EXPECT_TRUE(host.has_call(call)) << call;
  EXPECT_EQ(host.checked[53], 1);  // blue buttons
  EXPECT_EQ(WendleConfig::GetCmdPushthrough(), 0);
  EXPECT_EQ(WendleConfig::GetDirectionButtonEnable(), 0);
  EXPECT_EQ(host.checked[MENU_SELECT_LAST_COMMAND], 0);
  EXPECT_EQ(host.checked[MENU_DIRECTION_BUTTONS], 0);
  EXPECT_EQ(WendleConfig::GetSystemMusic(), 0);
  EXPECT_TRUE(host.has_call("relayout"));
}

TEST_F(Settings, PopupPlacementsGoByName) {
  popup_window_geometry out;
  WendleConfig::GetPopupWindowGeometry(&out, "unknown");
  EXPECT_STREQ(out.name, "unknown");
  EXPECT_EQ(out.x, 48);
  EXPECT_EQ(out.y, 48);
  EXPECT_EQ(out.columns + out.rows + out.width + out.height, 0);

  popup_window_geometry placement;
  placement.set_name("map");
  placement.columns = 40;
  WendleConfig::SetPopupWindowGeometry(placement);
  placement.columns = 41;
  WendleConfig::SetPopupWindowGeometry(placement);
  EXPECT_EQ(WendleConfig::instance().active()->popups().size(), 1u);
  EXPECT_EQ(WendleConfig::GetPopupWindowGeometry(&out, "map")->columns, 41);
}

}  // namespace
