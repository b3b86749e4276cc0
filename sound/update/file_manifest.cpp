/*
 * Keeps a list of files with their hash and size, reads it from a text file and writes it back.
 * The linked list owns the entries and sets the order in which they are saved, while by_name
 * refers to the same entries for lookup by name, so adding or dropping an entry has to touch both.
 * Loading passes each line through parse_line and appends what it yields; drop_missing_files then
 * compares the list with the disk.
 */
#include "sound/update/file_manifest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/file_helpers.h"
#include "foundation/library_notify.h"
#include "foundation/number_parse.h"
#include "foundation/regular_file.h"
#include "foundation/string_buffer.h"
#include "foundation/tag_file.h"
#include "foundation/text_copy.h"
#include "foundation/whole_file.h"

namespace {

// Hexadecimal digits every hash must begin with.
constexpr int HASH_CHECKED_DIGITS = 10;
// Hashes this short are written all the same, with a warning.
constexpr int SHORT_HASH_LENGTH = 19;

const char *const MANIFEST_HEADER =
    "# This is an automatically generated file - do not modify\n"
    "# It contains a list of the files currently managed by the\n"
    "# updater.  Changing or deleting it may cause your next\n"
    "# update to download far more things than it needs.\n"
    "\n";

void notify_updater(const char *text, int level) {
  app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_UPDATER);
}

// Sends the message and the offending line as two notices. The constant 0 lets parse_line return
// this call directly as its failure result.
int syntax_error(const char *label, const char *what, const char *line) {
  vesk_fixed_string text("Syntax error in ");
  text.append(label);
  text.append(" - ");
  text.append(what);
  text.append(" for line:");
  notify_updater(text.data(), NOTIFY_FERR);
  notify_updater(line, NOTIFY_FERR);
  return 0;
}

int is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Control bytes become '?', while bytes from 128 up pass unchanged. Reading them as unsigned
// matters: with a signed char they would be negative and count as below 32.
void mzu_append_shown_name(vesk_string_buffer &text, const char *name) {
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; p++)
    text.append_char(*p < 32 || *p == 127 ? '?' : static_cast<char>(*p));
}

// Only forgets the texts without freeing them; an entry that owns its texts needs free_texts()
// first.
void mzu_file_manifest_entry::clear() {
  name = nullptr;
  hash = nullptr;
  size = 0;
  next = nullptr;
}

void mzu_file_manifest_entry::free_texts() {
  free_and_null(&name);
  free_and_null(&hash);
}

void mzu_file_manifest_entry::set_hash(const char *new_hash) { replace_string(&hash, new_hash); }

void mzu_free_manifest_entry(mzu_file_manifest_entry *entry) {
  if (!entry) return;
  entry->free_texts();
  delete entry;
}

mzu_file_manifest::~mzu_file_manifest() {
  while (entries) {
    mzu_file_manifest_entry *next = entries->next;
    mzu_free_manifest_entry(entries);
    entries = next;
  }
}

