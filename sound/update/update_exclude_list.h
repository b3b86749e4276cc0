// Names the updater must never touch, read from "update_exclude.lst" in the soundpack directory
// (the user's file; the program never writes it). One name a line from its first non-blank
// character to its end; empty lines and lines beginning with '#' are ignored; no wildcards.
// Names match exactly, case included.
#pragma once

#include <string>

class update_exclude_list {
 public:
  update_exclude_list() = default;
  ~update_exclude_list();
  update_exclude_list(const update_exclude_list &) = delete;
  update_exclude_list &operator=(const update_exclude_list &) = delete;

  // The number of names read (in file order); -1 when the file cannot be opened or read, with
  // the reason in why and system_error (when given) set as vesk_open_regular_file sets it:
  // ENOENT when nothing is at the name, 0 for a refusal (a link refused, not a regular file).
  int load_file(const char *path, std::string *why = nullptr, int *system_error = nullptr);
  // 1 when name is one of the listed names.
  int contains(const char *name) const;

  struct node {
    char *name;
    node *next;
  };
  node *head = nullptr;
};
