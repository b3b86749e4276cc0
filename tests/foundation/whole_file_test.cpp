// Whole files: written whole or not at all, only where asked, never through a link that is not the
// player's own; a new file never over a name that is taken, a replacing one only over a file (or
// the file a link of the player's leads to), with the old file as it was until the new one is
// whole; a failure names the file and the reason and leaves nothing behind. Each case runs both ways a file is started: without a name, and (file systems
// without such files) under a short temporary name.
#include "foundation/whole_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "tests/support/folder_files.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/unblocked_call.h"

namespace {

enum class way { unnamed, named };

class WholeFile : public ::testing::TestWithParam<way> {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/qm_whole_file_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    vesk_whole_file::use_named_temporaries(GetParam() == way::named);
    vesk_whole_file::forget_cleared_folders();
  }
  void TearDown() override {
    vesk_whole_file::use_named_temporaries(false);
    EXPECT_EQ(0, system(("chmod -R u+rwx '" + root_ + "' && rm -rf '" + root_ + "'").c_str()));
  }
  std::string path(const std::string &name) const { return root_ + "/" + name; }

  static int mode_of(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  }
  // Writes text as the new file at path: 1, or 0 with the reason in error.
  static int write_new(const std::string &path, const std::string &text, int mode,
                       std::string &error) {
    vesk_whole_file file;
    if (!file.open(path.c_str(), mode, vesk_whole_file_rule::make_new, error)) return 0;
    fputs(text.c_str(), file.file());
    return file.commit(error);
  }
  // Writes text as the file at path, replacing what is there: 1, or 0 with the reason in error
  // and the system's reason alone in reason.
  static int write_replacing(const std::string &path, const std::string &text, std::string &error,
                             std::string *reason = nullptr) {
    vesk_whole_file file;
    int ok = file.open(path.c_str(), VESK_ORDINARY_FILE_MODE, vesk_whole_file_rule::replace, error);
    if (ok) {
      fputs(text.c_str(), file.file());
      ok = file.commit(error);
    }
    if (reason) *reason = file.reason();
    return ok;
  }
  static ino_t inode_of(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  std::string root_;
};

TEST_P(WholeFile, HasItsContentsAndExactlyItsModeWhateverTheUmask) {
  const mode_t old_mask = umask(0);
  std::string error;
  const int secret = write_new(path("secret"), "s\n", 0600, error);
  const int open_to_all = write_new(path("public"), "p\n", 0644, error);
  umask(077);
  const int narrowed = write_new(path("public2"), "p2\n", 0644, error);
  umask(old_mask);
  ASSERT_EQ(1, secret);
  ASSERT_EQ(1, open_to_all);
  ASSERT_EQ(1, narrowed) << error;
  EXPECT_EQ(0600, mode_of(path("secret")));
  EXPECT_EQ(0644, mode_of(path("public")));
  EXPECT_EQ(0644, mode_of(path("public2")));
  EXPECT_EQ("s\n", contents_of(path("secret")));
  EXPECT_EQ("p2\n", contents_of(path("public2")));
  // Nothing but the files: no temporary is left.
  EXPECT_EQ((std::set<std::string>{"public", "public2", "secret"}), names_in(root_));
  // A name in the current folder, without a '/'.
  char here[4096];
  ASSERT_NE(nullptr, getcwd(here, sizeof here));
  ASSERT_EQ(0, chdir(root_.c_str()));
  const int relative = write_new("relative", "r", 0600, error);
  ASSERT_EQ(0, chdir(here));
  EXPECT_EQ(1, relative) << error;
  EXPECT_EQ("r", contents_of(path("relative")));
}

// A name that is taken, whatever is there, is left as it is: nothing is written through a link,
// a link to nothing does not make its target, nothing is replaced. So when the name is taken
// between the start and the putting in place.
TEST_P(WholeFile, ANameThatIsTakenIsLeftAsItIs) {
  FILE *f = fopen(path("target").c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fputs("the other user's file\n", f);
  fclose(f);
  ASSERT_EQ(0, symlink(path("target").c_str(), path("link").c_str()));
  ASSERT_EQ(0, symlink(path("nowhere").c_str(), path("dangling").c_str()));
  ASSERT_EQ(0, mkdir(path("folder").c_str(), 0755));
  ASSERT_EQ(0, mkfifo(path("pipe").c_str(), 0600));
  const std::set<std::string> before = names_in(root_);
  for (const char *name : {"target", "link", "dangling", "folder", "pipe"}) {
    SCOPED_TRACE(name);
    std::string error;
    vesk_whole_file file;
    errno = 0;
    EXPECT_EQ(0, file.open(path(name).c_str(), 0600, vesk_whole_file_rule::make_new, error));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ(path(name) + " exists already; nothing was written", error);
    EXPECT_EQ(nullptr, file.file());
  }
  // Taken while the file was written.
  for (const char *name : {"late_link", "late_file"}) {
    SCOPED_TRACE(name);
    std::string error;
    vesk_whole_file file;
    ASSERT_EQ(1, file.open(path(name).c_str(), 0600, vesk_whole_file_rule::make_new, error))
        << error;
    fputs("the new file\n", file.file());
    if (!strcmp(name, "late_link")) {
      ASSERT_EQ(0, symlink(path("nowhere").c_str(), path(name).c_str()));
    } else {
      FILE *late = fopen(path(name).c_str(), "wbx");
      ASSERT_NE(nullptr, late);
      fputs("late\n", late);
      fclose(late);
    }
    EXPECT_EQ(0, file.commit(error));
    EXPECT_EQ(path(name) + " exists already; nothing was written", error);
  }
  EXPECT_EQ("the other user's file\n", contents_of(path("target")));
  EXPECT_EQ("late\n", contents_of(path("late_file")));
  EXPECT_EQ(-1, mode_of(path("nowhere")));
  std::set<std::string> after = before;
  after.insert({"late_link", "late_file"});
  EXPECT_EQ(after, names_in(root_));
}

// The temporary name is short: every name the file system takes, up to its longest, works.
TEST_P(WholeFile, AnyNameTheFileSystemTakesWorks) {
  for (size_t length = 249; length <= 255; length++) {
    const std::string name(length, 'k');
    std::string error;
    EXPECT_EQ(1, write_new(path(name), "long", 0600, error)) << length << ": " << error;
    EXPECT_EQ("long", contents_of(path(name)));
  }
  const std::string too_long = path(std::string(256, 'k'));
  std::string error;
  EXPECT_EQ(0, write_new(too_long, "x", 0600, error));
  EXPECT_EQ("unable to make " + too_long + ": File name too long", error);
  EXPECT_EQ(7u, names_in(root_).size());
}

TEST_P(WholeFile, AFailureNamesTheFileAndItsReasonAndLeavesNothing) {
  ASSERT_EQ(0, mkdir(path("folder").c_str(), 0755));
  FILE *f = fopen(path("file").c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fclose(f);
  struct {
    std::string out;
    std::string error;
  } cases[] = {
      {path("no_such_folder/new"), "unable to make " + path("no_such_folder/new") + ": No such file or directory"},
      {path("file/new"), "unable to make " + path("file/new") + ": Not a directory"},
      {path("folder/"), "unable to make " + path("folder/") + ": Is a directory"},
      {"", "unable to make : No such file or directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.out);
    std::string error;
    EXPECT_EQ(0, write_new(c.out, "x", 0600, error));
    EXPECT_EQ(c.error, error);
  }
  // A folder its user cannot write (root gives its rights up for the call).
  ASSERT_EQ(0, chmod(root_.c_str(), 0755));
  ASSERT_EQ(0, chmod(path("folder").c_str(), 0555));
  std::string said;
  ASSERT_EQ(1, run_as_ordinary_user(
                   [&] {
                     std::string error;
                     return write_new(path("folder/new"), "x", 0600, error) ? "written" : error;
                   },
                   said));
  EXPECT_EQ("unable to make " + path("folder/new") + ": Permission denied", said);
  // A file that is never committed goes with its object.
  {
    std::string error;
    vesk_whole_file dropped;
    ASSERT_EQ(1, dropped.open(path("dropped").c_str(), 0600, vesk_whole_file_rule::make_new, error))
        << error;
    fputs("never in place", dropped.file());
  }
  std::string error;
  vesk_whole_file unopened;
  EXPECT_EQ(0, unopened.commit(error));
  EXPECT_EQ("no file open", error);
  EXPECT_EQ((std::set<std::string>{"file", "folder"}), names_in(root_));
  EXPECT_TRUE(names_in(path("folder")).empty());
}

// On a full disk, and on one mounted read-only, the file is refused with the system's reason and
// nothing of it is left.
TEST_P(WholeFile, AFullOrReadOnlyDiskLeavesNothingBehind) {
  small_tmpfs full;
  small_tmpfs read_only("size=64k", MS_RDONLY);
  if (!full.mounted() || !read_only.mounted()) GTEST_SKIP() << "no right to mount a file system";
  fill_up(full.path() + "/filler");
  const std::string out = full.path() + "/server.key";
  std::string error;
  EXPECT_EQ(0, write_new(out, std::string(16384, 'k'), 0600, error));
  EXPECT_EQ("unable to write " + out + ": No space left on device", error);
  EXPECT_EQ((std::set<std::string>{"filler"}), names_in(full.path()));
  const std::string refused = read_only.path() + "/server.key";
  EXPECT_EQ(0, write_new(refused, "k", 0600, error));
  EXPECT_EQ("unable to make " + refused + ": Read-only file system", error);
  EXPECT_TRUE(names_in(read_only.path()).empty());
}

// A replacing file: the old one stays exactly as it was until the new one is whole and takes its
// place; the same bytes leave the old file alone; the mode is the umask's, as for any new file.
TEST_P(WholeFile, AReplacingFileTakesTheOldOnesPlaceOnlyOnceWhole) {
  put_file(path("settings"), "old\n");
  std::string error;
  {
    vesk_whole_file file;
    ASSERT_EQ(1, file.open(path("settings").c_str(), VESK_ORDINARY_FILE_MODE,
                           vesk_whole_file_rule::replace, error))
        << error;
    fputs(std::string(200000, 'n').c_str(), file.file());
    EXPECT_EQ("old\n", contents_of(path("settings")));
    EXPECT_EQ(1, file.commit(error)) << error;
  }
  EXPECT_EQ(std::string(200000, 'n'), contents_of(path("settings")));
  EXPECT_EQ((std::set<std::string>{"settings"}), names_in(root_));

  const mode_t old_mask = umask(037);
  const int fresh = write_replacing(path("fresh"), "f", error);
  umask(old_mask);
  ASSERT_EQ(1, fresh) << error;
  EXPECT_EQ(0640, mode_of(path("fresh")));

  const ino_t before = inode_of(path("fresh"));
  ASSERT_EQ(1, write_replacing(path("fresh"), "f", error)) << error;
  EXPECT_EQ(before, inode_of(path("fresh")));
  ASSERT_EQ(1, write_replacing(path("fresh"), "g", error)) << error;
  EXPECT_NE(before, inode_of(path("fresh")));
  EXPECT_EQ("g", contents_of(path("fresh")));
  EXPECT_EQ((std::set<std::string>{"fresh", "settings"}), names_in(root_));
}

// A link at the name that the player (or root) owns, leading to a regular file of the player's,
// is followed: the file it leads to is replaced whole in its own folder and the link stays as it
// is, also through a chain of such links and a relative one. Any other link is refused with its
// reason, nothing written through it and the link left as it is. As root the other user's files
// and links are given away; otherwise those cases are left out.
TEST_P(WholeFile, AReplacingFileFollowsOnlyTheLinksOfThePlayersOwn) {
  const bool root = geteuid() == 0;
  const uid_t other = uid_t(kOrdinaryUserId - 1);
  ASSERT_EQ(0, mkdir(path("dotfiles").c_str(), 0700));
  ASSERT_EQ(0, mkdir(path("settings").c_str(), 0700));
  struct link_case {
    const char *name;
    bool needs_other_user;
    std::function<bool()> make;  // makes path("settings/" + name)
    const char *refusal;         // "" when followed to path("dotfiles/" + name)
  };
  auto at = [&](const std::string &name) { return path("settings/" + name); };
  auto target = [&](const std::string &name) { return path("dotfiles/" + name); };
  auto linked = [&](const std::string &name, const std::string &to) {
    return symlink(to.c_str(), at(name).c_str()) == 0;
  };
  auto kept_file = [&](const std::string &name) {
    put_file(target(name), "kept\n");
    return true;
  };
  auto give_away = [&](const std::string &p) { return lchown(p.c_str(), other, other) == 0; };
  const link_case cases[] = {
      {"own", false, [&] { return kept_file("own") && linked("own", target("own")); }, ""},
      {"relative", false,
       [&] { return kept_file("relative") && linked("relative", "../dotfiles/relative"); }, ""},
      {"chain", false,
       [&] {
         return kept_file("chain") && linked("chain.2", target("chain")) &&
                linked("chain", at("chain.2"));
       },
       ""},
      {"dangling", false, [&] { return linked("dangling", target("gone")); },
       "a link that cannot be followed: No such file or directory"},
      {"to_a_folder", false, [&] { return linked("to_a_folder", path("dotfiles")); },
       "a link to something that is not a regular file"},
      {"to_a_pipe", false,
       [&] {
         return mkfifo(target("pipe").c_str(), 0600) == 0 && linked("to_a_pipe", target("pipe"));
       },
       "a link to something that is not a regular file"},
      {"looping", false,
       [&] { return linked("looping", at("looping.2")) && linked("looping.2", at("looping")); },
       "a link that cannot be followed: Too many levels of symbolic links"},
      {"others_link", true,
       [&] {
         return kept_file("others_link") && linked("others_link", target("others_link")) &&
                give_away(at("others_link"));
       },
       "a link owned by another user"},
      {"to_others_file", true,
       [&] {
         return kept_file("to_others_file") && give_away(target("to_others_file")) &&
                linked("to_others_file", target("to_others_file"));
       },
       "a link to a file owned by another user"},
      {"through_others_link", true,
       [&] {
         return kept_file("through") && linked("through.2", target("through")) &&
                give_away(at("through.2")) && linked("through_others_link", at("through.2"));
       },
       "a link that leads through another user's link"},
  };
  for (const link_case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_other_user && !root) continue;
    ASSERT_TRUE(c.make());
    char before[4096] = "";
    ASSERT_GT(readlink(at(c.name).c_str(), before, sizeof before - 1), 0);
    const std::set<std::string> dotfiles = names_in(path("dotfiles"));
    std::string error, reason;
    const int written = write_replacing(at(c.name), "changed\n", error, &reason);
    char after[4096] = "";
    ASSERT_GT(readlink(at(c.name).c_str(), after, sizeof after - 1), 0);
    EXPECT_STREQ(before, after);
    EXPECT_EQ(dotfiles, names_in(path("dotfiles")));
    if (!*c.refusal) {
      EXPECT_EQ(1, written) << error;
      EXPECT_EQ("changed\n", contents_of(target(c.name)));
      continue;
    }
    EXPECT_EQ(0, written);
    EXPECT_EQ("unable to replace " + at(c.name) + ": " + c.refusal, error);
    EXPECT_EQ(c.refusal, reason);
  }
  EXPECT_EQ("kept\n", contents_of(target("others_link")));
  EXPECT_EQ("kept\n", contents_of(target("to_others_file")));
  EXPECT_EQ("kept\n", contents_of(target("through")));
  EXPECT_EQ(-1, mode_of(target("gone")));
}

// A file with other hard links is replaced whole all the same, and says so: writing into the
// shared file in place could leave every name of it half-written. The other name keeps the old
// contents; the next save, of a file with no other name, says nothing.
TEST_P(WholeFile, AReplacedFileWithOtherHardLinksSaysTheyKeepTheOldContents) {
  put_file(path("settings"), "old\n");
  ASSERT_EQ(0, link(path("settings").c_str(), path("dotfiles_copy").c_str()));
  vesk_whole_file file;
  std::string error;
  ASSERT_EQ(1, file.open(path("settings").c_str(), VESK_ORDINARY_FILE_MODE,
                         vesk_whole_file_rule::replace, error))
      << error;
  fputs("new\n", file.file());
  ASSERT_EQ(1, file.commit(error)) << error;
  EXPECT_EQ(1, file.other_links_broken());
  EXPECT_EQ("new\n", contents_of(path("settings")));
  EXPECT_EQ("old\n", contents_of(path("dotfiles_copy")));
  ASSERT_EQ(1, file.open(path("settings").c_str(), VESK_ORDINARY_FILE_MODE,
                         vesk_whole_file_rule::replace, error));
  fputs("newer\n", file.file());
  ASSERT_EQ(1, file.commit(error)) << error;
  EXPECT_EQ(0, file.other_links_broken());
}

// A work file made anew (renew): whatever is at the name, anyone's link, a named pipe, an earlier
// file, is replaced by the new file once it is whole, never followed, written through or waited
// on; a directory there, or a missing folder, is refused.
TEST_P(WholeFile, ARenewedFileReplacesWhateverIsThereButAFolder) {
  put_file(path("other"), "the other user's file\n");
  put_file(path("old"), "an earlier download\n");
  ASSERT_EQ(0, symlink(path("other").c_str(), path("link").c_str()));
  ASSERT_EQ(0, symlink(path("nowhere").c_str(), path("dangling").c_str()));
  ASSERT_EQ(0, mkfifo(path("pipe").c_str(), 0600));
  for (const char *name : {"old", "link", "dangling", "pipe", "new"}) {
    SCOPED_TRACE(name);
    int written = 0;
    std::string error;
    EXPECT_TRUE(call_returns_unblocked(path("pipe"), [&] {
                vesk_whole_file file;
                written = file.open(path(name).c_str(), VESK_ORDINARY_FILE_MODE,
                                    vesk_whole_file_rule::renew, error) &&
                          fputs("downloaded", file.file()) >= 0 && file.commit(error);
              }));
    EXPECT_EQ(1, written) << error;
    struct stat st;
    ASSERT_EQ(0, lstat(path(name).c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ("downloaded", contents_of(path(name)));
  }
  EXPECT_EQ("the other user's file\n", contents_of(path("other")));
  EXPECT_EQ(-1, mode_of(path("nowhere")));
  ASSERT_EQ(0, mkdir(path("folder").c_str(), 0755));
  for (const char *name : {"folder", "missing/file"}) {
    SCOPED_TRACE(name);
    vesk_whole_file file;
    std::string error;
    EXPECT_EQ(0, file.open(path(name).c_str(), VESK_ORDINARY_FILE_MODE, vesk_whole_file_rule::renew,
                           error));
    EXPECT_EQ(strcmp(name, "folder") ? "unable to make " + path(name) + ": No such file or directory"
                                     : "unable to replace " + path(name) + ": Is a directory",
              error);
  }
  EXPECT_EQ((std::set<std::string>{"dangling", "folder", "link", "new", "old", "other", "pipe"}),
            names_in(root_));
}

// A writer killed with its file under a temporary name leaves it there; the next file written in
// that folder clears it, and every other leftover of the player's that no writer holds, but
// never one a writer still holds, another user's, or a name of another form.
TEST_P(WholeFile, TemporariesLeftByAKilledWriterAreClearedBeforeTheNextSave) {
  vesk_whole_file::use_named_temporaries(true);
  put_file(path("settings"), "old\n");
  const pid_t writer = fork();
  ASSERT_NE(-1, writer);
  if (writer == 0) {
    vesk_whole_file file;
    std::string error;
    if (!file.open(path("settings").c_str(), VESK_ORDINARY_FILE_MODE, vesk_whole_file_rule::replace,
                   error))
      _exit(1);
    fputs("half", file.file());
    fflush(file.file());
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(writer, waitpid(writer, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status));
  std::set<std::string> left = names_in(root_);
  left.erase("settings");
  ASSERT_EQ(1u, left.size());
  const std::string killed = *left.begin();
  ASSERT_EQ(13u, killed.size());
  EXPECT_EQ("half", contents_of(path(killed)));
  // Others of the form: one still held by a writer, another user's; and names of other forms.
  put_file(path(".0123456v.new"), "held");
  const int held = ::open(path(".0123456v.new").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(0, flock(held, LOCK_EX));
  put_file(path(".abcdefgh.new"), "another user's");
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, chown(path(".abcdefgh.new").c_str(), kOrdinaryUserId, kOrdinaryUserId));
  }
  for (const char *name : {".abcdefgw.new", ".abcdefg.new", "abcdefghi.new", ".abcdefgh.old"})
    put_file(path(name), "not a temporary");
  std::string error;
  EXPECT_EQ(1, write_replacing(path("settings"), "new\n", error)) << error;
  close(held);
  EXPECT_EQ("new\n", contents_of(path("settings")));
  std::set<std::string> expected = {"settings", ".0123456v.new", ".abcdefgw.new", ".abcdefg.new",
                                    "abcdefghi.new", ".abcdefgh.old"};
  if (root) expected.insert(".abcdefgh.new");
  EXPECT_EQ(expected, names_in(root_));
}

// Another writer's first save in the folder clears leftovers, and may come between the making of
// a writer's temporary and its lock: it takes the fresh file, which nobody holds yet, for a
// leftover and removes it. The writer then makes another temporary, and its file is put in place
// all the same.
std::string other_writer_path;
std::string taken_name;
int other_writer_saved = -1;

void another_writer_clears_the_folder(int folder, const char *name) {
  // Once: the other writer's own temporary comes through here too.
  vesk_whole_file::between_making_and_holding(nullptr);
  taken_name = name;
  vesk_whole_file::forget_cleared_folders();
  vesk_whole_file other;
  std::string error;
  other_writer_saved = other.open(other_writer_path.c_str(), VESK_ORDINARY_FILE_MODE,
                                  vesk_whole_file_rule::replace, error);
  if (other_writer_saved) {
    fputs("the other writer's\n", other.file());
    other_writer_saved = other.commit(error);
  }
  // The clearing has removed the first writer's temporary before its lock.
  if (faccessat(folder, name, F_OK, AT_SYMLINK_NOFOLLOW) == 0) taken_name.clear();
}

TEST_P(WholeFile, ATemporaryTakenForALeftoverBeforeItsLockIsMadeAgain) {
  vesk_whole_file::use_named_temporaries(true);
  put_file(path("settings"), "old\n");
  other_writer_path = path("system");
  other_writer_saved = -1;
  vesk_whole_file::between_making_and_holding(another_writer_clears_the_folder);
  std::string error;
  const int written = write_replacing(path("settings"), "new\n", error);
  vesk_whole_file::between_making_and_holding(nullptr);
  ASSERT_EQ(1, other_writer_saved) << "the other writer did not save";
  ASSERT_FALSE(taken_name.empty())
      << "the other writer's clearing left the first writer's temporary in place";
  EXPECT_EQ(1, written) << error;
  EXPECT_EQ("new\n", contents_of(path("settings")));
  EXPECT_EQ("the other writer's\n", contents_of(path("system")));
  EXPECT_EQ((std::set<std::string>{"settings", "system"}), names_in(root_));
}

// A directory, a named pipe or a socket at the name is refused with its reason, without waiting
// for the pipe's reader; so is a directory put there while the file was written.
TEST_P(WholeFile, AReplacingFileRefusesWhatIsNoFile) {
  ASSERT_EQ(0, mkdir(path("folder").c_str(), 0755));
  ASSERT_EQ(0, mkfifo(path("pipe").c_str(), 0600));
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", path("socket").c_str());
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address));
  close(listener);
  const std::set<std::string> before = names_in(root_);
  struct {
    const char *name;
    const char *reason;
  } cases[] = {{"folder", "Is a directory"},
               {"pipe", "not a regular file"},
               {"socket", "not a regular file"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string error, reason;
    int written = -1;
    EXPECT_TRUE(call_returns_unblocked(path("pipe"), [&] {
                written = write_replacing(path(c.name), "x", error, &reason);
              }));
    EXPECT_EQ(0, written);
    EXPECT_EQ("unable to replace " + path(c.name) + ": " + c.reason, error);
    EXPECT_EQ(c.reason, reason);
  }
  std::string error;
  {
    vesk_whole_file file;
    ASSERT_EQ(1, file.open(path("late").c_str(), VESK_ORDINARY_FILE_MODE,
                           vesk_whole_file_rule::replace, error));
    fputs("late", file.file());
    ASSERT_EQ(0, mkdir(path("late").c_str(), 0755));
    EXPECT_EQ(0, file.commit(error));
  }
  EXPECT_EQ("unable to put " + path("late") + " in place: Is a directory", error);
  std::set<std::string> after = before;
  after.insert("late");
  EXPECT_EQ(after, names_in(root_));
  EXPECT_TRUE(names_in(path("late")).empty());
}

// A write that fails (a full disk) leaves the old file byte for byte and nothing else, and says
// which file and why.
TEST_P(WholeFile, AFailedReplacementLeavesTheOldFileAsItWas) {
  put_file(path("settings"), "old\n");
  std::string error, reason;
  vesk_whole_file::fail_writes_with(ENOSPC);
  const int written = write_replacing(path("settings"), std::string(100000, 'n'), error, &reason);
  vesk_whole_file::fail_writes_with(0);
  EXPECT_EQ(0, written);
  EXPECT_EQ("unable to write " + path("settings") + ": No space left on device", error);
  EXPECT_EQ("No space left on device", reason);
  EXPECT_EQ("old\n", contents_of(path("settings")));
  EXPECT_EQ((std::set<std::string>{"settings"}), names_in(root_));

  small_tmpfs full;
  if (!full.mounted()) GTEST_SKIP() << "no right to mount a file system";
  const std::string on_disk = full.path() + "/export.html";
  put_file(on_disk, "<html>the earlier export</html>\n");
  fill_up(full.path() + "/filler");
  EXPECT_EQ(0, write_replacing(on_disk, std::string(16384, 'n'), error, &reason));
  EXPECT_EQ("unable to write " + on_disk + ": No space left on device", error);
  EXPECT_EQ("<html>the earlier export</html>\n", contents_of(on_disk));
  EXPECT_EQ((std::set<std::string>{"export.html", "filler"}), names_in(full.path()));
}

INSTANTIATE_TEST_SUITE_P(BothWays, WholeFile, ::testing::Values(way::unnamed, way::named),
                         [](const ::testing::TestParamInfo<way> &info) {
                           return info.param == way::unnamed ? "Unnamed" : "NamedTemporary";
                         });

}  // namespace
