/*
 * Keeps lines of text in named histories with a fixed number of slots, some of which may be unset.
 * Inserting shifts the later slots up and drops the last. The set creates a history when its name
 * is first asked for.
 */
#include "toolkit/keyboard/command_history.h"

#include <algorithm>

vesk_command_history::vesk_command_history(const char *name, int count)
    : entries(std::max(count, 2)), name(name ? name : "default") {
  // The minimum of two slots makes these writes valid; any further slots start unset and read as
  // null.
  entries[0] = wxString();
  entries[1] = wxString();
}

const wxString *vesk_command_history::get_entry(int index) const {
  if (index < 0 || index >= get_count() || !entries[index]) return nullptr;
  // Points into the slot itself, so later writes to the history can change or drop the text behind
  // it.
  return &*entries[index];
}

void vesk_command_history::set_position(int index) {
  position = std::clamp(index, 0, get_count() - 1);
}

void vesk_command_history::set_entry(int index, const wxString &text) {
  entries[std::clamp(index, 0, get_count() - 1)] = text;
}

void vesk_command_history::set_entry_utf8(int index, const char *utf8) {
  set_entry(index, utf8 ? wxString::FromUTF8(utf8) : wxString());
}

void vesk_command_history::insert_at(int index, const wxString &text) {
  index = std::max(index, 0);
  // An index past the end is ignored here, whereas set_entry would clamp it to the last slot.
  if (index >= get_count()) return;
  // Runs from the end so that each slot is moved before it is overwritten: inserting X at 1 into
  // A, B, C gives A, X, B.
  for (int i = get_count() - 1; i > index; i--) entries[i] = std::move(entries[i - 1]);
  entries[index] = text;
}

vesk_command_history_set::vesk_command_history_set(int history_size)
    : entry_count(std::max(history_size + 2, 2)) {}

vesk_command_history *vesk_command_history_set::find_history(const char *name) {
  const std::string key = name ? name : "default";
  for (auto &h : histories)
    if (h->get_name() == key) return h.get();
  // Only the owning pointers shift, so histories handed out earlier stay where they are.
  histories.insert(histories.begin(),
                   std::make_unique<vesk_command_history>(key.c_str(), entry_count));
  return histories.front().get();
}
