// New files: written whole or not at all, only where asked, never through a link or over a name
// that is taken; a failure names the file and the reason and leaves nothing behind. Each case
// runs both ways a file is started: without a name, and (file systems without such files) under
// a short temporary name.
#include "foundation/new_file.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "tests/support/ordinary_user.h"
#include "tests/support/small_tmpfs.h"

namespace {

enum class way { unnamed, named };

class NewFile : public ::testing::TestWithParam<way> {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/qm_new_file_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    vesk_new_file::use_named_temporaries(GetParam() == way::named);
  }
  void TearDown() override {
    vesk_new_file::use_named_temporaries(false);
    EXPECT_EQ(0, system(("chmod -R u+rwx '" + root_ + "' && rm -rf '" + root_ + "'").c_str()));
  }
  std::string path(const std::string &name) const { return root_ + "/" + name; }

  static std::set<std::string> names_in(const std::string &dir) {
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
      while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.insert(e->d_name);
      closedir(d);
    }
    return names;
  }
  static std::string contents_of(const std::string &path) {
    std::string text;
    if (FILE *f = fopen(path.c_str(), "rb")) {
      for (int c; (c = fgetc(f)) != EOF;) text.push_back(char(c));
      fclose(f);
    }
    return text;
  }
  static int mode_of(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  }
  // Writes text as the new file at path: 1, or 0 with the reason in error.
  static int write_new(const std::string &path, const std::string &text, int mode,
                       std::string &error) {
    vesk_new_file file;
    if (!file.open(path.c_str(), mode, error)) return 0;
    fputs(text.c_str(), file.file());
    return file.commit(error);
  }

  std::string root_;
};

TEST_P(NewFile, HasItsContentsAndExactlyItsModeWhateverTheUmask) {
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
TEST_P(NewFile, ANameThatIsTakenIsLeftAsItIs) {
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
    vesk_new_file file;
    errno = 0;
    EXPECT_EQ(0, file.open(path(name).c_str(), 0600, error));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ(path(name) + " exists already; nothing was written", error);
    EXPECT_EQ(nullptr, file.file());
  }
  // Taken while the file was written.
  for (const char *name : {"late_link", "late_file"}) {
    SCOPED_TRACE(name);
    std::string error;
    vesk_new_file file;
    ASSERT_EQ(1, file.open(path(name).c_str(), 0600, error)) << error;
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
TEST_P(NewFile, AnyNameTheFileSystemTakesWorks) {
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

TEST_P(NewFile, AFailureNamesTheFileAndItsReasonAndLeavesNothing) {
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
    vesk_new_file dropped;
    ASSERT_EQ(1, dropped.open(path("dropped").c_str(), 0600, error)) << error;
    fputs("never in place", dropped.file());
  }
  std::string error;
  vesk_new_file unopened;
  EXPECT_EQ(0, unopened.commit(error));
  EXPECT_EQ("no file open", error);
  EXPECT_EQ((std::set<std::string>{"file", "folder"}), names_in(root_));
  EXPECT_TRUE(names_in(path("folder")).empty());
}

// On a full disk, and on one mounted read-only, the file is refused with the system's reason and
// nothing of it is left.
TEST_P(NewFile, AFullOrReadOnlyDiskLeavesNothingBehind) {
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

INSTANTIATE_TEST_SUITE_P(BothWays, NewFile, ::testing::Values(way::unnamed, way::named),
                         [](const ::testing::TestParamInfo<way> &info) {
                           return info.param == way::unnamed ? "Unnamed" : "NamedTemporary";
                         });

}  // namespace
