// File lists of the soundpack updater: the remote list that the web server publishes and the
// local manifest of what has been installed ("update_manifest.lst"), which share one line
// format:
//
//   <hash> <size> <name>
//
// hash: at least 10 characters, the first 10 digits or lower-case 'a'-'f', up to the first
// blank; size: a decimal integer with optional sign; name: everything after the next blanks to
// the end of the line, blanks included. Leading blanks and tabs are skipped; an empty line or
// one beginning with '#' is a comment. The manifest file starts with a four-line comment and an
// empty line and writes each entry as "%s %10d %s\n".
//
// A manifest belongs to its owner's thread. Diagnostics go to app_hook_library_notify with
// module vesk_updater (111).
#pragma once

#include <cstddef>
#include <string>

#include "foundation/pointer_map.h"

// Most characters of a line of the remote list; a longer line is refused, not cut (a cut name
// would name some other file).
constexpr int LIST_LINE_CAPACITY = 5999;
// Most characters the manifest's "%s %10d %s" line for an entry of a list line can have more
// than that line: its one-digit size widened to 10 characters, one blank on each side.
constexpr int MANIFEST_LINE_GROWTH = 9;
// The buffer the manifest and the exclude list are read with: it holds every line the manifest
// writes, with the character to spare that fget_line needs to tell a whole line from a cut one.
constexpr int MANIFEST_LINE_SIZE = LIST_LINE_CAPACITY + MANIFEST_LINE_GROWTH + 2;

// Lines and names of the remote list that are refused are told a few a pass, each by its
// beginning, and then counted in one line: a web host may list any number of them, each as long
// as a line holds, and every pass would add all of them to the log.
constexpr int LIST_REFUSALS_TOLD = 3;
constexpr size_t LIST_REFUSAL_SHOWN_LENGTH = 100;

class vesk_string_buffer;

// Appends a name or line of a list as a message shows it: control bytes as '?', so that it
// cannot forge log lines.
void mzu_append_shown_name(vesk_string_buffer &text, const char *name);

struct mzu_file_manifest_entry {
  char *name = nullptr;
  char *hash = nullptr;
  int size = 0;
  mzu_file_manifest_entry *next = nullptr;

  // Empties the fields (without freeing).
  void clear();
  // Frees both texts and empties them.
  void free_texts();
  // Replaces the hash text by a copy of hash.
  void set_hash(const char *new_hash);
};

// Frees an entry made by parse_line, with its texts.
void mzu_free_manifest_entry(mzu_file_manifest_entry *entry);

class mzu_file_manifest {
 public:
  mzu_file_manifest() = default;
  ~mzu_file_manifest();
  mzu_file_manifest(const mzu_file_manifest &) = delete;
  mzu_file_manifest &operator=(const mzu_file_manifest &) = delete;

  // 1 for a good line, *entry a new entry (the caller's) or null for a comment; 0 for a bad
  // line after two log lines naming label ("file manifest" or "downloaded data") and the line.
  static int parse_line(const char *label, const char *line, mzu_file_manifest_entry **entry);
  // Appends every entry of the file; -1 when it cannot be opened or a line is bad (entries read
  // before it stay), else the number read. Only a regular file at path is read: a link there is
  // not followed, and a named pipe or a device is not waited on.
  int load_file(const char *path);
  // The entry stored under the given entry's name, or null.
  mzu_file_manifest_entry *find(const mzu_file_manifest_entry *entry) const;
  mzu_file_manifest_entry *find_name(const char *name) const;
  // Replaces hash and size of the entry with that name, or puts a new entry with copies of
  // name and hash at the front.
  void add_or_update(const mzu_file_manifest_entry *entry);
  // Keeps only entries whose file (directory + "/" + name; the name alone for an empty
  // directory) is a regular file of the entry's size. The number left.
  int drop_missing_files(const char *directory);
  // Writes the whole manifest as the file path, replacing a file or a link there whole or not
  // at all (foundation/whole_file.h): a failure leaves the file there as it was. 1; or 0 when it
  // cannot be written, after a log line naming the file and the reason, which is also put in
  // reason when given.
  int save_file(const char *path, std::string *reason = nullptr) const;

  int count() const;

  mzu_file_manifest_entry *entries = nullptr;
  vesk_void_pointer_map by_name;

 private:
  void append(mzu_file_manifest_entry *entry, mzu_file_manifest_entry ***tail);
};
