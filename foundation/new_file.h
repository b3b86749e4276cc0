// A new file, written whole or not at all, only where it was asked for.
//
// The name must not exist yet, whatever would be there: a file, a directory, a link (one that
// leads nowhere too). The contents go to a file with no name in the name's folder (or, on a file
// system without such files, one with a short name of its own, so that any name the file system
// takes works), which is flushed to the disk and then given the name. Nothing is followed or
// replaced on the way: a name that turns up meanwhile is left as it is and the new file dropped.
// Until commit succeeds nothing of the new file is to be seen under the name, and a failure at
// any step leaves nothing behind.
//
// The mode is the file's from its creation on, exactly as asked (the umask does not narrow it):
// a secret is never open to others, not even while it is written.
//
// Every failure names the file as the caller gave it, with the system's reason:
//   "<path> exists already; nothing was written"
//   "unable to make <path>: <reason>"       (its folder missing, not writable, ...)
//   "unable to write <path>: <reason>"      (a full disk, ...)
//   "unable to put <path> in place: <reason>"
// One thread per object.
#pragma once

#include <cstdio>
#include <string>

class vesk_new_file {
 public:
  vesk_new_file() = default;
  // A file not committed is dropped.
  ~vesk_new_file();
  vesk_new_file(const vesk_new_file &) = delete;
  vesk_new_file &operator=(const vesk_new_file &) = delete;

  // Starts the file that commit will name path. 1 and file() usable; 0 with the reason in error
  // (an empty path, or one ending in '/', names no file).
  int open(const char *path, int mode, std::string &error);
  // Where the contents go (gathered in memory, written at commit); null unless open succeeded.
  FILE *file() const { return file_; }
  // Flushes the contents to the disk and names the file. 1 when it is in place; 0 with the
  // reason in error, and nothing left behind.
  int commit(std::string &error);

  // Tests: take the way of file systems that have no files without a name (a short temporary
  // name, then the name), on any file system. Not for use while a file is open.
  static void use_named_temporaries(bool named);

 private:
  int fail(const char *before, const char *after, int error_number, std::string &error);
  int put_in_place();
  void discard();

  FILE *file_ = nullptr;
  char *contents_ = nullptr;
  size_t size_ = 0;
  int descriptor_ = -1;  // the new file
  int folder_ = -1;
  std::string path_;
  std::string name_;       // the last part of path_, made in folder_
  std::string temporary_;  // the temporary name, when the file has one
};
