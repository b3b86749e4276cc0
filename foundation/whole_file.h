// A file written whole, then given its name: until commit succeeds nothing of the new file is to
// be seen under the name, and a failure at any step leaves nothing of it behind (a kill may leave
// a short temporary name on a file system without files that have no name). The contents go to a
// file with no name in the name's folder (or, on a file system without such files, one with a
// short name of its own, so that any name the file system takes works), which is flushed to the
// disk and then given the name.
//
// The name's last part is never followed: what is at the name is looked at as it is. The folder
// part is an ordinary path, so links in it are followed. The rule chooses what may be at the name:
//   make_new  The name must be free, whatever would be there (a file, a directory, a link, one
//             that leads nowhere): a name that turns up meanwhile is left as it is and the new
//             file dropped. The mode is the file's from its creation on, exactly as asked (the
//             umask does not narrow it): a secret is never open to others, not even while it is
//             written.
//   replace   A regular file or a link at the name is replaced (the new file is renamed over it:
//             the old file stays as it was until then, and a link is never written through); a
//             directory, named pipe, device or socket there is refused. When the name already
//             holds exactly the new bytes it is left alone. The mode is narrowed by the umask,
//             as for any file the program creates.
//
// Every failure names the file as the caller gave it, with the reason:
//   "<path> exists already; nothing was written"   (make_new)
//   "unable to replace <path>: <reason>"           (replace: "Is a directory", "not a regular
//                                                   file")
//   "unable to make <path>: <reason>"              (its folder missing, not writable, ...)
//   "unable to write <path>: <reason>"             (a full disk, ...)
//   "unable to put <path> in place: <reason>"
// and reason() gives the reason alone. Every write is checked: the first one that fails is the
// reason, never what the stream did after it.
//
// What is written passes through one buffer of the object's own, wiped when the file is
// committed or dropped, so a secret leaves no copy in freed memory. One thread per object.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

enum class vesk_whole_file_rule { make_new, replace };

// The mode of a file that holds nothing secret, before the umask narrows it: what fopen gives.
constexpr int VESK_ORDINARY_FILE_MODE = 0666;

class vesk_whole_file {
 public:
  vesk_whole_file() = default;
  // A file not committed is dropped.
  ~vesk_whole_file();
  vesk_whole_file(const vesk_whole_file &) = delete;
  vesk_whole_file &operator=(const vesk_whole_file &) = delete;

  // Starts the file that commit will name path. 1 and file() usable; 0 with the text in error
  // and errno set (an empty path, or one ending in '/', names no file). Never blocks on what is
  // at the name.
  int open(const char *path, int mode, vesk_whole_file_rule rule, std::string &error);
  // Where the contents go; null unless open succeeded.
  FILE *file() const { return file_; }
  // Flushes the contents to the disk and names the file. 1 when it is in place; 0 with the text
  // in error, and nothing of the new file left behind.
  int commit(std::string &error);
  // Why the last open or commit failed, without the file: the system's text ("No space left on
  // device") or "not a regular file".
  const std::string &reason() const { return reason_; }

  // Tests: take the way of file systems that have no files without a name (a short temporary
  // name, then the name), on any file system. Not for use while a file is open.
  static void use_named_temporaries(bool named);
  // Tests: from now on every write of every whole file fails with this error number, as on a
  // full disk for ENOSPC; 0 ends it.
  static void fail_writes_with(int error_number);

 private:
  static ssize_t write_through(void *self, const char *data, size_t size);
  ssize_t write_out(const char *data, size_t size);
  int fail(const char *before, const char *after, int error_number, std::string &error);
  int refuse_kind(std::string &error);
  int make_temporary(int mode);
  int link_as(const char *name);
  int give_temporary_name();
  int put_in_place();
  bool target_holds_the_same_bytes();
  void close_stream();
  void discard();

  vesk_whole_file_rule rule_ = vesk_whole_file_rule::make_new;
  FILE *file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  int write_error_ = 0;  // the first write that failed, as errno
  off_t written_ = 0;
  int descriptor_ = -1;  // the new file
  int folder_ = -1;
  std::string path_;
  std::string name_;       // the last part of path_, made in folder_
  std::string temporary_;  // the temporary name, when the file has one
  std::string reason_;
};
