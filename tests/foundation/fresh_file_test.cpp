// A work file made anew at its name: what was there (a file, a link, one leading nowhere, a
// named pipe) is replaced by a new empty file, never written through and never waited on; a
// directory there is refused.
#include "foundation/fresh_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/folder_files.h"
#include "tests/support/unblocked_call.h"

namespace {

// Runs vesk_open_fresh_file against real entries in a scratch folder that SetUp makes for each
// test and TearDown removes. One test opens occupied names and a free one, writes through the
// returned stream and then examines the name; the other checks refusals by null and errno. Names
// are examined with lstat, because stat would follow a link left in place and report its target.
class FreshFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char templ[] = "/tmp/qm_fresh_file_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
  }
  void TearDown() override { EXPECT_EQ(0, system(("rm -rf '" + root_ + "'").c_str())); }
  std::string path(const std::string &name) const { return root_ + "/" + name; }

  std::string root_;
};

TEST_F(FreshFile, WhatIsAtTheNameIsReplacedNeverWrittenThrough) {
  put_file(path("other"), "the other user's file\n");
  put_file(path("old"), "an earlier download\n");
  ASSERT_EQ(0, symlink(path("other").c_str(), path("link").c_str()));
  // The target is never created, so an open that followed this link would create it.
  ASSERT_EQ(0, symlink(path("nowhere").c_str(), path("dangling").c_str()));
  // Opening a pipe for writing normally waits for a reader, and none is started here.
  ASSERT_EQ(0, mkfifo(path("pipe").c_str(), 0600));
  for (const char *name : {"old", "link", "dangling", "pipe", "new"}) {
    SCOPED_TRACE(name);
    FILE *file = nullptr;
    EXPECT_EQ(1, call_returns_unblocked(path("pipe"),
                                        [&] { file = vesk_open_fresh_file(path(name).c_str()); }));
    ASSERT_NE(nullptr, file);
    fputs("downloaded", file);
    EXPECT_EQ(0, fclose(file));
    struct stat st;
    ASSERT_EQ(0, lstat(path(name).c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ("downloaded", contents_of(path(name)));
  }
  EXPECT_EQ("the other user's file\n", contents_of(path("other")));
  struct stat st;
  // Still absent: nothing was created through "dangling".
  EXPECT_NE(0, lstat(path("nowhere").c_str(), &st));
}

TEST_F(FreshFile, ADirectoryOrAMissingFolderIsRefused) {
  ASSERT_EQ(0, mkdir(path("folder").c_str(), 0755));
  // Cleared so that an earlier error cannot satisfy the check below.
  errno = 0;
  EXPECT_EQ(nullptr, vesk_open_fresh_file(path("folder").c_str()));
  EXPECT_EQ(EISDIR, errno);
  errno = 0;
  EXPECT_EQ(nullptr, vesk_open_fresh_file(path("missing/file").c_str()));
  EXPECT_EQ(ENOENT, errno);
  struct stat st;
  ASSERT_EQ(0, lstat(path("folder").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
