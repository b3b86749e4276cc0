#include "sound/update/update_exclude_list.h"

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

int update_exclude_list::load_file(const char *path) {
  // The player's own file: never read through another user's link, never waited on.
  FILE *file = vesk_fopen_regular_file(path, vesk_link_rule::follow_trusted);
  if (!file) return -1;
  node **tail = &head;
  while (*tail) tail = &(*tail)->next;
  char line[MANIFEST_LINE_SIZE];
  int count = 0;
  while (fget_line(file, line, sizeof line)) {
    const char *p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (!*p || *p == '#') continue;
    *tail = new node{safe_strdup(p), nullptr};
    tail = &(*tail)->next;
    count++;
  }
  fclose(file);
  return count;
}

int update_exclude_list::contains(const char *name) const {
  if (!name) return 0;
  for (const node *n = head; n; n = n->next)
    if (strcmp(n->name, name) == 0) return 1;
  return 0;
}
