/*
 * Keeps singly linked lists of records holding four integers and up to three texts, and converts
 * them to and from tagged text. Records come from one shared pool and their texts from the heap,
 * so both must be given back through free_extra_desc. A list owns its records until unlink hands
 * one to the caller. The readers empty the target list first and then append, which keeps the
 * order of the file.
 */
#include "foundation/extra_desc.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/bulk_pool.h"
#include "foundation/library_notify.h"
#include "foundation/tag_file.h"
#include "foundation/words.h"

namespace {

constexpr int TAG_SIZE = 256;
constexpr int TEXT_SIZE = 16384;
constexpr int NAME_LINE_SIZE = 1024;

vesk_bulk_pool &extra_desc_pool() {
  static vesk_bulk_pool pool("struct extra_desc", int(sizeof(extra_desc)), 65536);
  return pool;
}

char *copy_text(const char *text) { return text ? strdup(text) : nullptr; }

// The old text is freed before the new one is copied, so text must not point into the old one.
void replace_text(char **field, const char *text) {
  free(*field);
  *field = copy_text(text);
}

// The comparison is exact, including case, and a record without a name never matches.
bool has_name(const extra_desc *record, const char *name) {
  return record->name && name && strcmp(record->name, name) == 0;
}

}  // namespace

extra_desc *new_extra_desc() {
  static_assert(sizeof(extra_desc) == 48, "extra_desc records are 48-byte pool records");
  auto *record = static_cast<extra_desc *>(extra_desc_pool().allocate());
  // Zeroing makes the text pointers null, so free_extra_desc also works on a record that was only
  // partly filled.
  memset(record, 0, sizeof *record);
  return record;
}

void free_extra_desc(extra_desc *record) {
  if (!record) return;
  free(record->name);
  free(record->long_text);
  free(record->alias);
  extra_desc_pool().release(record);
}

// The head moves on before its record is freed, so the caller's pointer ends up null and the list
// can be used again.
void free_extra_desc_list(extra_desc **head) {
  if (!head) return;
  while (extra_desc *record = *head) {
    *head = record->next;
    free_extra_desc(record);
  }
}

int vesk_extra_list::read(FILE *file) { return fget_extra_list(file, *this); }
void vesk_extra_list::print(FILE *file) const { fput_extra_list(file, *this); }

extra_desc *vesk_extra_list::lookup(const char *name) const {
  if (!name) return nullptr;
  for (extra_desc *r = head; r; r = r->next)
    if (has_name(r, name)) return r;
  return nullptr;
}

void vesk_extra_list::push_front(extra_desc *record) {
  if (!record) return;
  record->next = head;
  head = record;
}

void vesk_extra_list::append(extra_desc *record) {
  if (!record) return;
  // Takes a single record: clearing next cuts off anything linked behind it.
  record->next = nullptr;
  // Walking the links rather than the records lets an empty list take the same path. Each append
  // passes the whole list, so its cost grows with the length.
  extra_desc **link = &head;
  while (*link) link = &(*link)->next;
  *link = record;
}

extra_desc *vesk_extra_list::find_or_add_front(const char *name) {
  if (!name) return nullptr;
  if (extra_desc *found = lookup(name)) return found;
  extra_desc *record = new_extra_desc();
  record->name = copy_text(name);
  push_front(record);
  return record;
}

extra_desc *vesk_extra_list::find_or_add(const char *name) {
  if (!name) return nullptr;
  if (extra_desc *found = lookup(name)) return found;
  extra_desc *record = new_extra_desc();
  record->name = copy_text(name);
  append(record);
  return record;
}

// Removes the first match only; later records of the same name stay. The caller must free the
// result or put it into a list.
extra_desc *vesk_extra_list::unlink(const char *name) {
  if (!name) return nullptr;
  for (extra_desc **link = &head; *link; link = &(*link)->next) {
    if (has_name(*link, name)) {
      extra_desc *record = *link;
      *link = record->next;
      record->next = nullptr;
      return record;
    }
  }
  return nullptr;
}

int vesk_extra_list::remove(const char *name) {
  extra_desc *record = unlink(name);
  if (!record) return 0;
  free_extra_desc(record);
  return 1;
}

int vesk_extra_list::remove_record(extra_desc *record) {
  if (!record) return 0;
  // Matches by address, not by name. A record that is not in this list is left alone, not freed.
  for (extra_desc **link = &head; *link; link = &(*link)->next) {
    if (*link == record) {
      *link = record->next;
      free_extra_desc(record);
      return 1;
    }
  }
  return 0;
}

int vesk_extra_list::count() const {
  int n = 0;
  for (extra_desc *r = head; r; r = r->next) n++;
  return n;
}

