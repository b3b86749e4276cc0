// Failure-reporting wrappers over the file system that the rest of the system uses instead of
// calling the platform directly: working directory, recursive directory creation, a check that
// makes a directory and proves it private and writable, lock files and file information.
//
// Every helper reports failure by its result; directory helpers append the path that failed
// to the caller's reason buffer when one is given (and leave it alone on success). Any thread
// may call them; only the process lock keeps state.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

class vesk_string_buffer;

// The longest path the system takes, without its NUL: a longer one names no file.
constexpr size_t VESK_LONGEST_PATH = PATH_MAX - 1;

// Filled by vesk_filename_get_file_info. At most one flag is 1; both are 0 for devices,
// sockets and pipes.
struct vesk_file_info {
  int is_directory;
  int is_regular_file;
  int64_t size;
  int64_t modification_time;  // seconds since the epoch
};

// The platform calls, results and errno passed through.
char *vesk_getcwd(char *buffer, int size);
int vesk_unlink(const char *path);
int vesk_rmdir(const char *path);

// In every path of these helpers only '/' separates; '\' is an ordinary character of a name,
// as it is to the system (a home directory may hold one).

// Appends path as vesk_recursive_mkdir names the directories it makes: each run of '/' as one.
// The kernel takes either spelling as the same directory, but not at the same length, so a
// caller that names those directories again (to look at them or remove them) spells them this
// way. 1; 0 when the result does not fit out, which then holds a cut copy.
int vesk_append_directory_spelling(vesk_string_buffer &out, const char *path);

// Creates with the mode every directory of path that is followed by '/' (the text after the
// last '/' is taken as a file name and not created); existing directories are fine. Each is
// named as vesk_append_directory_spelling spells it. 1 when all of them exist afterwards as
// directories, and for an empty path, which names none. 0 when one cannot be made, or exists
// but is not a directory, or the path is too long to build (over 5999 characters): the path
// that failed is appended to reason, and errno tells why. A null path gives 0 and a sanity
// report.
int vesk_recursive_mkdir(const char *path, int mode, vesk_string_buffer *reason);

// Makes the directory (parents too) with the mode and proves it usable: it must be ours alone,
// and a probe file "xx" + 6 random characters + ".qqq" must be creatable in it (created
// exclusively in the directory that was checked, through a descriptor of it, never through a
// link, mode 0600, then deleted). Ours alone is a real directory owned by this user that no one
// else may write (a fallback under /tmp could otherwise be a directory another user planted), or
// a symbolic link owned by this user or root that leads to such a directory, every further link
// on its way being this user's or root's (another user's link could lead anywhere). Nor may
// anyone else change the way there: each directory the path (and its links) passes through, from
// "/" for an absolute path or from the working directory for a relative one, must be this user's
// or root's and writable by no one else, unless it is sticky and the name taken in it is this
// user's or root's (as /tmp/<name> is); each link on the way, this user's or root's. Writable by
// no one else: no write permission for others, and group write only where the group is this
// user's alone (private_group.h), as a home of mode 0775 under umask 002 is. The path is walked
// one name at a time through descriptors, so what is checked is what it leads to. A directory
// that is refused is not left made: those this call made are removed again (innermost first, and
// only while empty).
// 1 when all holds; 0 otherwise with the directory, the failing directory on the way or the
// probe path appended to reason, and why set to what is wrong: "cannot be made: " or
// "cannot make <the directory on the way>: " and the system's reason; "not a directory"; "owned
// by another user"; "writable by others"; "writable by a shared group" (its group may write and
// holds someone else); "a folder on the way owned by another user: <it>"; "a folder on the way
// writable by others: <it>"; "a folder on the way writable by a shared group: <it>"; "a link on
// the way owned by another user: <it>"; "a link owned by another user"; "a link that leads
// through another user's link"; "a link that cannot be followed: " and the system's reason; "a
// link to something that is not a directory"; "a link to a folder owned by another user"; "a
// link to a folder writable by others"; "a link to a folder writable by a shared group"; "cannot
// look at it: " and the system's reason; "no room to write: " or "cannot write a file in it: "
// and the system's reason; "path too long: N characters" for a path longer than the system
// takes (4095 characters without its trailing slashes), for which nothing is made. A directory
// on the way is named as the walk reached it ("." for the working directory, names of a link's
// text in place of the link). An empty path probes the current directory as it is.
int vesk_create_and_check_writeable_directory(const char *path, int mode, vesk_string_buffer *reason,
                                              vesk_string_buffer *why = nullptr);
// The same check, and the descriptor (O_PATH, close-on-exec; the caller closes it) of the very
// directory that passed it, or -1: a caller that goes on working there (fchdir, openat) needs
// no second walk by name, which someone could have redirected meanwhile.
int vesk_open_checked_writeable_directory(const char *path, int mode, vesk_string_buffer *reason,
                                          vesk_string_buffer *why = nullptr);

// The folder names ('/'-separated, relative) below the folder open as folder, walked into one
// name at a time through descriptors and each made (mode) when it is not there, so that no link
// put on the way meanwhile is made through. The folders passed through and the links on the way
// are held to the rules of vesk_create_and_check_writeable_directory's walk: another user's link
// is refused ("a link on the way owned by another user: <names to it>"), and so is a folder
// that is not this user's or root's or that others may write. The descriptor (O_PATH,
// close-on-exec; the caller closes it) of the last folder, or -1 with why set: that refusal or
// the system's reason ("Not a directory" for a file on the way).
int vesk_make_directories_at(int folder, const char *names, int mode, std::string &why);

// A path as a message shows it: whole up to longest characters (by default the longest path the
// system takes); a longer one keeps its beginning and its end, about half each, with "..." in
// place of the middle, so that the file it ends in is still named and whatever follows it in the
// message is never cut away. A null path shows as "(null)".
std::string vesk_shown_path(const char *path, size_t longest = VESK_LONGEST_PATH);
// A text as a message quotes its beginning: whole up to longest characters, a longer one cut
// there with "..." in place of the rest. A null text shows as "(null)".
std::string vesk_shown_beginning(const char *text, size_t longest);

// Opens (creating with mode 0600) and locks the whole file with lockf's test-and-lock: the
// descriptor, which holds the lock until vesk_unlock_file, or -1 with errno set when the file
// cannot be opened (ELOOP for a link at path, which is never followed; EINVAL for a file that
// is no regular file, which is never waited on) or another process holds the lock (EACCES or
// EAGAIN). lockf locks are per process.
int vesk_lock_file(const char *path);
// Releases and closes: 1 when the release succeeded; 0 for a negative descriptor (left alone).
int vesk_unlock_file(int descriptor);

// The process lock: 1 held, 0 not (the lock file is taken with vesk_lock_file).
int vesk_process_lock(const char *path);
// Releases the process lock when it is held; otherwise nothing.
void vesk_process_unlock();

// stat-based tests; they follow symbolic links.
int vesk_file_exists(const char *path);
int vesk_is_directory(const char *path);
int vesk_is_regular_file(const char *path);
// 1 and info filled; 0 when stat fails (info untouched). A null info gives 0 and a sanity
// report.
int vesk_filename_get_file_info(const char *path, vesk_file_info *info);
