// A small file system of a test's own, to fill up or to have refuse writes: a tmpfs mounted on a
// fresh folder under the system's temp directory while the object lives, then unmounted and the
// folder removed. Without the right to mount, mounted() is false (the test then skips).
#pragma once

#include <string>

class small_tmpfs {
 public:
  // options: the tmpfs options; flags: mount flags (MS_RDONLY, say).
  explicit small_tmpfs(const char *options = "size=64k,mode=0700", unsigned long flags = 0);
  ~small_tmpfs();
  small_tmpfs(const small_tmpfs &) = delete;
  small_tmpfs &operator=(const small_tmpfs &) = delete;

  bool mounted() const { return mounted_; }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// Fills the file system that holds path, a new file there: it grows until a write fails.
void fill_up(const std::string &path);
