#include "foundation/file_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "tests/support/notify_capture.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/user_database_table.h"

namespace {

class file_helpers_test : public ::testing::Test {
 protected:
  // No group is anyone's alone unless a test says so: a folder its group may write is one other
  // users may write, whatever groups the machine has.
  user_database_table groups_;

  void SetUp() override {
    notify_capture_clear();
    char templ[] = "/tmp/qm_files_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
  }
  void TearDown() override {
    std::string cmd = "chmod -R u+rwx '" + root_ + "' && rm -rf '" + root_ + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::string path(const std::string &relative) const { return root_ + "/" + relative; }
  static bool is_dir(const std::string &p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  static int mode_of(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  }
  void make_file(const std::string &relative, const std::string &content = "x") const {
    FILE *f = fopen(path(relative).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(content.c_str(), f);
    fclose(f);
  }
  // Names in a directory other than . and ..
  static int entries(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (!d) return -1;
    int n = 0;
    while (dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) n++;
    closedir(d);
    return n;
  }
  std::string root_;
};

// The working directory changed to dir for the life of the holder; the one before comes back at
// its end, however the test ends.
class working_directory_holder {
 public:
  explicit working_directory_holder(const std::string &dir) {
    entered_ = getcwd(here_, sizeof here_) != nullptr && chdir(dir.c_str()) == 0;
  }
  ~working_directory_holder() {
    if (entered_) {
      EXPECT_EQ(chdir(here_), 0);
    }
  }
  bool entered() const { return entered_; }

 private:
  char here_[4096];
  bool entered_ = false;
};

// Fills a stretch of the stack below the caller with c, where the frame of the next call
// will lie: what a function reads there without writing it first is then c, not whatever an
// earlier call left (a zero, most often, which hides the read).
__attribute__((noinline)) void fill_stack(char c) {
  volatile char area[64 * 1024];
  for (size_t i = 0; i < sizeof area; i++) area[i] = c;
}

// Run from inside the test's directory, so that the empty path is a case like any other: it
// names no directory, and the text after it is never read (a '/' found there would be taken
// for a directory's end).
TEST_F(file_helpers_test, RecursiveMkdirMakesDirectoriesBeforeTheLastSeparator) {
  struct {
    const char *path;
    const char *made;      // directories that must exist afterwards, blank-separated
    const char *not_made;  // names that must not exist
  } cases[] = {
      {"", "", ""},
      {"a/b/c/", "a a/b a/b/c", ""},
      {"d/e/f", "d d/e", "d/e/f"},
      {"g//h/", "g g/h", ""},
      // Only '/' separates: a backslash is part of the name.
      {"i\\j/k\\l/", "i\\j i\\j/k\\l", "i i/j k"},
      {"m\\n\\", "", "m m\\n m\\n\\"},
      {"a/b/c/", "a/b/c", ""},  // all exist already
  };
  working_directory_holder inside(root_);
  ASSERT_TRUE(inside.entered());
  for (const auto &c : cases) {
    vesk_fixed_string reason;
    fill_stack('/');
    EXPECT_EQ(vesk_recursive_mkdir(c.path, 0700, &reason), 1) << c.path;
    EXPECT_STREQ(reason.data(), "") << c.path;
    char list[100];
    strcpy(list, c.made);
    for (char *t = strtok(list, " "); t; t = strtok(nullptr, " ")) EXPECT_TRUE(is_dir(t)) << t;
    strcpy(list, c.not_made);
    for (char *t = strtok(list, " "); t; t = strtok(nullptr, " ")) EXPECT_FALSE(vesk_file_exists(t)) << t;
    if (!*c.path) {
      EXPECT_EQ(entries("."), 0);
    }
  }
  EXPECT_EQ(mode_of("a/b"), 0700);
}

// The spelling is what a caller that names the made directories again relies on: it must be the
// one the kernel sees from vesk_recursive_mkdir, at the same length.
TEST(DirectorySpelling, RunsOfSlashesBecomeOne) {
  struct {
    const char *path;
    const char *spelled;
  } cases[] = {
      {"", ""},
      {"/", "/"},
      {"//home//ana/", "/home/ana/"},
      {"soundpack//a/x.ogg", "soundpack/a/x.ogg"},
      {"i\\j\\//k", "i\\j\\/k"},
      {"plain name", "plain name"},
  };
  for (const auto &c : cases) {
    vesk_fixed_string out("pre:");
    EXPECT_EQ(1, vesk_append_directory_spelling(out, c.path)) << c.path;
    EXPECT_EQ(std::string("pre:") + c.spelled, out.data()) << c.path;
  }
  vesk_string_buffer small(8);
  small.set_no_overflow_warning(1);
  EXPECT_EQ(0, vesk_append_directory_spelling(small, "abc//defgh"));
  vesk_fixed_string none;
  EXPECT_EQ(1, vesk_append_directory_spelling(none, nullptr));
  EXPECT_STREQ("", none.data());
}

// A path in a message is whole up to the longest the system takes (or the length asked for); a
// longer one keeps its beginning and its end, with "..." between, so that the file it names and
// the reason after it always show. A quoted beginning is cut at its length with "..." past it.
TEST(ShownPath, APathIsWholeUpToTheLengthAndCutInTheMiddlePastIt) {
  const std::string longest(VESK_LONGEST_PATH, 'p');
  const std::string head(VESK_LONGEST_PATH - VESK_LONGEST_PATH / 2, 'p');
  const std::string tail(VESK_LONGEST_PATH / 2, 'q');
  struct {
    std::string path;
    size_t length;  // 0: the default
    std::string shown;
  } cases[] = {
      {"/home/ana/.Quellmoor", 0, "/home/ana/.Quellmoor"},
      {longest, 0, longest},
      {head + "x" + tail, 0, head + "..." + tail},
      {head + std::string(5000, 'x') + tail + "/client.pass", 0,
       head + "..." + tail.substr(12) + "/client.pass"},
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abc...efg"},
      {"abcdefgh", 7, "abcd...fgh"},
      {"", 3, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path.size());
    EXPECT_EQ(c.shown, c.length ? vesk_shown_path(c.path.c_str(), c.length)
                                : vesk_shown_path(c.path.c_str()));
  }
  EXPECT_EQ("(null)", vesk_shown_path(nullptr));
  EXPECT_EQ("abcdef", vesk_shown_beginning("abcdef", 6));
  EXPECT_EQ("abcdef...", vesk_shown_beginning("abcdefg", 6));
  EXPECT_EQ("(null)", vesk_shown_beginning(nullptr, 6));
}

TEST_F(file_helpers_test, RecursiveMkdirFromTheRoot) {
  vesk_fixed_string reason;
  ASSERT_EQ(root_[0], '/');
  EXPECT_EQ(vesk_recursive_mkdir((root_ + "/abs/x/").c_str(), 0755, &reason), 1);
  EXPECT_TRUE(is_dir(path("abs/x")));
}

TEST_F(file_helpers_test, RecursiveMkdirFailsOnAFileInThePath) {
  make_file("f");
  vesk_fixed_string reason;
  EXPECT_EQ(vesk_recursive_mkdir(path("f/x/").c_str(), 0700, &reason), 0);
  EXPECT_EQ(std::string(reason.data()), path("f/x"));
  reason.clear();
  EXPECT_EQ(vesk_recursive_mkdir(path("f//x/y/").c_str(), 0700, &reason), 0);
  EXPECT_EQ(std::string(reason.data()), path("f/x"));
  reason.clear();
  // The last directory named exists, but as a file.
  EXPECT_EQ(vesk_recursive_mkdir(path("f/").c_str(), 0700, &reason), 0);
  EXPECT_EQ(std::string(reason.data()), path("f"));
  EXPECT_EQ(vesk_recursive_mkdir(path("f/").c_str(), 0700, nullptr), 0);
}

TEST_F(file_helpers_test, RecursiveMkdirFailsOnAnOverlongPath) {
  std::string longpath = root_;
  for (int i = 0; i < 40; i++) longpath += "/" + std::string(180, char('a' + i % 26));
  longpath += "/";
  vesk_string_buffer reason(10000);
  EXPECT_EQ(vesk_recursive_mkdir(longpath.c_str(), 0700, &reason), 0);
  EXPECT_GT(reason.length(), 0);
}

TEST_F(file_helpers_test, RecursiveMkdirNullPath) {
  EXPECT_EQ(vesk_recursive_mkdir(nullptr, 0700, nullptr), 0);
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "Error in vesk_recursive_mkdir(), NULL path.");
  EXPECT_EQ(log[0].level, NOTIFY_SANITY);
  EXPECT_EQ(log[0].module_id, NOTIFY_MODULE_VESK_CORE);
}

TEST_F(file_helpers_test, WriteableDirectoryIsMadeWithTheModeAndLeftClean) {
  vesk_fixed_string reason;
  EXPECT_EQ(vesk_create_and_check_writeable_directory(path("cfg/sub").c_str(), 0700, &reason), 1);
  EXPECT_STREQ(reason.data(), "");
  EXPECT_EQ(mode_of(path("cfg/sub")), 0700);
  EXPECT_EQ(entries(path("cfg/sub")), 0);
  EXPECT_EQ(vesk_create_and_check_writeable_directory(path("cfg/sub/").c_str(), 0700, &reason), 1);
  EXPECT_EQ(vesk_create_and_check_writeable_directory(path("m750").c_str(), 0750, &reason), 1);
  EXPECT_EQ(mode_of(path("m750")), 0750);
  // Only '/' separates: the directory is made and checked inside one whose name holds a '\'.
  EXPECT_EQ(vesk_create_and_check_writeable_directory(path("b\\s/cfg").c_str(), 0700, &reason), 1);
  EXPECT_STREQ(reason.data(), "");
  EXPECT_TRUE(is_dir(path("b\\s/cfg")));
  EXPECT_EQ(entries(path("b\\s/cfg")), 0);
  EXPECT_FALSE(vesk_file_exists(path("b").c_str()));
  EXPECT_EQ(vesk_create_and_check_writeable_directory(nullptr, 0700, &reason), 0);
  EXPECT_TRUE(notify_capture_contains("Error in vesk_create_and_check_writeable_directory(), NULL path."));
}

TEST_F(file_helpers_test, EmptyPathProbesTheCurrentDirectory) {
  working_directory_holder inside(root_);
  ASSERT_TRUE(inside.entered());
  vesk_fixed_string reason;
  EXPECT_EQ(vesk_create_and_check_writeable_directory("", 0700, &reason), 1);
  EXPECT_EQ(entries(root_), 0);
}

TEST_F(file_helpers_test, SharedOrForeignDirectoriesAreRefused) {
  ASSERT_EQ(mkdir(path("shared").c_str(), 0700), 0);
  ASSERT_EQ(chmod(path("shared").c_str(), 0770), 0);
  vesk_fixed_string reason;
  EXPECT_EQ(vesk_create_and_check_writeable_directory(path("shared").c_str(), 0700, &reason), 0);
  EXPECT_EQ(std::string(reason.data()), path("shared"));

  ASSERT_EQ(chmod(path("shared").c_str(), 0702), 0);
  reason.clear();
  EXPECT_EQ(vesk_create_and_check_writeable_directory(path("shared").c_str(), 0700, &reason), 0);

  // Our own link to a directory of ours alone is taken in its place, with or without a
  // trailing slash; one to a shared directory is not, and named as a link.
  ASSERT_EQ(mkdir(path("good").c_str(), 0700), 0);
  ASSERT_EQ(symlink(path("good").c_str(), path("link").c_str()), 0);
  for (const char *name : {"link", "link/"}) {
    reason.clear();
    EXPECT_EQ(vesk_create_and_check_writeable_directory(path(name).c_str(), 0700, &reason), 1) << name;
    EXPECT_STREQ(reason.data(), "") << name;
  }
  EXPECT_EQ(entries(path("good")), 0);
  ASSERT_EQ(symlink(path("shared").c_str(), path("shared_link").c_str()), 0);
  for (const char *name : {"shared_link", "shared_link/"}) {
    reason.clear();
    EXPECT_EQ(vesk_create_and_check_writeable_directory(path(name).c_str(), 0700, &reason), 0) << name;
    EXPECT_EQ(std::string(reason.data()), path("shared_link"));
  }

  if (geteuid() == 0) {
    ASSERT_EQ(mkdir(path("foreign").c_str(), 0700), 0);
    ASSERT_EQ(chown(path("foreign").c_str(), 65534, 65534), 0);
    reason.clear();
    EXPECT_EQ(vesk_create_and_check_writeable_directory(path("foreign").c_str(), 0700, &reason), 0);
    EXPECT_EQ(std::string(reason.data()), path("foreign"));
  }
}

// A folder the check makes and then refuses is not left behind, nor are the folders it made on
// the way to it; folders that were there before stay.
TEST_F(file_helpers_test, ARefusedFolderIsNotLeftMade) {
  ASSERT_EQ(mkdir(path("shared").c_str(), 0700), 0);
  ASSERT_EQ(chmod(path("shared").c_str(), 0770), 0);
  ASSERT_EQ(mkdir(path("shared/was_there").c_str(), 0700), 0);
  vesk_fixed_string why;
  for (const char *name : {"shared/new", "shared/new/inner/cfg", "shared/was_there/new"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(vesk_create_and_check_writeable_directory(path(name).c_str(), 0700, nullptr, &why), 0);
    EXPECT_EQ("a folder on the way writable by a shared group: " + path("shared"), why.data());
    EXPECT_FALSE(vesk_file_exists(path("shared/new").c_str()));
  }
  EXPECT_EQ(entries(path("shared")), 1);
  EXPECT_EQ(entries(path("shared/was_there")), 0);
}

// Runs the check as an ordinary user: the directory named by owned becomes theirs when the tests
// run as root. Gives the result and the reason text.
std::pair<int, std::string> check_as_ordinary_user(const std::string &dir, const std::string &owned) {
  if (geteuid() == 0 && chown(owned.c_str(), kOrdinaryUserId, kOrdinaryUserId) != 0)
    return {-1, "chown"};
  std::string msg;
  const int ran = run_as_ordinary_user(
      [&] {
        vesk_fixed_string reason;
        int r = vesk_create_and_check_writeable_directory(dir.c_str(), 0700, &reason);
        return std::to_string(r) + reason.data();
      },
      msg);
  if (!ran || msg.empty()) return {-1, msg};
  return {msg[0] - '0', msg.substr(1)};
}

// The player of these cases: an ordinary user when the tests run as root (who then makes the
// other users' files), else the user running them, and the cases that need another user's file
// are left out.
struct player_ids {
  bool root = geteuid() == 0;
  uid_t player = root ? uid_t(kOrdinaryUserId) : geteuid();
  // Neither root nor the player.
  uid_t other = root ? uid_t(kOrdinaryUserId - 1) : geteuid();
};

// Why each kind of name is refused, as the player is told, and that the player's own link to a
// folder of theirs alone is taken. The case's names live in their own folder, which the player
// may enter but not write; "mine" below marks a name the player owns.
TEST_F(file_helpers_test, EachRefusalSaysWhy) {
  const player_ids ids;
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  struct refusal_case {
    const char *kind;
    bool needs_other_user;
    // Makes the case in its folder c (absolute, no trailing '/'); gives the path to check, or ""
    // when it could not be made.
    std::function<std::string(const std::string &c)> make;
    const char *why;  // "" when the directory is taken; a "%c" stands for the case's folder
  };
  auto own = [&](const std::string &p) { return lchown(p.c_str(), ids.player, ids.player) == 0; };
  auto others = [&](const std::string &p) { return lchown(p.c_str(), ids.other, ids.other) == 0; };
  auto folder = [&](const std::string &p, int mode, bool mine) {
    return mkdir(p.c_str(), 0700) == 0 && chmod(p.c_str(), mode_t(mode)) == 0 && (!mine || own(p));
  };
  auto file = [&](const std::string &p) {
    FILE *f = fopen(p.c_str(), "w");
    return f && fclose(f) == 0 && own(p);
  };
  auto link = [&](const std::string &target, const std::string &p, bool mine) {
    return symlink(target.c_str(), p.c_str()) == 0 && (!mine || own(p));
  };
  // The group of the folder at p holds the player alone, as the player's private group does.
  auto players_alone = [&](const std::string &p) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return false;
    groups_.users = {{"player", ids.player, st.st_gid}};
    groups_.groups = {{st.st_gid, {}}};
    return true;
  };
  const refusal_case cases[] = {
      {"a private folder", false,
       [&](const std::string &c) { return folder(c + "/d", 0700, true) ? c + "/d" : ""; }, ""},
      {"a folder made inside one of the player's", false,
       [&](const std::string &c) { return folder(c + "/p", 0700, true) ? c + "/p/new/sub" : ""; }, ""},
      {"a regular file", false, [&](const std::string &c) { return file(c + "/f") ? c + "/f" : ""; },
       "not a directory"},
      {"a name inside a regular file", false,
       [&](const std::string &c) { return file(c + "/f") ? c + "/f/.cfg" : ""; },
       "cannot be made: Not a directory"},
      {"a name further inside a regular file", false,
       [&](const std::string &c) { return file(c + "/f") ? c + "/f/a/b" : ""; },
       "cannot make %c/f/a: Not a directory"},
      {"a name inside a folder the player may not enter", true,
       [&](const std::string &c) { return folder(c + "/x", 0700, false) ? c + "/x/cfg" : ""; },
       "cannot be made: Permission denied"},
      {"a folder every user may write", false,
       [&](const std::string &c) { return folder(c + "/d", 0777, true) ? c + "/d" : ""; },
       "writable by others"},
      {"a folder its group may write", false,
       [&](const std::string &c) { return folder(c + "/d", 0770, true) ? c + "/d" : ""; },
       "writable by a shared group"},
      {"a folder its group may write, the group the player's alone", false,
       [&](const std::string &c) {
         return folder(c + "/d", 0770, true) && players_alone(c + "/d") ? c + "/d" : "";
       },
       ""},
      {"another user's folder", true,
       [&](const std::string &c) { return folder(c + "/d", 0755, false) && others(c + "/d") ? c + "/d" : ""; },
       "owned by another user"},
      {"a read-only folder", false,
       [&](const std::string &c) { return folder(c + "/d", 0500, true) ? c + "/d" : ""; },
       "cannot write a file in it: Permission denied"},
      {"the player's link to a private folder", false,
       [&](const std::string &c) {
         return folder(c + "/d", 0700, true) && link(c + "/d", c + "/l", true) ? c + "/l" : "";
       },
       ""},
      {"the player's relative link, with a trailing slash", false,
       [&](const std::string &c) {
         const std::string up = "../" + c.substr(c.rfind('/') + 1) + "/d";
         return folder(c + "/d", 0700, true) && link(up, c + "/l", true) ? c + "/l/" : "";
       },
       ""},
      {"the player's link through the player's and root's links", false,
       [&](const std::string &c) {
         return folder(c + "/d", 0700, true) && link("d", c + "/m", false) &&
                        link("m/../m", c + "/n", true) && link(c + "/n", c + "/l", true)
                    ? c + "/l"
                    : "";
       },
       ""},
      {"another user's link to the player's private folder", true,
       [&](const std::string &c) {
         return folder(c + "/d", 0700, true) && link(c + "/d", c + "/l", false) && others(c + "/l")
                    ? c + "/l"
                    : "";
       },
       "a link owned by another user"},
      // As an administrator sets homes up: root is trusted as it is on the way.
      {"root's link to the player's private folder", true,
       [&](const std::string &c) {
         return folder(c + "/d", 0700, true) && link(c + "/d", c + "/l", false) ? c + "/l" : "";
       },
       ""},
      {"the player's link through another user's link", true,
       [&](const std::string &c) {
         return folder(c + "/d", 0700, true) && link("d", c + "/m", false) && others(c + "/m") &&
                        link("m", c + "/l", true)
                    ? c + "/l"
                    : "";
       },
       "a link that leads through another user's link"},
      {"the player's link to a folder inside another user's link", true,
       [&](const std::string &c) {
         return folder(c + "/d", 0700, true) && folder(c + "/d/e", 0700, true) &&
                        link("d", c + "/m", false) && others(c + "/m") && link("m/e", c + "/l", true)
                    ? c + "/l"
                    : "";
       },
       "a link that leads through another user's link"},
      {"the player's link to a folder every user may write", false,
       [&](const std::string &c) {
         return folder(c + "/d", 0777, true) && link("d", c + "/l", true) ? c + "/l" : "";
       },
       "a link to a folder writable by others"},
      {"the player's link to another user's folder", true,
       [&](const std::string &c) {
         return folder(c + "/d", 0755, false) && others(c + "/d") && link("d", c + "/l", true) ? c + "/l" : "";
       },
       "a link to a folder owned by another user"},
      {"the player's link to a file", false,
       [&](const std::string &c) { return file(c + "/f") && link("f", c + "/l", true) ? c + "/l" : ""; },
       "a link to something that is not a directory"},
      {"the player's link to nothing", false,
       [&](const std::string &c) { return link("gone", c + "/l", true) ? c + "/l" : ""; },
       "a link that cannot be followed: No such file or directory"},
      {"the player's links in a loop", false,
       [&](const std::string &c) {
         return link("m", c + "/l", true) && link("l", c + "/m", true) ? c + "/l" : "";
       },
       "a link that cannot be followed: Too many levels of symbolic links"},
      // The way there: whoever may change a folder on it may put something else in place of the
      // names after it, at any time.
      {"a folder inside one every user may write", false,
       [&](const std::string &c) {
         return folder(c + "/w", 0777, true) && folder(c + "/w/d", 0700, true) ? c + "/w/d" : "";
       },
       "a folder on the way writable by others: %c/w"},
      {"a folder inside one its group may write", false,
       [&](const std::string &c) {
         return folder(c + "/w", 0770, true) && folder(c + "/w/d", 0700, true) ? c + "/w/d" : "";
       },
       "a folder on the way writable by a shared group: %c/w"},
      {"a folder inside one its group may write, the group the player's alone", false,
       [&](const std::string &c) {
         return folder(c + "/w", 0775, true) && folder(c + "/w/d", 0700, true) && players_alone(c + "/w")
                    ? c + "/w/d"
                    : "";
       },
       ""},
      {"a folder inside root's one whose group is the player's alone", true,
       [&](const std::string &c) {
         return folder(c + "/w", 0775, false) && folder(c + "/w/d", 0700, true) && players_alone(c + "/w")
                    ? c + "/w/d"
                    : "";
       },
       ""},
      {"the player's link to a folder its group may write", false,
       [&](const std::string &c) {
         return folder(c + "/d", 0770, true) && link("d", c + "/l", true) ? c + "/l" : "";
       },
       "a link to a folder writable by a shared group"},
      {"a folder of the player's inside a sticky one every user may write", false,
       [&](const std::string &c) {
         return folder(c + "/s", 01777, true) && folder(c + "/s/d", 0700, true) ? c + "/s/d" : "";
       },
       ""},
      {"a folder made in a sticky one every user may write", false,
       [&](const std::string &c) { return folder(c + "/s", 01777, true) ? c + "/s/new" : ""; }, ""},
      {"a folder inside another user's one in a sticky one every user may write", true,
       [&](const std::string &c) {
         return folder(c + "/s", 01777, true) && folder(c + "/s/o", 0755, false) &&
                        folder(c + "/s/o/d", 0700, true) && others(c + "/s/o")
                    ? c + "/s/o/d"
                    : "";
       },
       "a folder on the way writable by others: %c/s"},
      {"a folder inside another user's sticky one", true,
       [&](const std::string &c) {
         return folder(c + "/s", 01777, false) && others(c + "/s") && folder(c + "/s/d", 0700, true)
                    ? c + "/s/d"
                    : "";
       },
       "a folder on the way owned by another user: %c/s"},
      {"a folder inside another user's", true,
       [&](const std::string &c) {
         return folder(c + "/o", 0755, false) && folder(c + "/o/d", 0700, true) && others(c + "/o")
                    ? c + "/o/d"
                    : "";
       },
       "a folder on the way owned by another user: %c/o"},
      {"the player's link to a folder inside another user's", true,
       [&](const std::string &c) {
         return folder(c + "/o", 0755, false) && folder(c + "/o/d", 0700, true) && others(c + "/o") &&
                        link("o/d", c + "/l", true)
                    ? c + "/l"
                    : "";
       },
       "a folder on the way owned by another user: %c/o"},
      {"the player's link to a folder inside one every user may write", false,
       [&](const std::string &c) {
         return folder(c + "/w", 0777, true) && folder(c + "/w/d", 0700, true) && link("w/d", c + "/l", true)
                    ? c + "/l"
                    : "";
       },
       "a folder on the way writable by others: %c/w"},
      {"a folder through another user's link", true,
       [&](const std::string &c) {
         return folder(c + "/p", 0700, true) && folder(c + "/p/d", 0700, true) &&
                        link("p", c + "/m", false) && others(c + "/m")
                    ? c + "/m/d"
                    : "";
       },
       "a link on the way owned by another user: %c/m"},
      {"a folder through the player's and root's links", false,
       [&](const std::string &c) {
         return folder(c + "/p", 0700, true) && folder(c + "/p/d", 0700, true) &&
                        link("p", c + "/m", false) && link("m", c + "/n", true)
                    ? c + "/n/d"
                    : "";
       },
       ""},
      {"a path spelled longer than the system takes", false,
       [&](const std::string &c) {
         return folder(c + "/d", 0700, true) ? c + std::string(4095 - c.size(), '/') + "d" : "";
       },
       "path too long: 4096 characters"},
      {"a path spelled as long as the system takes", false,
       [&](const std::string &c) {
         return folder(c + "/d", 0700, true) ? c + std::string(4094 - c.size(), '/') + "d" : "";
       },
       ""},
      {"a path longer than the foundation builds", false,
       [&](const std::string &c) { return c + "/" + std::string(6000 - c.size() - 1, 'n'); },
       "path too long: 6000 characters"},
  };
  int n = 0;
  for (const refusal_case &c : cases) {
    SCOPED_TRACE(c.kind);
    if (c.needs_other_user && !ids.root) continue;
    const std::string dir = path("c" + std::to_string(n++));
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    groups_.users.clear();
    groups_.groups.clear();
    const std::string checked = c.make(dir);
    ASSERT_NE("", checked);
    std::string want = c.why;
    if (!want.empty()) {
      const size_t at = want.find("%c");
      if (at != std::string::npos) want.replace(at, 2, dir);
      want = "0 " + want;
    } else {
      want = "1 ";
    }
    std::string told;
    ASSERT_EQ(1, run_as_ordinary_user(
                     [&] {
                       vesk_fixed_string why;
                       const int r = vesk_create_and_check_writeable_directory(checked.c_str(), 0700,
                                                                               nullptr, &why);
                       return std::to_string(r) + " " + why.data();
                     },
                     told))
        << told;
    EXPECT_EQ(want, told);
  }
}

// When the tests do not run as root, the other users' folders are those the machine has: in a
// user namespace of its own the test's user keeps its number while every other owner, root
// included, shows as another user, so "/" and the start folder's parent ("/tmp") are another
// user's there. Run as root, the cases above make other users' folders themselves.
TEST_F(file_helpers_test, AnotherUsersFolderOnTheWayInAUserNamespace) {
  if (geteuid() == 0) GTEST_SKIP() << "run as root: EachRefusalSaysWhy makes other users' folders";
  ASSERT_EQ(mkdir(path("d").c_str(), 0700), 0);
  ASSERT_EQ(symlink(path("d").c_str(), path("l").c_str()), 0);
  const std::string up = "../" + root_.substr(root_.rfind('/') + 1) + "/d";
  working_directory_holder inside(root_);
  ASSERT_TRUE(inside.entered());
  const std::pair<std::string, std::string> cases[] = {
      {"d", "1 "},
      {"l", "0 a folder on the way owned by another user: /"},
      {path("d"), "0 a folder on the way owned by another user: /"},
      {up, "0 a folder on the way owned by another user: .."},
  };
  for (const auto &c : cases) {
    const std::string &checked = c.first;
    SCOPED_TRACE(checked);
    std::string told;
    const int ran = run_in_user_namespace(
        [&] {
          vesk_fixed_string why;
          const int r = vesk_create_and_check_writeable_directory(checked.c_str(), 0700, nullptr, &why);
          return std::to_string(r) + " " + why.data();
        },
        told);
    if (!ran && told.rfind("no user namespace", 0) == 0) GTEST_SKIP() << told;
    ASSERT_EQ(1, ran) << told;
    EXPECT_EQ(c.second, told);
  }
  EXPECT_EQ(entries(path("d")), 0);
}

TEST_F(file_helpers_test, ReadOnlyDirectoryFailsAtTheProbe) {
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path("ro").c_str(), 0500), 0);
  auto [result, reason] = check_as_ordinary_user(path("ro"), path("ro"));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(reason.rfind(path("ro") + "/xx", 0), 0u) << reason;
  EXPECT_EQ(reason.size(), path("ro/xx").size() + 6 + 4) << reason;
  EXPECT_EQ(reason.substr(reason.size() - 4), ".qqq");
  EXPECT_EQ(entries(path("ro")), 0);
}

TEST_F(file_helpers_test, UnwritableParentFailsWithTheDirectory) {
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path("parent").c_str(), 0500), 0);
  auto [result, reason] = check_as_ordinary_user(path("parent/child"), path("parent"));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(reason, path("parent/child"));
}

