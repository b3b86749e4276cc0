#include "client/settings/config_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "client/settings/character_config.h"
#include "client/settings/system_config.h"
#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "tests/client/client_test_dirs.h"
#include "tests/client/failing_file_seam.h"
#include "tests/support/notify_capture.h"
#include "tests/support/ordinary_user.h"

namespace {

// Each test runs with its own HOME and working directory, and restores both.
class ConfigDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    notify_capture_clear();
    const char *home = getenv("HOME");
    had_home = home != nullptr;
    if (home) old_home = home;
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd = cwd;
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    base = "QmTest" + std::to_string(getpid());
  }
  void TearDown() override {
    vesk_client_forget_config_directory_for_tests();
    if (had_home)
      setenv("HOME", old_home.c_str(), 1);
    else
      unsetenv("HOME");
    ASSERT_EQ(chdir(old_cwd.c_str()), 0);
    std::string tmp_candidate = "/tmp/" + base;
    rmdir(tmp_candidate.c_str());
  }
  int count_lines(const std::string &fragment) {
    int n = 0;
    for (const captured_notify &c : notify_captured())
      if (c.text.find(fragment) != std::string::npos) n++;
    return n;
  }
  int has(const std::string &text, int level) {
    for (const captured_notify &c : notify_captured())
      if (c.text == text && c.level == level && c.module_id == NOTIFY_MODULE_VESK_CLIENT_CONFIGDIR)
        return 1;
    return 0;
  }
  scratch_dir home;
  scratch_dir work;
  std::string base;
  std::string old_home;
  std::string old_cwd;
  bool had_home = false;
};

TEST_F(ConfigDirectory, HiddenDirectoryInHomeIsMadeWithMode0700AndEntered) {
  setenv("HOME", home.path().c_str(), 1);
  vesk_fixed_string reason;
  ASSERT_EQ(vesk_client_cd_to_config_directory(base.c_str(), reason), 1);
  std::string expected = home.path() + "/." + base;
  EXPECT_EQ(std::string(vesk_client_get_config_directory()), expected);
  EXPECT_EQ(file_mode(expected), 0700);
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), expected);
  EXPECT_TRUE(has("Checking config directory: " + expected, NOTIFY_INFO));
  EXPECT_TRUE(has("vesk_client_set_up_config_directory() - got final config directory '" +
                      expected + "'",
                  NOTIFY_INFO));
  EXPECT_EQ(reason.length(), 0);
}

TEST_F(ConfigDirectory, NoHomeTriesNothing) {
  unsetenv("HOME");
  vesk_fixed_string reason;
  EXPECT_EQ(vesk_client_cd_to_config_directory(base.c_str(), reason), 0);
  EXPECT_STREQ(reason.data(), "unable to get at system config directory");
  EXPECT_TRUE(has("Error in vesk_client_set_up_config_directory(), unable to fetch home directory "
                  "- please set HOME environment variable and restart.",
                  NOTIFY_SANITY));
  EXPECT_EQ(count_lines("Checking config directory: "), 0);
  EXPECT_FALSE(file_exists(work.file("." + base)));
}

TEST_F(ConfigDirectory, NullBaseNameFailsAtOnce) {
  EXPECT_EQ(vesk_client_set_up_config_directory(nullptr), 0);
  EXPECT_EQ(count_lines("Checking config directory: "), 0);
}

TEST_F(ConfigDirectory, UnusableHomeFallsBackToHiddenDirectoryHere) {
  // HOME names a file, so nothing can be made under it.
  write_file(home.file("not_a_dir"), "x");
  setenv("HOME", home.file("not_a_dir").c_str(), 1);
  ASSERT_EQ(vesk_client_set_up_config_directory(base.c_str()), 1);
  EXPECT_EQ(std::string(vesk_client_get_config_directory()), "." + base);
  EXPECT_TRUE(has("Checking config directory: " + home.file("not_a_dir") + "/." + base +
                      " [FAIL] (cannot be made: Not a directory)",
                  NOTIFY_INFO));
  EXPECT_TRUE(has("Checking config directory: ." + base, NOTIFY_INFO));
  EXPECT_EQ(count_lines("Checking config directory: "), 2);
  EXPECT_TRUE(has("vesk_client_set_up_config_directory() - got final config directory '." + base +
                      "'",
                  NOTIFY_INFO));
}

