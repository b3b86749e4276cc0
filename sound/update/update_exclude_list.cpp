/*
 * Keeps a set of names loaded from a text file as a singly linked list and answers exact lookups
 * by walking it. Each load appends to what is already held, so repeated loads accumulate. The
 * nodes own their name copies until the destructor frees them.
 */
#include "sound/update/update_exclude_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/regular_file.h"
#include "foundation/tag_file.h"
#include "foundation/text_copy.h"
#include "sound/update/file_manifest.h"

update_exclude_list::~update_exclude_list() {
  while (head) {
    node *next = head->next;
    free(head->name);
    delete head;
    head = next;
  }
}

int update_exclude_list::load_file(const char *path, std::string *why, int *system_error) {
  // The player's own file: never read through another user's link, never waited on.
  std::string reason;
  int error = 0;
  const int descriptor =
      path ? vesk_open_regular_file(path, vesk_link_rule::follow_trusted, O_RDONLY, 0, reason, &error)
           : -1;
  FILE *file = descriptor >= 0 ? fdopen(descriptor, "rb") : nullptr;
  if (!file) {
    // When fdopen fails the descriptor is still ours to close, and errno is saved before later
    // calls can change it.
    if (descriptor >= 0) {
      error = errno;
      reason = strerror(error);
      close(descriptor);
    } else if (!path) {
      error = ENOENT;
      reason = strerror(error);
    }
    if (why) *why = reason;
    if (system_error) *system_error = error;
    return -1;
  }
  // Points at the link to fill, head itself when the list is empty, so the first node needs no
  // special case.
  node **tail = &head;
  while (*tail) tail = &(*tail)->next;
  char line[MANIFEST_LINE_SIZE];
  int count = 0;
  while (fget_line(file, line, sizeof line)) {
    const char *p = line;
    while (*p == ' ' || *p == '\t') p++;
    // Leading blanks are already skipped, so "  # old" counts as a comment too.
    if (!*p || *p == '#') continue;
    *tail = new node{safe_strdup(p), nullptr};
    tail = &(*tail)->next;
    count++;
  }
  // A list read in part would let the updater replace a file it names further on.
  const int unread = ferror(file) ? EIO : 0;
  fclose(file);
  // Names linked before the read error stay in the list despite the -1.
  if (unread) {
    if (why) *why = strerror(unread);
    if (system_error) *system_error = unread;
    return -1;
  }
  if (system_error) *system_error = 0;
  return count;
}

int update_exclude_list::contains(const char *name) const {
  if (!name) return 0;
  for (const node *n = head; n; n = n->next)
    if (strcmp(n->name, name) == 0) return 1;
  return 0;
}
