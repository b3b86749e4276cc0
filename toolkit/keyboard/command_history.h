// Named command histories of the command line. Entry 0 is the empty line below the newest
// command, entry 1 holds the text being edited while the player browses, entries 2 to count - 1
// hold commands with the newest at 2. Each history keeps its own browse position.
//
// Threads: GUI thread only.
#pragma once

#include <wx/string.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class vesk_command_history {
 public:
  // count entries (at least 2); entries 0 and 1 empty, the others unset; position 1.
  vesk_command_history(const char *name, int count);

  // Null outside 0..count-1 or for an unset entry.
  const wxString *get_entry(int index) const;
  void set_position(int index);
  // The index is clamped to 0..count-1.
  void set_entry(int index, const wxString &text);
  // Null gives an empty entry.
  void set_entry_utf8(int index, const char *utf8);
  // Nothing when the index (clamped below at 0) is not below count; otherwise the last entry
  // drops off, the entries from index on move up by one and the text becomes entry index.
  void insert_at(int index, const wxString &text);

  int get_count() const { return static_cast<int>(entries.size()); }
  int get_position() const { return position; }
  const std::string &get_name() const { return name; }

 private:
  std::vector<std::optional<wxString>> entries;
  int position = 1;
  std::string name;
};

class vesk_command_history_set {
 public:
  // Every history of the set has history_size + 2 entries (at least 2).
  explicit vesk_command_history_set(int history_size);

  // The history of that name (null means "default"), created when missing.
  vesk_command_history *find_history(const char *name);
  int get_entry_count() const { return entry_count; }
  int history_count() const { return static_cast<int>(histories.size()); }

 private:
  // Newest first, as they were created.
  std::vector<std::unique_ptr<vesk_command_history>> histories;
  int entry_count;
};