// Gives 0 on a syntax error and 1 otherwise, with *entry left null for an empty or comment line. A
// made entry belongs to the caller. The line "0123456789ab 42 data/a b.txt" yields that hash, size
// 42 and the name "data/a b.txt", since the name runs to the end of the line and may hold blanks.
int mzu_file_manifest::parse_line(const char *label, const char *line,
                                  mzu_file_manifest_entry **entry) {
  *entry = nullptr;
  const char *p = line;
  while (is_blank(*p)) p++;
  if (!*p || *p == '#' || *p == '\n') return 1;
  // A short line is safe to scan because its terminating zero fails the test and ends the loop.
  // Upper-case digits are refused; characters after the tenth are not checked.
  for (int i = 0; i < HASH_CHECKED_DIGITS; i++) {
    char c = p[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return syntax_error(label, "bad or missing hash field", line);
  }
  const char *hash_end = p;
  while (*hash_end && !is_blank(*hash_end) && *hash_end != '\n') hash_end++;
  const char *size_text = hash_end;
  while (is_blank(*size_text)) size_text++;
  int size;
  if (!parse_int(size_text, &size)) return syntax_error(label, "bad or missing file size", line);
  const char *name = size_text;
  while (*name && !is_blank(*name)) name++;
  while (is_blank(*name)) name++;
  if (!*name) return syntax_error(label, "missing file name", line);

  auto *made = new mzu_file_manifest_entry;
  made->hash = static_cast<char *>(malloc(hash_end - p + 1));
  memcpy(made->hash, p, hash_end - p);
  made->hash[hash_end - p] = 0;
  made->name = safe_strdup(name);
  made->size = size;
  *entry = made;
  return 1;
}

// tail holds the address of the null pointer that ends the list, which is entries itself while the
// list is empty, so each append works without walking the list.
void mzu_file_manifest::append(mzu_file_manifest_entry *entry, mzu_file_manifest_entry ***tail) {
  **tail = entry;
  *tail = &entry->next;
  // A name listed twice stays listed; the map keeps the first (and reports the second).
  by_name.store(entry, entry->name);
}

// Returns the number of entries read, or -1 when the file cannot be opened or a line is malformed.
// Entries read before the bad line stay in the list.
int mzu_file_manifest::load_file(const char *path) {
  // Read where it is saved (foundation/whole_file.h): never through another user's link, never
  // waiting on a named pipe or a device in its place.
  FILE *file = vesk_fopen_regular_file(path, vesk_link_rule::follow_trusted);
  if (!file) return -1;
  // Starts from the end of the present list, so loading adds to existing entries instead of
  // replacing them.
  mzu_file_manifest_entry **tail = &entries;
  while (*tail) tail = &(*tail)->next;
  char line[MANIFEST_LINE_SIZE];
  int read = 0;
  int result = 0;
  while (fget_line(file, line, sizeof line)) {
    mzu_file_manifest_entry *entry;
    if (!parse_line("file manifest", line, &entry)) {
      result = -1;
      break;
    }
    if (entry) {
      append(entry, &tail);
      read++;
    }
  }
  fclose(file);
  return result < 0 ? -1 : read;
}

mzu_file_manifest_entry *mzu_file_manifest::find_name(const char *name) const {
  return static_cast<mzu_file_manifest_entry *>(by_name.lookup(name));
}

mzu_file_manifest_entry *mzu_file_manifest::find(const mzu_file_manifest_entry *entry) const {
  return entry ? find_name(entry->name) : nullptr;
}

// Copies the texts, so the caller keeps its own entry. A known name is updated in place and keeps
// its position; a new one goes to the front of the list.
void mzu_file_manifest::add_or_update(const mzu_file_manifest_entry *entry) {
  mzu_file_manifest_entry *existing = find(entry);
  if (existing) {
    existing->set_hash(entry->hash);
    existing->size = entry->size;
    return;
  }
  auto *made = new mzu_file_manifest_entry;
  made->name = safe_strdup(entry->name);
  made->hash = safe_strdup(entry->hash);
  made->size = entry->size;
  made->next = entries;
  entries = made;
  by_name.store(made, made->name);
}

// Keeps an entry only while a regular file of the recorded size exists, and returns how many were
// kept. The contents are not hashed: a file changed without a change of size stays listed.
int mzu_file_manifest::drop_missing_files(const char *directory) {
  int left = 0;
  // link is the address of the pointer that leads to the current entry, so the first entry is
  // unlinked like the others. After a removal it stays put, as it already leads to the next entry.
  for (mzu_file_manifest_entry **link = &entries; *link;) {
    mzu_file_manifest_entry *entry = *link;
    vesk_fixed_string path(directory);
    if (path.length()) path.append("/");
    path.append(entry->name);
    vesk_file_info info;
    if (vesk_filename_get_file_info(path.data(), &info) && info.is_regular_file &&
        info.size == entry->size) {
      left++;
      link = &entry->next;
      continue;
    }
    *link = entry->next;
    // With a name listed twice, the map may refer to the other entry, whose mapping must survive
    // this removal.
    if (by_name.lookup(entry->name) == entry) by_name.remove(entry->name);
    mzu_free_manifest_entry(entry);
  }
  return left;
}

int mzu_file_manifest::save_file(const char *path, std::string *reason) const {
  vesk_whole_file file;
  std::string error;
  int ok = file.open(path, VESK_ORDINARY_FILE_MODE, vesk_whole_file_rule::replace, error);
  if (ok) {
    fputs(MANIFEST_HEADER, file.file());
    for (const mzu_file_manifest_entry *e = entries; e; e = e->next) {
      int hash_length = static_cast<int>(strlen(e->hash));
      // A warning only: a hash of 19 characters is reported and still written, one of 20 passes
      // silently.
      if (hash_length <= SHORT_HASH_LENGTH) {
        vesk_fixed_string text("Error in mzu_file_manifest::save_file(), file '");
        text.append(e->name);
        text.append("' had short hash len of ");
        text.append_int(hash_length);
        text.append(".\n");
        notify_updater(text.data(), NOTIFY_FWARN);
      }
      // The size is padded to ten columns, so 42 gets eight extra spaces; parse_line skips runs of
      // blanks and reads it back.
      fprintf(file.file(), "%s %10d %s\n", e->hash, e->size, e->name);
    }
    // A failed commit takes the same path as a failed open, so both are reported below and handed
    // to reason.
    ok = file.commit(error);
  }
  if (!ok) {
    vesk_fixed_string text("Error in mzu_file_manifest::save_file() - unable to save file '");
    text.append(path);
    text.append("': ");
    text.append(file.reason().c_str());
    text.append(".");
    notify_updater(text.data(), NOTIFY_FERR);
    if (reason) *reason = file.reason();
  }
  return ok;
}

// Walks the list instead of asking the map, so a name listed twice counts twice.
int mzu_file_manifest::count() const {
  int n = 0;
  for (const mzu_file_manifest_entry *e = entries; e; e = e->next) n++;
  return n;
}
