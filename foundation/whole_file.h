// A file written whole, then given its name: until commit succeeds nothing of the new file is to
// be seen under the name, and a failure at any step leaves nothing of it behind (a kill may leave
// a short temporary name on a file system without files that have no name). The contents go to a
// file with no name in the name's folder (or, on a file system without such files, one with a
// short name of its own, so that any name the file system takes works), which is flushed to the
// disk and then given the name.
//
// The folder part of the path is an ordinary path, so links in it are followed. The rule chooses
// what may be at the name:
//   make_new  The name must be free, whatever would be there (a file, a directory, a link, one
//             that leads nowhere): a name that turns up meanwhile is left as it is and the new
//             file dropped. The mode is the file's from its creation on, exactly as asked (the
//             umask does not narrow it): a secret is never open to others, not even while it is
//             written.
//   replace   A regular file at the name is replaced (the new file is renamed over it: the old
//             file stays as it was until then). A link at the name is taken as
//             foundation/regular_file.h's follow_trusted takes it: one that this user or root
//             owns, leading to a regular file this user owns, is followed, and the file it leads
//             to is replaced whole in its own folder while the link stays as it is (a settings
//             file the player keeps among dotfiles); any other link is refused with its reason,
//             never written through nor replaced. A directory, named pipe, device or socket there
//             is refused. When the file already holds exactly the new bytes it is left alone. A
//             file with other hard links is replaced all the same, whole: the other names keep
//             the old contents (other_links_broken says so), since writing into the shared file
//             in place could leave it half-written. The mode is narrowed by the umask, as for any
//             file the program creates.
//   renew     A work file of the program's own (a download that is moved on once it is whole):
//             whatever is at the name but a directory (a file, anyone's link, a named pipe) is
//             replaced by the new file, never followed, written through or waited on. The mode
//             is narrowed by the umask.
//
// A kill between the making of a temporary name and the putting in place leaves the file under
// that name. Such leftovers are cleared from a folder before the first file of the process is
// written there: the temporaries of this user that no writer holds any more (each writer holds a
// lock on its own while it lives, so one another thread or process is writing is never touched).
//
// Every failure names the file as the caller gave it, with the reason:
//   "<path> exists already; nothing was written"   (make_new)
//   "unable to replace <path>: <reason>"           (replace: "Is a directory", "not a regular
//                                                   file", a link refused and why)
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

enum class vesk_whole_file_rule { make_new, replace, renew };

// Why the file a link at name in folder leads to (target_name in target_folder) is another of the
// program's own files than the one at name, which a save through the link would replace; null
// when it is not.
using vesk_link_target_refusal = const char *(*)(int folder, const char *name, int target_folder,
                                                 const char *target_name);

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
  // Drops a file that is not committed: nothing of it is left. Nothing for one not open.
  void drop() { discard(); }
  // Why the last open or commit failed, without the file: the system's text ("No space left on
  // device"), "not a regular file" or why a link was refused.
  const std::string &reason() const { return reason_; }
  // After a commit that put the file in place (replace): 1 when the file it replaced had other
  // hard links, which keep the old contents.
  int other_links_broken() const { return other_links_broken_; }
  // After a successful open: the folder the file is made in (an O_PATH descriptor the object
  // keeps) and its name there: the file a followed link leads to, when one was followed.
  int target_folder() const { return folder_; }
  const std::string &target_name() const { return name_; }

  // The program's own files for the replace rule: a link of the player's own is followed only
  // when refusal (when set) says nothing of where it leads; else the open fails with its text,
  // "unable to replace <path>: <refusal>". Set it before the first file is written; any thread
  // may then open.
  static void refuse_link_targets(vesk_link_target_refusal refusal);
  // Tests: take the way of file systems that have no files without a name (a short temporary
  // name, then the name), on any file system. Not for use while a file is open.
  static void use_named_temporaries(bool named);
  // Tests: forget which folders this process has cleared of leftovers, as a fresh process has
  // (a folder made after another was removed may have the removed one's device and inode).
  static void forget_cleared_folders();
  // Tests: from now on every write of every whole file fails with this error number, as on a
  // full disk for ENOSPC; 0 ends it. With only_named, only the writes of the files made under
  // that name (the last part of the path, or the file a followed link leads to) fail.
  static void fail_writes_with(int error_number, const char *only_named = nullptr);
  // Tests: called by a writer that has made its temporary under a name, before it holds it, with
  // the folder and the name; null (as outside tests) calls nothing. Stands for another writer
  // coming in between.
  static void between_making_and_holding(void (*hook)(int folder, const char *name));

 private:
  static ssize_t write_through(void *self, const char *data, size_t size);
  ssize_t write_out(const char *data, size_t size);
  int forced_error() const;
  int fail(const char *before, const char *after, int error_number, std::string &error);
  int refuse_kind(std::string &error);
  int make_temporary(int mode);
  void clear_leftovers();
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
  int other_links_ = 0;  // of the file at the name when the file was opened
  int other_links_broken_ = 0;
  int descriptor_ = -1;  // the new file
  int folder_ = -1;
  std::string path_;
  std::string name_;       // the name made in folder_
  std::string temporary_;  // the temporary name, when the file has one
  std::string reason_;
};
