// Save Logfile: the export the dialog's filter selects, written whole over the chosen file; a
// failure keeps what was there, leaves nothing else, and is told with the file and the reason,
// never as saved.
#include "client/save_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/logfile.h"
#include "tests/client/client_test_dirs.h"
#include "tests/client/failing_file_seam.h"
#include "tests/support/folder_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/unblocked_call.h"

namespace {

class fake_display : public save_log_source {
 public:
  void write_html_log(FILE *file) override { fputs("<html>scrollback</html>\n", file); }
  void write_text_log(FILE *file) override { fputs("scrollback\r\n", file); }
};

// An export larger than any stream buffer: a full disk refuses it part way.
class long_display : public save_log_source {
 public:
  void write_html_log(FILE *file) override {
    for (int i = 0; i < 5000; i++) fprintf(file, "<span class=\"white\">line %d</span>\n", i);
  }
  void write_text_log(FILE *file) override { write_html_log(file); }
};

std::string not_saved(const char *what, const std::string &path, const std::string &reason) {
  return "\n\nError - unable to " + std::string(what) + " file '" + path + "': " + reason +
         ".\nLogfile was not saved!\n\n";
}

const std::string kEarlierExport =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html><body><pre><tt>\n"
    "<span class=\"white\">the earlier export</span>\n</tt></pre></body>\n</html>\n";

// Whether the earlier export is still there byte for byte; what is there instead is told by its
// size and beginning, not whole.
::testing::AssertionResult still_the_earlier_export(const std::string &path) {
  const std::string now = read_file(path);
  if (now == kEarlierExport) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " holds " << now.size() << " bytes, beginning '"
                                       << now.substr(0, 60) << "'";
}

// A path chosen in the dialog that is refused as one of the client's own files, and why.
struct refused_path {
  std::string path;
  std::string reason;
};
const std::string kLogFile = "it is the client's own log file";
const std::string kSettingsFile = "it is the client's own settings file";
const std::string kUpdaterFile = "it is the soundpack updater's own file";

// Saves the export as each path: each must be refused, with its reason.
void expect_refused(const std::vector<refused_path> &cases) {
  fake_display display;
  for (const refused_path &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(not_saved("open", c.path, c.reason), save_log_to_file(display, c.path.c_str(), 0));
  }
}

TEST(SaveLog, TheSelectedFilterPicksTheFormatWhateverTheName) {
  scratch_dir dir;
  fake_display display;
  struct save_case {
    const char *name;
    int filter;
    const char *contents;
    const char *message;
  } cases[] = {
      {"log.html", 0, "<html>scrollback</html>\n", "\n\nHTML log saved to file '"},
      {"log.html", 1, "scrollback\r\n", "\n\nPlain text log saved to file '"},
      {"log.txt", 0, "<html>scrollback</html>\n", "\n\nHTML log saved to file '"},
      {"log", 1, "scrollback\r\n", "\n\nPlain text log saved to file '"},
  };
  for (const save_case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " filter " + std::to_string(c.filter));
    std::string path = dir.file(c.name);
    write_file(path, "an older, longer file that is replaced whole");
    EXPECT_EQ(save_log_to_file(display, path.c_str(), c.filter), c.message + path + "'.\n\n");
    EXPECT_EQ(read_file(path), c.contents);  // bytes as they are: the CR stays
  }
  EXPECT_EQ((std::set<std::string>{"log", "log.html", "log.txt"}), names_in(dir.path()));
}

// A save that cannot be written (a full disk) keeps the earlier export byte for byte, leaves no
// other file, and says so with the file and the reason.
TEST(SaveLog, AFailedSaveKeepsTheEarlierExportAndSaysWhy) {
  scratch_dir dir;
  long_display display;
  const std::string path = dir.file("export.html");
  write_file(path, kEarlierExport);
  std::string said;
  {
    failing_file_seam full_disk;
    said = save_log_to_file(display, path.c_str(), 0);
  }
  EXPECT_EQ(not_saved("write", path, "No space left on device"), said);
  EXPECT_TRUE(still_the_earlier_export(path));
  EXPECT_EQ((std::set<std::string>{"export.html"}), names_in(dir.path()));

  small_tmpfs disk;
  if (!disk.mounted()) GTEST_SKIP() << "no right to mount a file system";
  const std::string on_disk = disk.path() + "/export.html";
  write_file(on_disk, kEarlierExport);
  fill_up(disk.path() + "/filler");
  EXPECT_EQ(not_saved("write", on_disk, "No space left on device"),
            save_log_to_file(display, on_disk.c_str(), 0));
  EXPECT_TRUE(still_the_earlier_export(on_disk));
  EXPECT_EQ((std::set<std::string>{"export.html", "filler"}), names_in(disk.path()));
}

