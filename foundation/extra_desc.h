// Extra-description records: four integers and three texts, kept in singly linked lists that
// are written and read as lines tagged E, A, S and L:
//
//   #E 1 0 7        the integers, when any is non-zero (or the record has no text at all)
//   #A alias text
//   #S name
//   #L long text, which may span lines and must not contain a semicolon;
//   #end            after the last record
//
// Records come from the bulk pool "struct extra_desc"; a list owns its records and they own
// their texts. Not locked: lists belong to their builder's thread. Names compare exactly;
// records without a name never match.
#pragma once

#include <cstdio>

struct extra_desc {
  int e[4];         // meaning given by the user of the list
  char *name;       // "#S", may be null
  char *long_text;  // "#L", may be null
  char *alias;      // "#A", may be null
  extra_desc *next;
};

// A zeroed record from the pool.
extra_desc *new_extra_desc();
// Frees the record's texts and returns it to the pool. Null does nothing.
void free_extra_desc(extra_desc *record);
// Frees every record of the list starting at *head; *head becomes null.
void free_extra_desc_list(extra_desc **head);

class vesk_extra_list {
 public:
  vesk_extra_list() = default;
  ~vesk_extra_list() { free_extra_desc_list(&head); }
  vesk_extra_list(const vesk_extra_list &) = delete;
  vesk_extra_list &operator=(const vesk_extra_list &) = delete;

  // Frees the list, then reads one in the tagged syntax; the number of records read.
  int read(FILE *file);
  void print(FILE *file) const;

  // First record with that name, or null (null for a null name).
  extra_desc *lookup(const char *name) const;
  extra_desc *find(const char *name) const { return lookup(name); }
  // The list takes the record.
  void push_front(extra_desc *record);
  void append(extra_desc *record);
  // The record with that name, or a new one holding a copy of the name (at the head or at the
  // end); null for a null name.
  extra_desc *find_or_add_front(const char *name);
  extra_desc *find_or_add(const char *name);
  // Detaches the first record with that name and gives it (next cleared); null when none.
  extra_desc *unlink(const char *name);
  // Detaches and frees: 1, or 0 when there is none.
  int remove(const char *name);
  int remove_record(extra_desc *record);
  int count() const;

  extra_desc *head = nullptr;
};

// Frees the list and reads one in the tagged syntax up to "#end" (any case) or the end of the
// file; an unknown tag stops reading (reported, softfail, module 100) keeping the records read
// so far. The parts of one record come in the order E, A, S, L; a part in the same place or an
// earlier one starts the next record. Gives the number of records started.
int fget_extra_list(FILE *file, vesk_extra_list &list);
void fput_extra_list(FILE *file, const vesk_extra_list &list);
// Records of a "#name" line and a text ended by a lone '~', up to a name line whose first word
// is "END"; each becomes a record with the name and, as long text, the text. The count.
int fget_name_text_list(FILE *file, vesk_extra_list &list);

// Links the record at the end; nothing for a null list.
void append_extra_desc(vesk_extra_list *list, extra_desc *record);
// Frees destination and fills it with copies of the source records, in order.
void copy_extra_list(vesk_extra_list &destination, const vesk_extra_list &source);
// Keeps the first n records and frees the rest; n below 1 does nothing.
void truncate_extra_list(vesk_extra_list &list, int n);
