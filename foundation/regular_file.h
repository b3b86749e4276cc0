// Opening and reading a file that has to be a regular file: a settings file, a key, the log, a
// lock file, a list the updater keeps. Every open of such a file goes through here, so that one
// rule holds for all of them: the open never waits (a named pipe without a writer or a reader
// would hold it until one came, a device or a socket could hold a read for ever), and only a
// regular file is kept. What is at the name is looked at first, and anything but a regular file
// or a directory is refused without being opened, since opening a device may act on it (a
// directory is left to the open, which refuses it for writing with the system's reason, and to
// the look through the descriptor after it); that look refuses as well what was put in place
// between the two.
//
// A symbolic link at the file's name is taken by a link rule:
//   refuse          never followed: "a symbolic link" (a file of the program's own, the log).
//   follow_trusted  followed only when this user or root owns it and it leads, through such links
//                   alone, to a regular file this user owns; the file is then taken where it is,
//                   in its own folder (a settings file the player linked into a folder of dotfiles,
//                   as GNU stow does). Any other link is refused with its reason: "a link owned by
//                   another user", "a link that leads through another user's link", "a link to a
//                   file owned by another user", "a link to something that is not a regular
//                   file", "a link that cannot be followed: " and the system's reason (one that
//                   leads nowhere: "No such file or directory").
//   follow_any      followed as the system follows links (a key an administrator put in place).
// The folder part of a path is an ordinary path: links in it are followed.
//
// Any thread may call.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

class vesk_string_buffer;

// The reason given for a name that leads to something other than a regular file.
constexpr const char *VESK_NOT_A_REGULAR_FILE = "not a regular file";
// The reason given for a link at a name whose links are not followed.
constexpr const char *VESK_A_SYMBOLIC_LINK = "a symbolic link";

enum class vesk_link_rule { refuse, follow_trusted, follow_any };

// 1 for this user and root: the owners whose links (and folders on the way) only they can change.
int vesk_owner_is_trusted(uid_t owner);

// Where the file a path names is, under a link rule: a folder (held open, so that what was found
// is what is used) and a name in it. For follow_trusted a link at the name has been followed:
// the place is the file the link leads to. Not copyable; one thread per object.
class vesk_file_place {
 public:
  vesk_file_place() = default;
  ~vesk_file_place();
  vesk_file_place(const vesk_file_place &) = delete;
  vesk_file_place &operator=(const vesk_file_place &) = delete;

  // Finds the place of path. 1 found (nothing need be at the name yet); 0 with why set: the
  // system's reason ("No such file or directory" for a missing folder, "Is a directory" for a
  // path ending in '/'), or a link refused by the rule (one that cannot be followed, as one that
  // leads nowhere, included). errno is set on 0, and system_error (when given) to the errno
  // behind a failure of the system, 0 for a success or a refusal.
  int find(const char *path, vesk_link_rule rule, std::string &why, int *system_error = nullptr);
  // Where a file written at path through the player's own links (follow_trusted) is, or will be
  // once it is made: as find with follow_trusted, but a link of the player's own that leads to a
  // name where nothing is yet (in a folder that is there) gives that name, where a file made
  // through the link would be, and which a later write through the link would take.
  int find_to_be(const char *path, std::string &why, int *system_error = nullptr);
  // The folder (an O_PATH descriptor, -1 before a successful find) and the name in it.
  int folder() const { return folder_; }
  const std::string &name() const { return name_; }
  // Gives the folder's descriptor up to the caller, who closes it; the place keeps -1.
  int release_folder();
  // Opens the file at the place, as vesk_open_regular_file_at does (follow_any: a link at the
  // name followed as the system follows it).
  int open(int flags, int mode, std::string &why, int *system_error = nullptr) const;

 private:
  int find_place(const char *path, vesk_link_rule rule, bool to_be, std::string &why,
                 int *system_error);
  int refuse(const char *why_text, std::string &why, int *system_error);
  int failed(int error, const std::string &before, std::string &why, int *system_error);

  int folder_ = -1;
  std::string name_;
  int follow_last_ = 0;
};

// Opens name in folder (a directory descriptor, or AT_FDCWD for the working directory) with
// flags (O_RDONLY, O_WRONLY | O_CREAT | O_APPEND, O_RDWR | O_CREAT, ...; the call adds
// O_NONBLOCK, O_NOCTTY and O_CLOEXEC, and keeps O_NONBLOCK, which a regular file does not heed)
// and mode for a file it creates. A link at the name is never followed. The descriptor; or -1
// with why set to VESK_A_SYMBOLIC_LINK (errno ELOOP), VESK_NOT_A_REGULAR_FILE (errno EINVAL) or
// the system's reason, and system_error (when given) as vesk_file_place::find sets it.
int vesk_open_regular_file_at(int folder, const char *name, int flags, int mode, std::string &why,
                              int *system_error = nullptr);
// The same for a path, its link taken by the rule.
int vesk_open_regular_file(const char *path, vesk_link_rule rule, int flags, int mode,
                           std::string &why, int *system_error = nullptr);

// The regular file at path open for reading as a stream ("rb"), its link taken by the rule; null
// with errno (and why, when given) set as by the open above.
FILE *vesk_fopen_regular_file(const char *path, vesk_link_rule rule, std::string *why = nullptr);

// The whole content of the regular file at path in out (what out held is replaced), its link
// taken by the rule. 1 read; 0 with the reason set in reason (a reason of the open above, or
// "larger than N bytes" for a file beyond max_bytes), out empty then. A null path gives 0
// ("no file name"). system_error, when given, is set to the errno behind a failure of the system
// (ENOENT: nothing by that name), 0 for a success or a refusal.
int vesk_read_regular_file(const char *path, size_t max_bytes, std::string &out,
                           vesk_string_buffer &reason, int *system_error = nullptr,
                           vesk_link_rule rule = vesk_link_rule::follow_any);