// A name that cannot take the export is refused with its reason, without waiting on a named
// pipe's reader; a place the player cannot write says so.
TEST(SaveLog, ANameThatIsNoFileOrCannotBeWrittenIsRefusedWithItsReason) {
  scratch_dir dir;
  fake_display display;
  ASSERT_EQ(0, mkdir(dir.file("folder").c_str(), 0755));
  ASSERT_EQ(0, mkfifo(dir.file("pipe").c_str(), 0600));
  struct {
    std::string path;
    std::string said;
  } cases[] = {
      {dir.file("pipe"), not_saved("open", dir.file("pipe"), "not a regular file")},
      {"/dev/null", not_saved("open", "/dev/null", "not a regular file")},
      {dir.file("folder"), not_saved("open", dir.file("folder"), "Is a directory")},
      {dir.file("no/such/dir/log.html"),
       not_saved("open", dir.file("no/such/dir/log.html"), "No such file or directory")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    std::string said;
    EXPECT_TRUE(call_returns_unblocked(dir.file("pipe"), [&] {
                said = save_log_to_file(display, c.path.c_str(), 0);
              }));
    EXPECT_EQ(c.said, said);
  }
  EXPECT_EQ((std::set<std::string>{"folder", "pipe"}), names_in(dir.path()));

  // A folder its user cannot write (root gives its rights up for the call).
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
  ASSERT_EQ(0, chmod(dir.file("folder").c_str(), 0555));
  const std::string refused = dir.file("folder/log.html");
  std::string said;
  ASSERT_EQ(1, run_as_ordinary_user(
                   [&] { return save_log_to_file(display, refused.c_str(), 0); }, said));
  EXPECT_EQ(not_saved("open", refused, "Permission denied"), said);
  EXPECT_TRUE(names_in(dir.file("folder")).empty());
}

// The client's own files are no place for an export: the open log (under any name that leads to
// it), the files of the configuration directory that the client reads and writes, and the
// soundpack updater's own. Each is refused with the reason and left as it is; any other name in
// the configuration directory takes the export.
TEST(SaveLog, TheClientsOwnFilesAreRefusedWithTheReason) {
  scratch_dir home, elsewhere;
  entered_config_directory config(home.path());
  ASSERT_EQ(1, config.entered());
  const std::string dir = config.path();
  for (const char *folder : {"char_configs", "soundpack", "soundpack/tmp"})
    ASSERT_EQ(0, mkdir((dir + "/" + folder).c_str(), 0700)) << folder;
  for (const char *name : {"quellmoor.cfg", "wendle_log.txt", "char_configs/Ana.cfg",
                           "soundpack/update_manifest.lst", "soundpack/download.lck",
                           "soundpack/tmp/update.tmp"})
    write_file(dir + "/" + name, "kept");
  log_capture open_log;
  const std::string log = logfile_name();
  ASSERT_EQ(0, link(log.c_str(), elsewhere.file("alias.log").c_str()));
  ASSERT_EQ(0, symlink((dir + "/quellmoor.cfg").c_str(), elsewhere.file("link.html").c_str()));
  expect_refused({
      {dir + "/quellmoor.cfg", kSettingsFile},
      {dir + "/wendle_log.txt", kLogFile},
      {dir + "/char_configs/Ana.cfg", kSettingsFile},
      {dir + "/char_configs/New.cfg", kSettingsFile},
      {dir + "/soundpack/update_manifest.lst", kUpdaterFile},
      {dir + "/soundpack/download.lck", kUpdaterFile},
      {dir + "/soundpack/tmp/update.tmp", kUpdaterFile},
      {log, kLogFile},
      {elsewhere.file("alias.log"), kLogFile},
      {elsewhere.file("link.html"), kSettingsFile},
  });
  EXPECT_EQ(std::string::npos, open_log.text().find("scrollback"));
  for (const char *name : {"quellmoor.cfg", "wendle_log.txt", "char_configs/Ana.cfg",
                           "soundpack/update_manifest.lst", "soundpack/download.lck",
                           "soundpack/tmp/update.tmp"})
    EXPECT_EQ("kept", read_file(dir + "/" + name)) << name;
  EXPECT_FALSE(file_exists(dir + "/char_configs/New.cfg"));
  const std::string saved = dir + "/saved.html";
  fake_display display;
  EXPECT_EQ("\n\nHTML log saved to file '" + saved + "'.\n\n",
            save_log_to_file(display, saved.c_str(), 0));
}

// The client's own files are known by the file itself, not by the name the player chose: another
// hard link to one, the file that a link of the player's own (a chain of them) leads to, and a
// file not made yet where the client will make one through the player's link. Each is refused,
// and stays as it was (or is not made).
TEST(SaveLog, TheClientsOwnFilesAreKnownByTheFileItself) {
  scratch_dir home, dotfiles, elsewhere;
  entered_config_directory config(home.path());
  ASSERT_EQ(1, config.entered());
  const std::string dir = config.path();
  for (const char *folder : {"char_configs", "soundpack"})
    ASSERT_EQ(0, mkdir((dir + "/" + folder).c_str(), 0700)) << folder;
  ASSERT_EQ(0, mkdir(dotfiles.file("chain").c_str(), 0700));
  for (const char *name : {"char_configs/Ana.cfg", "soundpack/download.lck"})
    write_file(dir + "/" + name, "kept");
  for (const char *name : {"quellmoor.cfg", "Bea.cfg"}) write_file(dotfiles.file(name), "kept");
  // The player's links, as GNU stow makes them; Bea's through a chain of two; Cid's and the
  // manifest's lead where nothing is yet.
  ASSERT_EQ(0, symlink(dotfiles.file("quellmoor.cfg").c_str(), (dir + "/quellmoor.cfg").c_str()));
  ASSERT_EQ(0, symlink(dotfiles.file("chain/Bea.cfg").c_str(),
                       (dir + "/char_configs/Bea.cfg").c_str()));
  ASSERT_EQ(0, symlink("../Bea.cfg", dotfiles.file("chain/Bea.cfg").c_str()));
  ASSERT_EQ(0, symlink(dotfiles.file("Cid.cfg").c_str(), (dir + "/char_configs/Cid.cfg").c_str()));
  ASSERT_EQ(0, symlink(dotfiles.file("manifest.lst").c_str(),
                       (dir + "/soundpack/update_manifest.lst").c_str()));
  // Hard links elsewhere, the settings file's to the file its link leads to.
  const struct {
    std::string file, alias;
  } hard_links[] = {{dotfiles.file("quellmoor.cfg"), elsewhere.file("quellmoor.cfg")},
                    {dir + "/char_configs/Ana.cfg", elsewhere.file("Ana.cfg")},
                    {dir + "/soundpack/download.lck", elsewhere.file("download.lck")}};
  for (const auto &h : hard_links) ASSERT_EQ(0, link(h.file.c_str(), h.alias.c_str())) << h.file;
  expect_refused({
      {elsewhere.file("quellmoor.cfg"), kSettingsFile},
      {elsewhere.file("Ana.cfg"), kSettingsFile},
      {elsewhere.file("download.lck"), kUpdaterFile},
      {dotfiles.file("quellmoor.cfg"), kSettingsFile},
      {dotfiles.file("Bea.cfg"), kSettingsFile},
      {dotfiles.file("chain/Bea.cfg"), kSettingsFile},
      {dotfiles.file("Cid.cfg"), kSettingsFile},
      {dotfiles.file("manifest.lst"), kUpdaterFile},
  });
  for (const std::string &kept :
       {elsewhere.file("quellmoor.cfg"), elsewhere.file("Ana.cfg"), elsewhere.file("download.lck"),
        dotfiles.file("quellmoor.cfg"), dotfiles.file("Bea.cfg")})
    EXPECT_EQ("kept", read_file(kept)) << kept;
  EXPECT_EQ((std::set<std::string>{"quellmoor.cfg", "Bea.cfg", "chain"}),
            names_in(dotfiles.path()));
  // Another file there is no file of the client's.
  const std::string other = dotfiles.file("log.html");
  fake_display display;
  EXPECT_EQ("\n\nHTML log saved to file '" + other + "'.\n\n",
            save_log_to_file(display, other.c_str(), 0));
}

// A link of the player's own at the chosen name is followed: the file it leads to takes the
// export, whole, and the link stays. Another user's link is refused with the reason. A file with
// another hard link is replaced whole all the same, and the confirmation says that the other
// name keeps the earlier file.
TEST(SaveLog, OnlyThePlayersLinksAreFollowedAndAHardLinkIsTold) {
  scratch_dir dir, dotfiles;
  fake_display display;
  write_file(dotfiles.file("log.html"), kEarlierExport);
  ASSERT_EQ(0, symlink(dotfiles.file("log.html").c_str(), dir.file("log.html").c_str()));
  EXPECT_EQ("\n\nHTML log saved to file '" + dir.file("log.html") + "'.\n\n",
            save_log_to_file(display, dir.file("log.html").c_str(), 0));
  EXPECT_EQ("<html>scrollback</html>\n", read_file(dotfiles.file("log.html")));
  char text[4096];
  const ssize_t length = readlink(dir.file("log.html").c_str(), text, sizeof text);
  EXPECT_EQ(dotfiles.file("log.html"), std::string(text, length > 0 ? size_t(length) : 0));

  ASSERT_EQ(0, link(dotfiles.file("log.html").c_str(), dir.file("hard.html").c_str()));
  EXPECT_EQ("\n\nPlain text log saved to file '" + dir.file("hard.html") + "'.\n\n" +
                kOtherLinksKeepTheEarlierFile,
            save_log_to_file(display, dir.file("hard.html").c_str(), 1));
  EXPECT_EQ("scrollback\r\n", read_file(dir.file("hard.html")));
  EXPECT_EQ("<html>scrollback</html>\n", read_file(dotfiles.file("log.html")));

  if (geteuid() != 0) return;
  write_file(dotfiles.file("theirs.html"), kEarlierExport);
  ASSERT_EQ(0, symlink(dotfiles.file("theirs.html").c_str(), dir.file("theirs.html").c_str()));
  ASSERT_EQ(0, lchown(dir.file("theirs.html").c_str(), kOrdinaryUserId, kOrdinaryUserId));
  EXPECT_EQ(not_saved("open", dir.file("theirs.html"), "a link owned by another user"),
            save_log_to_file(display, dir.file("theirs.html").c_str(), 0));
  EXPECT_TRUE(still_the_earlier_export(dotfiles.file("theirs.html")));
}

}  // namespace
