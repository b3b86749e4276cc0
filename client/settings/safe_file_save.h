// Replaces a settings file without ever leaving half of one behind: the new contents go to a
// temporary file in the same directory, which is flushed to the disk, closed and then renamed
// over the old file. Until commit succeeds the old file stays exactly as it was; a failure at
// any step (open, a write, the flush, the close, the rename) is reported and the temporary
// file removed.
//
// Files are opened through vesk_fopen, so a test can put a failing file in place of the
// temporary one. One thread per object.
#pragma once

#include <cstdio>
#include <string>

class safe_file_save {
 public:
  safe_file_save() = default;
  // An uncommitted temporary file is closed and removed.
  ~safe_file_save();
  safe_file_save(const safe_file_save &) = delete;
  safe_file_save &operator=(const safe_file_save &) = delete;

  // Creates the temporary file beside path (path + ".tmp" + 6 random characters, created
  // exclusively). 1 and file() usable; 0 with the reason in error.
  int open(const char *path, std::string &error);
  // Where to write the new contents; null unless open succeeded.
  FILE *file() const { return file_; }
  // Flushes, syncs and closes the temporary file and renames it over the target. 1 when the
  // new file is in place (or the target already held exactly these bytes: then the temporary
  // file is removed and the target left alone); 0 with the reason in error, the old file
  // untouched.
  int commit(std::string &error);

  const std::string &temporary_path() const { return temporary_; }
  // Why the last open or commit failed, for a message that names the target itself: the
  // system's reason alone, or error (the text open or commit gave) for a failure that has none.
  std::string system_reason(const std::string &error) const;

 private:
  void discard();

  FILE *file_ = nullptr;
  std::string target_;
  std::string temporary_;
  int error_code_ = 0;
};
