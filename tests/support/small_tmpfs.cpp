/*
 * Pairs a private mount with a writer that exhausts it; either step of the set-up may fail alone,
 * so the folder and the mount are undone separately.
 */
#include "tests/support/small_tmpfs.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

small_tmpfs::small_tmpfs(const char *options, unsigned long flags) {
  const char *base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qm_small_tmpfs_XXXXXX";
  if (!mkdtemp(&pattern[0])) return;
  path_ = pattern;
  mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", flags, options) == 0;
}

small_tmpfs::~small_tmpfs() {
  // Detaching succeeds even while a file there is still open.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  if (!path_.empty()) rmdir(path_.c_str());
}

void fill_up(const std::string &path) {
  FILE *filler = fopen(path.c_str(), "wbx");
  ASSERT_NE(filler, nullptr) << path;
  char block[512] = {};
  // Flushing every block makes a full file system show at once.
  while (fwrite(block, 1, sizeof block, filler) == sizeof block && fflush(filler) == 0) {
  }
  fclose(filler);
}