TEST_F(ConfigDirectory, SharedTmpCandidateWritableByOthersIsRefused) {
  write_file(home.file("not_a_dir"), "x");
  setenv("HOME", home.file("not_a_dir").c_str(), 1);
  write_file(work.file("." + base), "a file where the hidden directory would be");
  std::string planted = "/tmp/" + base;
  ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
  ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
  ASSERT_EQ(vesk_client_set_up_config_directory(base.c_str()), 1);
  EXPECT_TRUE(has("Checking config directory: " + planted + " [FAIL] (writable by others)", NOTIFY_INFO));
  EXPECT_TRUE(has("Checking config directory: ." + base + " [FAIL] (not a directory)", NOTIFY_INFO));
  EXPECT_EQ(std::string(vesk_client_get_config_directory()), base);
  EXPECT_EQ(count_lines(" [FAIL]"), 3);
}

TEST_F(ConfigDirectory, EveryCandidateFailingGivesUp) {
  write_file(home.file("not_a_dir"), "x");
  setenv("HOME", home.file("not_a_dir").c_str(), 1);
  write_file(work.file("." + base), "x");
  write_file(work.file(base), "x");
  std::string planted = "/tmp/" + base;
  ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
  ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
  vesk_fixed_string reason;
  EXPECT_EQ(vesk_client_cd_to_config_directory(base.c_str(), reason), 0);
  EXPECT_STREQ(reason.data(), "unable to get at system config directory");
  EXPECT_EQ(count_lines(" [FAIL]"), 4);
  EXPECT_TRUE(has("vesk_client_set_up_config_directory() - Giving up.  Cannot create config "
                  "directory.",
                  NOTIFY_FERR));
}

// A HOME spelled longer than any path the system takes (here with runs of '/') names no folder
// the client can use: its candidate's line ends with the verdict and why, however long HOME is,
// and nothing is cut on the way (a cut candidate would name HOME itself, or its parent).
TEST_F(ConfigDirectory, AVeryLongHomeKeepsItsVerdict) {
  for (size_t slashes : {4100, 6000, 70000}) {
    SCOPED_TRACE(slashes);
    notify_capture_clear();
    const std::string spelled_home = home.path() + std::string(slashes, '/');
    setenv("HOME", spelled_home.c_str(), 1);
    const std::string candidate = spelled_home + "/." + base;
    const std::string shown =
        candidate.substr(0, 2048) + "..." + candidate.substr(candidate.size() - 2047);
    ASSERT_EQ(vesk_client_set_up_config_directory(base.c_str()), 1);
    EXPECT_TRUE(has("Checking config directory: " + shown + " [FAIL] (path too long: " +
                        std::to_string(candidate.size()) + " characters)",
                    NOTIFY_INFO));
    EXPECT_EQ(std::string(vesk_client_get_config_directory()), "." + base);
    EXPECT_EQ(count_lines("String Buffer overflow"), 0);
    EXPECT_FALSE(file_exists(home.file("." + base)));
    EXPECT_EQ(0, rmdir(work.file("." + base).c_str()));
  }
}