TEST_F(file_helpers_test, LockHeldByAnotherProcess) {
  const std::string lock = path("download.lck");
  const std::string release = path("release");
  const std::string cmd = "python3 -c \"import fcntl, os, sys, time\n"
                          "f = open('" + lock + "', 'w')\n"
                          "fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                          "print('locked', flush=True)\n"
                          "deadline = time.time() + 120\n"
                          "while not os.path.exists('" + release + "') and time.time() < deadline: time.sleep(0.01)\n\"";
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[64] = {0};
  ASSERT_NE(fgets(line, sizeof line, p), nullptr);
  EXPECT_STREQ(line, "locked\n");
  EXPECT_EQ(vesk_lock_file(lock.c_str()), -1);
  make_file("release");
  EXPECT_EQ(pclose(p), 0);
  const int fd = vesk_lock_file(lock.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(vesk_unlock_file(fd), 1);
  EXPECT_EQ(vesk_unlock_file(-1), 0);

  const int fresh = vesk_lock_file(path("new.lck").c_str());
  ASSERT_GE(fresh, 0);
  EXPECT_EQ(mode_of(path("new.lck")), 0600);
  EXPECT_EQ(vesk_unlock_file(fresh), 1);
  EXPECT_EQ(vesk_lock_file(path("missing/x.lck").c_str()), -1);

  // A link at the name is never followed (its target is neither made nor opened), and a named
  // pipe is refused without waiting for a writer.
  make_file("other", "the other user's file");
  ASSERT_EQ(symlink(path("other").c_str(), path("link.lck").c_str()), 0);
  ASSERT_EQ(symlink(path("nowhere").c_str(), path("dangling.lck").c_str()), 0);
  ASSERT_EQ(mkfifo(path("pipe.lck").c_str(), 0600), 0);
  for (const char *name : {"link.lck", "dangling.lck", "pipe.lck"}) {
    errno = 0;
    EXPECT_EQ(vesk_lock_file(path(name).c_str()), -1) << name;
    EXPECT_EQ(errno, strcmp(name, "pipe.lck") ? ELOOP : EINVAL) << name;
  }
  EXPECT_FALSE(vesk_file_exists(path("nowhere").c_str()));
}

TEST_F(file_helpers_test, ProcessLock) {
  vesk_process_unlock();  // nothing held: nothing happens
  EXPECT_EQ(vesk_process_lock(path("proc.lck").c_str()), 1);
  vesk_process_unlock();
  vesk_process_unlock();
  EXPECT_EQ(vesk_process_lock(path("missing/proc.lck").c_str()), 0);
  vesk_process_unlock();
}

TEST_F(file_helpers_test, FileInfo) {
  make_file("data", "12345");
  vesk_file_info info{7, 7, 7, 7};
  ASSERT_EQ(vesk_filename_get_file_info(path("data").c_str(), &info), 1);
  EXPECT_EQ(info.is_regular_file, 1);
  EXPECT_EQ(info.is_directory, 0);
  EXPECT_EQ(info.size, 5);
  struct stat st;
  stat(path("data").c_str(), &st);
  EXPECT_EQ(info.modification_time, int64_t(st.st_mtime));
  ASSERT_EQ(vesk_filename_get_file_info(root_.c_str(), &info), 1);
  EXPECT_EQ(info.is_regular_file, 0);
  EXPECT_EQ(info.is_directory, 1);
  vesk_file_info untouched{3, 4, 5, 6};
  EXPECT_EQ(vesk_filename_get_file_info(path("missing").c_str(), &untouched), 0);
  EXPECT_EQ(untouched.is_directory, 3);
  EXPECT_EQ(untouched.size, 5);
  EXPECT_EQ(vesk_filename_get_file_info(path("data").c_str(), nullptr), 0);
  EXPECT_TRUE(notify_capture_contains("Error in vesk_filename_get_file_info(), NULL dest."));
  EXPECT_EQ(vesk_is_regular_file(path("data").c_str()), 1);
  EXPECT_EQ(vesk_is_regular_file(root_.c_str()), 0);
  EXPECT_EQ(vesk_is_directory(root_.c_str()), 1);
  EXPECT_EQ(vesk_file_exists(path("data").c_str()), 1);
  EXPECT_EQ(vesk_file_exists(path("nope").c_str()), 0);
}

TEST_F(file_helpers_test, PlatformWrappers) {
  make_file("gone");
  EXPECT_EQ(vesk_unlink(path("gone").c_str()), 0);
  EXPECT_EQ(vesk_unlink(path("gone").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  ASSERT_EQ(mkdir(path("d").c_str(), 0700), 0);
  EXPECT_EQ(vesk_rmdir(path("d").c_str()), 0);
  char here[4096];
  ASSERT_NE(vesk_getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(root_.c_str()), 0);
  char now[4096];
  EXPECT_EQ(std::string(vesk_getcwd(now, sizeof now)), root_);
  ASSERT_EQ(chdir(here), 0);
}

}  // namespace