int fget_extra_list(FILE *file, vesk_extra_list &list) {
  free_extra_desc_list(&list.head);
  if (!file) return 0;
  char tag[TAG_SIZE];
  if (!fget_tag(file, tag, sizeof tag)) return 0;
  std::string text(TEXT_SIZE, '\0');
  extra_desc *current = nullptr;
  char previous = 0;
  int started = 0;
  // The record joins the list before its fields are read, so whatever was read up to an invalid
  // tag stays in the list when the function returns early.
  auto start_record = [&] {
    current = new_extra_desc();
    list.append(current);
    started++;
  };
  do {
    if (same_word(tag, "end")) break;
    const char kind = tag[0];
    switch (kind) {
      case 'E': {
        start_record();
        int values[VESK_BLOCK_VALUES];
        fget_block(file, values);
        // Only the first four values of the block are kept.
        for (int i = 0; i < 4; i++) current->e[i] = values[i];
        break;
      }
      case 'A':
        // Tags within a record come in the order E, A, S, L, and each may be left out. A tag that
        // cannot follow the previous one begins a new record: S, L, L gives two records, the
        // second with only a long text.
        if (previous != 'E') start_record();
        if (fget_line(file, &text[0], TEXT_SIZE)) replace_text(&current->alias, text.c_str());
        break;
      case 'S':
        if (previous != 'E' && previous != 'A') start_record();
        if (fget_line(file, &text[0], TEXT_SIZE)) replace_text(&current->name, text.c_str());
        break;
      case 'L':
        if (previous != 'E' && previous != 'A' && previous != 'S') start_record();
        if (fget_long(file, &text[0], TEXT_SIZE)) replace_text(&current->long_text, text.c_str());
        break;
      default: {
        std::string message = std::string("Error in fget_extra_list(), invalid tag '") + tag + "' found.";
        app_hook_library_notify(message.c_str(), NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CORE);
        library_debug_break();
        return started;
      }
    }
    previous = kind;
  } while (fget_tag(file, tag, sizeof tag));
  return started;
}

void fput_extra_list(FILE *file, const vesk_extra_list &list) {
  if (!file) return;
  for (const extra_desc *r = list.head; r; r = r->next) {
    const int *e = r->e;
    const bool any_int = e[0] || e[1] || e[2] || e[3];
    const bool any_text = r->alias || r->name || r->long_text;
    // The number line is left out when all four are zero and there is some text. A record with
    // neither still gets "#E 0", so it does not vanish from the output.
    if (any_int || !any_text) {
      fprintf(file, "#E %d", e[0]);
      // Trailing zeros are dropped but zeros in between are kept: 5, 0, 7, 0 is written as "#E 5 0
      // 7", and 5, 0, 0, 0 as "#E 5".
      if (e[3])
        fprintf(file, " %d %d %d", e[1], e[2], e[3]);
      else if (e[2])
        fprintf(file, " %d %d", e[1], e[2]);
      else if (e[1])
        fprintf(file, " %d", e[1]);
      fputc('\n', file);
    }
    if (r->alias) fprintf(file, "#A %s\n", r->alias);
    if (r->name) fprintf(file, "#S %s\n", r->name);
    if (r->long_text) fprintf(file, "#L %s;\n", r->long_text);
  }
  fputs("#end\n", file);
}

// Each name line starts a record of its own, so repeated names give separate records. The numbers
// and the alias stay zero and null.
int fget_name_text_list(FILE *file, vesk_extra_list &list) {
  free_extra_desc_list(&list.head);
  if (!file) return 0;
  char name[NAME_LINE_SIZE];
  std::string text(TEXT_SIZE, '\0');
  int count = 0;
  while (fget_hash_line(file, name, sizeof name)) {
    if (same_word(name, "END")) break;
    extra_desc *record = new_extra_desc();
    record->name = copy_text(name);
    fget_tilde_string(file, &text[0], TEXT_SIZE);
    record->long_text = copy_text(text.c_str());
    list.append(record);
    count++;
  }
  return count;
}

void append_extra_desc(vesk_extra_list *list, extra_desc *record) {
  if (list) list->append(record);
}

void copy_extra_list(vesk_extra_list &destination, const vesk_extra_list &source) {
  // Without this test, copying a list onto itself would free the records about to be read.
  if (&destination == &source) return;
  free_extra_desc_list(&destination.head);
  for (const extra_desc *r = source.head; r; r = r->next) {
    extra_desc *copy = new_extra_desc();
    memcpy(copy->e, r->e, sizeof copy->e);
    // Texts are duplicated, so either list can be changed or freed without affecting the other.
    copy->name = copy_text(r->name);
    copy->long_text = copy_text(r->long_text);
    copy->alias = copy_text(r->alias);
    destination.append(copy);
  }
}

void truncate_extra_list(vesk_extra_list &list, int n) {
  // An n below 1 leaves the list whole; it does not empty it.
  if (n < 1) return;
  extra_desc *r = list.head;
  // Stops at the nth record, the last one to keep. For a, b, c, d and n = 2 it stops at b; c and d
  // are freed and b's link becomes null. A shorter list runs out here and is left unchanged.
  for (int i = 1; r && i < n; i++) r = r->next;
  if (r) free_extra_desc_list(&r->next);
}