// The player's own link to a private folder of theirs (on another disk, say) is taken as the
// configuration directory, and the client works inside the folder it leads to; so is the same
// link made by root, as an administrator sets homes up. A link that another user made in its
// place is passed over, with the reason. Run as an ordinary user (the player), whose folders root
// makes when the tests run as root.
TEST_F(ConfigDirectory, ThePlayersOwnLinkToAPrivateFolderIsTaken) {
  const bool root = geteuid() == 0;
  const uid_t player = root ? uid_t(kOrdinaryUserId) : geteuid();
  scratch_dir disk;
  const std::string target = disk.file("quellmoor");
  const std::string link = home.file("." + base);
  ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(disk.path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  for (const std::string &p : {home.path(), target, link})
    ASSERT_EQ(lchown(p.c_str(), player, player), 0) << p;
  setenv("HOME", home.path().c_str(), 1);
  // What the player's client logs and where it works.
  auto set_up_as_player = [&] {
    std::string told;
    const int ran = run_as_ordinary_user(
        [&] {
          notify_capture_clear();
          vesk_fixed_string reason;
          const int ok = vesk_client_cd_to_config_directory(base.c_str(), reason);
          char cwd[PATH_MAX];
          std::string text = std::to_string(ok) + " " + (getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
          for (const captured_notify &c : notify_captured()) text += c.text + "\n";
          return text;
        },
        told);
    return ran ? told : "not run: " + told;
  };
  EXPECT_EQ("1 " + target + "\nChecking config directory: " + link +
                "\nvesk_client_set_up_config_directory() - got final config directory '" + link +
                "'\n",
            set_up_as_player());
  if (root) {
    // The same link made by root is as trusted as root.
    ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
    EXPECT_EQ("1 " + target + "\nChecking config directory: " + link +
                  "\nvesk_client_set_up_config_directory() - got final config directory '" + link +
                  "'\n",
              set_up_as_player());
    // Made by another user, it is refused; the player's folder in the start folder is taken
    // instead.
    ASSERT_EQ(lchown(link.c_str(), kOrdinaryUserId - 1, kOrdinaryUserId - 1), 0);
    ASSERT_EQ(chown(work.path().c_str(), player, player), 0);
    const std::string told = set_up_as_player();
    EXPECT_EQ(0u, told.find("1 " + work.file("." + base) + "\nChecking config directory: " + link +
                            " [FAIL] (a link owned by another user)\nChecking config directory: ." +
                            base + "\n"))
        << told;
  }
}

// A home reached through a folder another user owns is passed over, with the reason: that user
// could put anything in the place of the names after it, at any time. As root, the player's home
// lies in another user's folder; otherwise, in a user namespace of the test's own, root's "/"
// is another user's. The player's folder in the start folder is taken instead.
TEST_F(ConfigDirectory, AHomeReachedThroughAnotherUsersFolderIsPassedOver) {
  const bool root = geteuid() == 0;
  std::string player_home = home.path();
  std::string foreign = "/";
  if (root) {
    foreign = home.file("shared");
    player_home = foreign + "/alice";
    ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(foreign.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(player_home.c_str(), 0755), 0);
    ASSERT_EQ(chown(foreign.c_str(), kOrdinaryUserId - 1, kOrdinaryUserId - 1), 0);
    for (const std::string &p : {player_home, work.path()})
      ASSERT_EQ(chown(p.c_str(), kOrdinaryUserId, kOrdinaryUserId), 0) << p;
  }
  setenv("HOME", player_home.c_str(), 1);
  auto set_up = [&] {
    notify_capture_clear();
    std::string text = std::to_string(vesk_client_set_up_config_directory(base.c_str())) + "\n";
    for (const captured_notify &c : notify_captured()) text += c.text + "\n";
    return text;
  };
  std::string told;
  const int ran = root ? run_as_ordinary_user(set_up, told) : run_in_user_namespace(set_up, told);
  if (!ran && told.rfind("no user namespace", 0) == 0) GTEST_SKIP() << told;
  ASSERT_EQ(1, ran) << told;
  EXPECT_EQ("1\nChecking config directory: " + player_home + "/." + base +
                " [FAIL] (a folder on the way owned by another user: " + foreign +
                ")\nChecking config directory: ." + base +
                "\nvesk_client_set_up_config_directory() - got final config directory '." + base + "'\n",
            told);
}

// The client works in the very folder it checked, whatever the names on the way lead to later:
// the folder renamed while the client runs, and a link to another folder put in its place,
// change nothing about where the settings are saved.
TEST_F(ConfigDirectory, SettingsGoToTheFolderCheckedWhateverItsNameLeadsToLater) {
  const std::string shared = home.file("shared");
  const std::string folder = shared + "/alice";
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(symlink(folder.c_str(), home.file("." + base).c_str()), 0);
  setenv("HOME", home.path().c_str(), 1);
  vesk_fixed_string reason;
  ASSERT_EQ(vesk_client_cd_to_config_directory(base.c_str(), reason), 1) << reason.data();
  EXPECT_EQ(std::string(vesk_client_get_config_directory()), home.file("." + base));

  scratch_dir theirs;
  ASSERT_EQ(rename(folder.c_str(), (shared + "/moved").c_str()), 0);
  ASSERT_EQ(symlink(theirs.path().c_str(), folder.c_str()), 0);

  vesk_client_system_config *system = vesk_client_get_system_config();
  system->curr_config[0] = '\0';
  system->load_system_config_file("quellmoor.cfg");
  system->set_session_name("Ana");
  character_config record("Monospace 8", 8, "Sans 9", 9);
  record.set_name("Ana");
  EXPECT_EQ(record.save_config_xml(), 1);
  EXPECT_EQ(count_files(theirs.path()), 0);
  EXPECT_NE(read_file(shared + "/moved/quellmoor.cfg").find("<curr_config>Ana</curr_config>"),
            std::string::npos);
  EXPECT_TRUE(file_exists(shared + "/moved/char_configs/Ana.cfg"));
  system->curr_config[0] = '\0';
}

// The folder entered is the one checked even when its name leads elsewhere between the check
// and the entering: the checked folder is renamed, and a link to another folder put in its
// place, just before the client enters it.
TEST_F(ConfigDirectory, TheFolderSwappedBetweenTheCheckAndTheEnteringIsNotTheOneEntered) {
  const std::string shared = home.file("shared");
  const std::string folder = shared + "/alice";
  const std::string moved = shared + "/moved";
  scratch_dir theirs;
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(symlink(folder.c_str(), home.file("." + base).c_str()), 0);
  setenv("HOME", home.path().c_str(), 1);
  int swapped = 0;
  vesk_client_before_entering_config_directory_for_tests([&] {
    swapped = rename(folder.c_str(), moved.c_str()) == 0 && symlink(theirs.path().c_str(), folder.c_str()) == 0;
  });
  vesk_fixed_string reason;
  const int entered = vesk_client_cd_to_config_directory(base.c_str(), reason);
  vesk_client_before_entering_config_directory_for_tests(nullptr);
  ASSERT_EQ(swapped, 1);
  ASSERT_EQ(entered, 1) << reason.data();
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), moved);
}

