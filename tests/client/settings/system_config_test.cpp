/*
 * Checks how the client's system settings object loads, changes and saves quellmoor.cfg, using
 * real files in a scratch configuration directory. A load records the file name even when it
 * fails, and later saves go to that name, so the tests that save call the load first. The setters
 * save by themselves when a value changes, which lets the tests judge them by the file's bytes.
 * Since the settings object outlives a single test, the fixture resets its values and empties the
 * captured log, and several tests call that reset again midway to stand for a new start over the
 * same files.
 */
#include "client/settings/system_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "client/settings/config_directory.h"
#include "foundation/file_creation_mask.h"
#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "tests/client/client_test_dirs.h"
#include "tests/client/failing_file_seam.h"
#include "tests/support/environment_holder.h"
#include "tests/support/notify_capture.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/unblocked_call.h"

namespace {

// Both the version and the encoding are needed here: the load refuses a file whose first line
// lacks either, and a save writes exactly this line.
constexpr const char *kHeader = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// A fresh configuration directory for each test, and the one system configuration object put
// back to its initial values.
class SystemConfig : public ::testing::Test {
 protected:
  // Also called from inside tests. It resets the values in memory and the captured log but removes
  // no file, so whatever a test wrote before the call is still there to be loaded. It does not
  // touch the recorded file name or the state behind is_file_kept().
  void SetUp() override {
    ASSERT_EQ(config_directory.entered(), 1);
    dir = config_directory.path();
    config = vesk_client_get_system_config();
    config->curr_config[0] = '\0';
    config->uuid[0] = '\0';
    config->uuid_create_time = 0;
    config->system_audio_enable = 1;
    config->system_music_enable = 1;
    notify_capture_clear();
  }
  std::string cfg() const { return dir + "/quellmoor.cfg"; }
  // Returns 1 if one captured message matches the text in full along with its level and module.
  // Messages pile up until the capture is cleared, so a match may come from any earlier step since
  // then.
  int logged(const std::string &text, int level) {
    for (const captured_notify &c : notify_captured())
      if (c.text == text && c.level == level && c.module_id == NOTIFY_MODULE_VESK_CLIENT_CONFIGDIR)
        return 1;
    return 0;
  }
  // The path goes to the shell in single quotes, so it must hold no single quote itself. A missing
  // xmllint also gives a nonzero status and so counts as a rejection.
  int xmllint_accepts(const std::string &path) {
    std::string command = "xmllint --noout '" + path + "' 2>/dev/null";
    return system(command.c_str()) == 0;
  }
  scratch_dir home;
  // Built from home.path(), so home has to stay declared above it: members are initialised in the
  // order of their declaration.
  entered_config_directory config_directory{home.path()};
  std::string dir;
  // Borrowed from vesk_client_get_system_config() in SetUp; the fixture does not free it.
  vesk_client_system_config *config = nullptr;
};

TEST_F(SystemConfig, SavedFileHasTheExactLayout) {
  // Holds the three characters that must be escaped in the file: the text abc<&> is expected back
  // as abc&lt;&amp;&gt;.
  strcpy(config->uuid, "abc<&>");
  config->uuid_create_time = 1700000000;
  config->system_music_enable = 0;
  // No file exists yet, so the load returns 0 and leaves the values set above alone; the save then
  // writes those.
  ASSERT_EQ(config->load_system_config_file("quellmoor.cfg"), 0);  // sets the name
  config->save_system_config_file();
  EXPECT_EQ(read_file(cfg()), std::string(kHeader) +
                                  "<system_config_list>\n"
                                  "  <uuid>abc&lt;&amp;&gt;</uuid>\n"
                                  "  <uuid_create_time>1700000000</uuid_create_time>\n"
                                  "  <system_audio_enable>1</system_audio_enable>\n"
                                  "  <system_music_enable>0</system_music_enable>\n"
                                  "</system_config_list>\n"
                                  "\n");
  EXPECT_TRUE(xmllint_accepts(cfg()));
  EXPECT_TRUE(logged("vesk_client_system_config::save_system_config_file() - writing config file '" +
                         cfg() + "'",
                     NOTIFY_INFO));

  // The two empty strings are treated differently: an empty uuid is still written as an empty
  // element, while curr_config has no element in the first save and gets one only now that it is
  // set.
  strcpy(config->curr_config, "Aldric");
  config->uuid[0] = '\0';
  config->save_system_config_file();
  EXPECT_EQ(read_file(cfg()), std::string(kHeader) +
                                  "<system_config_list>\n"
                                  "  <uuid></uuid>\n"
                                  "  <uuid_create_time>1700000000</uuid_create_time>\n"
                                  "  <curr_config>Aldric</curr_config>\n"
                                  "  <system_audio_enable>1</system_audio_enable>\n"
                                  "  <system_music_enable>0</system_music_enable>\n"
                                  "</system_config_list>\n"
                                  "\n");
  EXPECT_TRUE(xmllint_accepts(cfg()));
}

TEST_F(SystemConfig, RoundTripKeepsEveryValue) {
  config->load_system_config_file("quellmoor.cfg");
  strcpy(config->uuid, "u-123");
  strcpy(config->curr_config, "Mira & Co");
  config->uuid_create_time = 42;
  config->system_audio_enable = 0;
  // A value other than 0 or 1, to show that the number itself is stored and not just on or off.
  config->system_music_enable = 7;
  config->save_system_config_file();
  // Puts the defaults back in memory and leaves the file, so the values checked below can come
  // only from the file. Both audio and music go back to 1 here, and the load must turn them into 0
  // and 7.
  SetUp();
  ASSERT_EQ(config->load_system_config_file("quellmoor.cfg"), 1);
  EXPECT_STREQ(config->uuid, "u-123");
  EXPECT_STREQ(config->curr_config, "Mira & Co");
  EXPECT_EQ(config->uuid_create_time, 42);
  EXPECT_EQ(config->system_audio_enable, 0);
  EXPECT_EQ(config->system_music_enable, 7);
  EXPECT_TRUE(logged("vesk_client_system_config::load_system_config_file() - got config file '" +
                         cfg() + "'",
                     NOTIFY_INFO));
  EXPECT_TRUE(logged("vesk_client_system_config::load_xml_system_config() - loaded uuid 'u-123'",
                     NOTIFY_INFO));
}

TEST_F(SystemConfig, MissingFileKeepsDefaultsAndTheName) {
  EXPECT_EQ(config->load_system_config_file("quellmoor.cfg"), 0);
  // The name is kept although the load failed, because a later save needs it to create the file.
  EXPECT_STREQ(config->get_file_name(), "quellmoor.cfg");
  EXPECT_TRUE(logged("Warning in vesk_client_system_config::load_system_config_file() - unable to "
                     "open config file '" +
                         cfg() + "'",
                     NOTIFY_FWARN));
  EXPECT_EQ(config->system_audio_enable, 1);
  EXPECT_EQ(config->system_music_enable, 1);
  EXPECT_FALSE(file_exists(cfg()));  // loading never writes
}

TEST_F(SystemConfig, NoNameIsRefused) {
  EXPECT_EQ(config->load_system_config_file(""), 0);
  EXPECT_EQ(config->load_system_config_file(nullptr), 0);
  EXPECT_TRUE(logged("Error in vesk_client_system_config::load_system_config_file(), no config "
                     "filename specified.",
                     NOTIFY_SANITY));
}

TEST_F(SystemConfig, BadHeadersAreRefusedWhole) {
  // In order: no declaration at all, a declaration without the encoding, one without the version,
  // an empty file, and bytes that are not XML. The uuid x in the first two must not reach the
  // settings, since nothing after a refused header is used.
  const char *bodies[] = {
      "<system_config_list>\n  <uuid>x</uuid>\n</system_config_list>\n",
      "<?xml version=\"1.0\"?>\n<system_config_list>\n  <uuid>x</uuid>\n</system_config_list>\n",
      "<?xml encoding=\"ISO-8859-1\"?>\n<system_config_list>\n</system_config_list>\n",
      "",
      "\x01\x02garbage\n",
  };
  for (const char *body : bodies) {
    // Clears the log and uuid left by the previous body, so that each body has to produce its own
    // error message.
    SetUp();
    write_file(cfg(), body);
    EXPECT_EQ(config->load_system_config_file("quellmoor.cfg"), 0) << body;
    EXPECT_STREQ(config->uuid, "") << body;
    EXPECT_TRUE(logged("Error in vesk_client_system_config::load_system_config_file() - bad XML "
                       "header for config file '" +
                           cfg() + "'",
                       NOTIFY_FERR))
        << body;
  }
}

// A file that is read but damaged is told on standard error with the file and what is wrong, and
// a copy of it is kept beside it: the next save writes the file anew, and whatever the damaged
// file held (the install id, say) is still in the copy.
TEST_F(SystemConfig, ADamagedFileIsToldAndACopyKeptBesideIt) {
  // The text in what is the reason expected in brackets in the player's message. The value in
  // loaded is what the load returns: 0 when the declaration is missing or the file is empty, 1
  // when the declaration was good and the damage comes after it.
  struct damage_case {
    std::string content;
    std::string what;
    int loaded;
  } cases[] = {
      {"garbage\n<system_config_list>\n", "it has no XML declaration", 0},
      {"", "it is empty", 0},
      {std::string(kHeader) + "<system_config_list>\n  <uuid>DFLTkept", "it is cut short", 1},
      {std::string(kHeader) + "<system_config_list>\n  <uuid>x</uuid>\n" + std::string(40, '\0'),
       "it holds NUL bytes", 1},
  };
  for (const damage_case &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // The copy from the previous case would otherwise still be there, and the check below could
    // read the wrong one. On the first round there is nothing to remove, and the failure is
    // ignored.
    remove((cfg() + ".damaged").c_str());
    write_file(cfg(), c.content);
    std::string errors;
    {
      stderr_capture standard_error;
      EXPECT_EQ(c.loaded, config->load_system_config_file("quellmoor.cfg"));
      errors = standard_error.text();
    }
    EXPECT_EQ("Settings file '" + cfg() + "' is damaged (" + c.what + "): a copy is kept as '" +
                  cfg() + ".damaged', and the settings that could not be read start afresh\n",
              errors);
    EXPECT_EQ(c.content, read_file(cfg() + ".damaged"));
    // A damaged file is not held back from saving, unlike one that could not be read at all. The
    // copy beside it is what makes overwriting it acceptable.
    EXPECT_EQ(0, config->is_file_kept());
    // Changing the name triggers a save over the damaged file; the checks after it show that the
    // new file has the name and that the copy kept its bytes.
    config->set_session_name("Ana");
    EXPECT_NE(read_file(cfg()).find("<curr_config>Ana</curr_config>"), std::string::npos);
    EXPECT_EQ(c.content, read_file(cfg() + ".damaged"));
  }
}

// The copy of a damaged file is as private as the settings the client writes (under the mask it
// runs with), whatever the umask at its making: in a settings folder that others may enter and
// read (a checkout of dotfiles, mode 0755), nobody else may change the copy the player is
// invited to restore from.
TEST_F(SystemConfig, TheCopyOfADamagedFileIsAsPrivateAsTheSettings) {
  ASSERT_EQ(0, chmod(dir.c_str(), 0755));
  // With a mask of 0 nothing is taken away from the mode a file is created with, so the copy comes
  // out private only if the load sees to it itself. The old mask is remembered because it applies
  // to the whole process.
  const mode_t mask = umask(0);
  write_file(cfg(), "garbage\n");
  {
    stderr_capture quiet;
    EXPECT_EQ(0, config->load_system_config_file("quellmoor.cfg"));
  }
  // Saved as the client saves it, under the mask its start sets.
  umask(VESK_FILE_CREATION_MASK);
  // This save gives the mode to compare with: 0640, which lets the owner write, the group read and
  // others do nothing. The copy, made earlier under mask 0, must have the same.
  config->save_system_config_file();
  umask(mask);
  EXPECT_EQ(0640, file_mode(cfg()));
  EXPECT_EQ(file_mode(cfg()), file_mode(cfg() + ".damaged"));
  EXPECT_EQ("garbage\n", read_file(cfg() + ".damaged"));
}

TEST_F(SystemConfig, FileWithoutUuidGetsDefaultIdButIsNotRewritten) {
  std::string body = std::string(kHeader) +
                     "<system_config_list>\n  <system_audio_enable>0</system_audio_enable>\n"
                     "</system_config_list>\n";
  write_file(cfg(), body);
  ASSERT_EQ(config->load_system_config_file("quellmoor.cfg"), 1);
  EXPECT_TRUE(logged("Error in vesk_client_system_config::load_system_config_file() - file '" +
                         cfg() + "' had empty uuid?",
                     NOTIFY_FERR));
  // DFLT and 20 characters make an id of 24. It exists only in memory after the load: the file is
  // still compared equal to its old text below, and the id reaches it with a later save.
  EXPECT_TRUE(std::regex_match(config->uuid, std::regex("DFLT[0-9a-z]{20}")));
  EXPECT_EQ(config->system_audio_enable, 0);
  EXPECT_EQ(read_file(cfg()), body);
}

TEST_F(SystemConfig, ElementNamesIgnoreCaseAndUnknownOnesAreSkipped) {
  // The unknown colour element is passed over together with its child, and Curr_Config after it is
  // still read. The second list, after an unknown top-level element, adds to the first: it sets
  // the music flag and leaves the uuid abc in place.
  write_file(cfg(), std::string(kHeader) +
                        "<SYSTEM_CONFIG_LIST>\n"
                        "  <UUID>abc</UUID>\n"
                        "  <colour><nested>1</nested></colour>\n"
                        "  <Curr_Config>Bo</Curr_Config>\n"
                        "</SYSTEM_CONFIG_LIST>\n"
                        "<other><x>1</x></other>\n"
                        "<system_config_list>\n"
                        "  <system_music_enable>0</system_music_enable>\n"
                        "</system_config_list>\n");
  ASSERT_EQ(config->load_system_config_file("quellmoor.cfg"), 1);
  EXPECT_STREQ(config->uuid, "abc");
  EXPECT_STREQ(config->curr_config, "Bo");
  EXPECT_EQ(config->system_music_enable, 0);
  EXPECT_TRUE(logged("Warning in vesk_client_system_config::load_xml_system_config() - got "
                     "unknown xml tag 'colour'",
                     NOTIFY_FWARN));
  EXPECT_TRUE(logged("Warning in vesk_client_system_config::load_system_config_file() - got "
                     "unknown xml tag 'other' in file '" +
                         cfg() + "'",
                     NOTIFY_FWARN));
}

// Too long a value is shortened and the load still succeeds: 400 characters become 255 and 50
// become 33, which with the closing zero byte take 256 and 34 bytes.
TEST_F(SystemConfig, OverlongValuesAreCut) {
  std::string name(400, 'n');
  std::string id(50, 'u');
  write_file(cfg(), std::string(kHeader) + "<system_config_list>\n  <uuid>" + id +
                        "</uuid>\n  <curr_config>" + name +
                        "</curr_config>\n</system_config_list>\n");
  ASSERT_EQ(config->load_system_config_file("quellmoor.cfg"), 1);
  EXPECT_EQ(strlen(config->curr_config), 255u);
  EXPECT_EQ(strlen(config->uuid), 33u);
}

TEST_F(SystemConfig, DefaultIdHasItsFormAndKeepsCreateTime) {
  // Making a default id must not touch this time; only an id passed to set_uuid() stamps it.
  config->uuid_create_time = 99;
  EXPECT_TRUE(std::regex_match(config->get_uuid(), std::regex("DFLT[0-9a-z]{20}")));
  std::string first = config->uuid;
  // The pattern above would let h, j and s through, but the id must not contain them, so they are
  // checked separately.
  EXPECT_EQ(first.find_first_of("hjs"), std::string::npos);
  EXPECT_EQ(std::string(config->get_uuid()), first);  // created once
  EXPECT_EQ(config->get_uuid_create_time(), 99);
  EXPECT_TRUE(logged("vesk_client_system_config::create_default_uuid() - created default uuid '" +
                         first + "'",
                     NOTIFY_INFO));
}

TEST_F(SystemConfig, SetUuidStoresTimeAndSaves) {
  config->load_system_config_file("quellmoor.cfg");
  config->uuid_create_time = 5;
  // An empty id is logged as an error but still has an effect: a default id is made and saved,
  // with the creation time left at 5.
  config->set_uuid("");
  EXPECT_TRUE(logged("Error in vesk_client_system_config::set_uuid(), null/empty string.",
                     NOTIFY_SANITY));
  EXPECT_EQ(config->uuid_create_time, 5);
  EXPECT_NE(read_file(cfg()).find("<uuid>DFLT"), std::string::npos);
  EXPECT_NE(read_file(cfg()).find("<uuid_create_time>5<"), std::string::npos);

  // Taken before the call, so the comparison holds even if the clock moves on to the next second
  // in between.
  long before = static_cast<long>(time(nullptr));
  config->set_uuid("server-given");
  EXPECT_STREQ(config->uuid, "server-given");
  EXPECT_GE(config->uuid_create_time, before);
  EXPECT_NE(read_file(cfg()).find("<uuid>server-given</uuid>"), std::string::npos);
  EXPECT_TRUE(logged("vesk_client_system_config::set_uuid() - final uuid 'server-given'",
                     NOTIFY_INFO));
}

TEST_F(SystemConfig, UnchangedValuesWriteNothing) {
  config->load_system_config_file("quellmoor.cfg");
  config->set_session_name("Aldric");
  ASSERT_TRUE(file_exists(cfg()));
  // With the file gone, any save would bring it back, so its absence after the next three calls
  // proves that setting an equal value writes nothing. Audio and music are already 1 from SetUp.
  unlink(cfg().c_str());
  config->set_session_name("Aldric");
  config->set_system_audio_enable(1);
  config->set_system_music_enable(1);
  EXPECT_FALSE(file_exists(cfg()));
  // One real change writes the whole set of values, so the session name is in the new file too.
  config->set_system_music_enable(0);
  EXPECT_NE(read_file(cfg()).find("<curr_config>Aldric</curr_config>"), std::string::npos);
  EXPECT_NE(read_file(cfg()).find("<system_music_enable>0<"), std::string::npos);
}

TEST_F(SystemConfig, EmptySessionNameClearsAndSaves) {
  config->load_system_config_file("quellmoor.cfg");
  config->set_session_name("Aldric");
  // Logged as an error, yet the stored name is cleared and the file saved, after which it has no
  // curr_config element.
  config->set_session_name("");
  EXPECT_STREQ(config->curr_config, "");
  EXPECT_EQ(read_file(cfg()).find("curr_config"), std::string::npos);
  EXPECT_TRUE(logged("Error in vesk_client_system_config::set_session_name(), null/empty string.",
                     NOTIFY_SANITY));
  // The empty name has already logged the same text, so the log is emptied to make sure the next
  // match comes from the null name.
  notify_capture_clear();
  config->set_session_name(nullptr);
  EXPECT_TRUE(logged("Error in vesk_client_system_config::set_session_name(), null/empty string.",
                     NOTIFY_SANITY));
}

// Something that is there but is no file the client can read is said to the player with the
// file and why, and is never replaced in this run, though the settings change and save: a named
// pipe (never waited on) or a folder in the file's place.
TEST_F(SystemConfig, AFileThatCannotBeReadIsToldAndNeverReplaced) {
  for (const unreadable_in_place &c : kUnreadableInPlace) {
    SCOPED_TRACE(c.kind);
    SetUp();
    ASSERT_EQ(0, c.make(cfg().c_str()));
    stderr_capture said;
    // A value the load is not expected to return, so a call that never finished cannot pass for a
    // refused load.
    int loaded = -1;
    EXPECT_TRUE(call_returns_unblocked(cfg(), [&] { loaded = config->load_system_config_file("quellmoor.cfg"); }));
    EXPECT_EQ(0, loaded);
    EXPECT_EQ(said.text(), "Unable to read settings file '" + cfg() +
                               "': not a regular file (left as it is: this run's changes to it are "
                               "not saved)\n");
    // A save over the pipe would wait on it; it is let go once it waits.
    EXPECT_TRUE(call_returns_unblocked(cfg(), [&] {
                // Both calls change a value and so would normally save. Each has to leave the pipe
                // or folder alone.
                config->set_session_name("Ana");
                config->set_uuid("from-the-server");
              })) << "a save waited on the file";
    struct stat st;
    // Looks at the entry without opening it, so a pipe in its place cannot make the test wait.
    ASSERT_EQ(0, lstat(cfg().c_str(), &st));
    EXPECT_FALSE(S_ISREG(st.st_mode));
    EXPECT_TRUE(logged("Warning in vesk_client_system_config::save_system_config_file() - not saving "
                       "config file '" + cfg() + "', which could not be read at start",
                       NOTIFY_FWARN));
    // The pipe or folder is the one entry left, so no copy or half-written file was put beside it.
    EXPECT_EQ(count_files(dir), 1);
    ASSERT_EQ(0, remove(cfg().c_str()));
    // Nothing there now: the next load leaves no file kept for the tests after this one.
    EXPECT_EQ(0, config->load_system_config_file("quellmoor.cfg"));
    // SetUp does not reset this state, and the settings object is shared, so without the load
    // above later tests would find their saves refused.
    EXPECT_EQ(0, config->is_file_kept());
  }
}

// What an admin leaves after copying a backup in as root: quellmoor.cfg root's, mode 0600, in the
// player's own folder. The player's client cannot read it: it says so on standard error, and
// leaves the file byte for byte, its install id with it, though the player logs in and the
// server gives an id.
TEST_F(SystemConfig, ARootOwnedFileInThePlayersFolderIsToldAndLeftByteForByte) {
  // Only root can give the folders to another user while keeping the file as its own.
  if (geteuid() != 0) GTEST_SKIP() << "a file of root's in another user's folder needs root";
  scratch_dir player_home;
  const std::string folder = player_home.file(".Quellmoor");
  const std::string file = folder + "/quellmoor.cfg";
  const std::string backup = std::string(kHeader) +
                             "<system_config_list>\n  <uuid>the-players-own-id</uuid>\n"
                             "  <curr_config>Bea</curr_config>\n</system_config_list>\n\n";
  ASSERT_EQ(0, chmod(player_home.path().c_str(), 0755));
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  write_file(file, backup);
  ASSERT_EQ(0, chmod(file.c_str(), 0600));
  // The file is left out on purpose and stays root's. Owning the folder, the player could still
  // remove or replace the file despite its mode, so the permissions alone do not protect it: the
  // client has to refrain from saving.
  for (const std::string &p : {player_home.path(), folder})
    ASSERT_EQ(0, chown(p.c_str(), kOrdinaryUserId, kOrdinaryUserId)) << p;
  std::string told;
  ASSERT_EQ(1, run_as_ordinary_user(
                   [&] {
                     // SetUp has already entered the fixture's directory; that has to be forgotten
                     // before the new HOME can decide which folder is used.
                     vesk_client_forget_config_directory_for_tests();
                     setenv("HOME", player_home.path().c_str(), 1);
                     vesk_fixed_string reason;
                     if (!vesk_client_cd_to_config_directory("Quellmoor", reason))
                       return std::string("no config directory: ") + reason.data();
                     stderr_capture said;
                     const int loaded = config->load_system_config_file("quellmoor.cfg");
                     config->set_session_name("Ana");
                     config->set_uuid("from-the-server");
                     // The load's result and the captured message are joined into one string, so
                     // the comparison with told checks both: 0, a space, then the text.
                     return std::to_string(loaded) + " " + said.text();
                   },
                   told));
  EXPECT_EQ("0 Unable to read settings file '" + file +
                "': Permission denied (left as it is: this run's changes to it are not saved)\n",
            told);
  EXPECT_EQ(backup, read_file(file));
  struct stat st;
  ASSERT_EQ(0, stat(file.c_str(), &st));
  // A file written anew by the player's client would belong to the player, so the owner shows,
  // along with the bytes, that the original is still in place.
  EXPECT_EQ(0u, st.st_uid);
  EXPECT_EQ(0600, int(st.st_mode & 07777));
  EXPECT_EQ(1, count_files(folder));
}

TEST_F(SystemConfig, SaveToUnopenableFileIsLoggedOnly) {
  // The folder in this name does not exist, so the load fails but records the name, and the save
  // cannot create the file. The save reports that in the log and returns.
  config->load_system_config_file("no_such_dir/quellmoor.cfg");
  config->save_system_config_file();
  EXPECT_TRUE(logged("Error in vesk_client_system_config::save_system_config_file() - unable to "
                     "open config file '" +
                         dir + "/no_such_dir/quellmoor.cfg'",
                     NOTIFY_FERR));
}

}  // namespace