// When the client passes over a folder for another, the player is told which and why, as well
// as the log; a first candidate taken is nothing to tell.
TEST_F(ConfigDirectory, AFolderPassedOverIsToldWithWhy) {
  setenv("HOME", home.path().c_str(), 1);
  vesk_fixed_string reason;
  ASSERT_EQ(vesk_client_cd_to_config_directory(base.c_str(), reason), 1);
  EXPECT_EQ(vesk_client_config_directory_notice(), "");

  vesk_client_forget_config_directory_for_tests();
  ASSERT_EQ(chdir(work.path().c_str()), 0);
  write_file(home.file("not_a_dir"), "x");
  setenv("HOME", home.file("not_a_dir").c_str(), 1);
  write_file(work.file("." + base), "x");
  ASSERT_EQ(vesk_client_cd_to_config_directory(base.c_str(), reason), 1);
  EXPECT_EQ(vesk_client_config_directory_notice(),
            "Settings folder '" + home.file("not_a_dir") + "/." + base +
                "' could not be used (cannot be made: Not a directory).\n"
                "Settings folder '." + base + "' could not be used (not a directory).\n"
                "Settings are kept in '/tmp/" + base + "' instead.");
}

// A home of mode 0775 whose group is the player's own private group (as umask 002 makes it) is
// the player's: ~/.Quellmoor is taken. With a group that holds another user too, it is passed
// over, with why, and the folder made for the check is not left behind. The users and groups are
// the test's own, read through the system's own lookups (as root, in a mount namespace).
TEST_F(ConfigDirectory, AHomeItsGroupMayWriteIsThePlayersWhenTheGroupIsTheirsAlone) {
  const std::string player = std::to_string(kOrdinaryUserId);
  const std::string passwd = "root:x:0:0:root:/root:/bin/sh\n"
                             "player:x:" + player + ":4242::" + home.path() + ":/bin/sh\n"
                             "other:x:" + std::to_string(kOrdinaryUserId - 1) + ":4343::/:/bin/sh\n";
  const std::string group = "player:x:4242:\nstaff:x:4343:player\n";
  ASSERT_EQ(chmod(home.path().c_str(), 0775), 0);
  ASSERT_EQ(chown(work.path().c_str(), kOrdinaryUserId, kOrdinaryUserId), 0);
  setenv("HOME", home.path().c_str(), 1);
  auto set_up_as_player = [&](gid_t home_group) {
    if (chown(home.path().c_str(), kOrdinaryUserId, home_group) != 0) return std::string("chown");
    std::string told;
    const int ran = run_as_ordinary_user_among(passwd, group, [&] {
      vesk_fixed_string reason;
      const int ok = vesk_client_cd_to_config_directory(base.c_str(), reason);
      char cwd[PATH_MAX];
      return std::to_string(ok) + " " + (getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n" +
             vesk_client_config_directory_notice();
    }, told);
    return ran ? told : "not run: " + told;
  };
  const std::string own = set_up_as_player(4242);
  if (own.rfind("not run: needs root", 0) == 0) GTEST_SKIP() << "making users and groups needs root";
  EXPECT_EQ("1 " + home.file("." + base) + "\n", own);
  ASSERT_EQ(rmdir(home.file("." + base).c_str()), 0);

  EXPECT_EQ("1 " + work.file("." + base) + "\nSettings folder '" + home.file("." + base) +
                "' could not be used (a folder on the way writable by a shared group: " +
                home.path() + ").\nSettings are kept in '" + work.file("." + base) + "' instead.",
            set_up_as_player(4343));
  EXPECT_FALSE(file_exists(home.file("." + base)));
}

TEST_F(ConfigDirectory, SecondSetUpIsReportedAndReplacesThePath) {
  setenv("HOME", home.path().c_str(), 1);
  ASSERT_EQ(vesk_client_set_up_config_directory(base.c_str()), 1);
  std::string first = vesk_client_get_config_directory();
  notify_capture_clear();
  ASSERT_EQ(vesk_client_set_up_config_directory("Other"), 1);
  EXPECT_TRUE(has("Error in vesk_client_set_up_config_directory(), attempt to change config "
                  "directory path after initial configuration.",
                  NOTIFY_SANITY));
  EXPECT_TRUE(has("Old path '" + first + "', new base name 'Other'", NOTIFY_INFO));
  EXPECT_EQ(std::string(vesk_client_get_config_directory()), home.path() + "/.Other");
}

}  // namespace
