/*
 * Checks the readers and writers of text files built from '#' tags: single lines, tags, long
 * texts, number blocks, versioned headers, and lists of records. Readers work on a stream and
 * leave it where the next one goes on, so many tests take several items in turn from one stream or
 * look at what is left. The list tests write records, read them back and compare the text.
 * Messages land in a shared log that the fixture empties before each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/extra_desc.h"
#include "foundation/library_notify.h"
#include "foundation/tag_file.h"
#include "tests/support/notify_capture.h"
#include "tests/support/unblocked_call.h"

namespace {

// Messages other than the pool's growth notes.
int core_messages() {
  int n = 0;
  // The comparison counts as 0 or 1, so the sum is the number of messages from other modules.
  for (const auto &m : notify_captured()) n += m.module_id != NOTIFY_MODULE_VESK_BULK_ALLOCATE;
  return n;
}

// open_ owns the streams put into it and TearDown closes them. A test must not close one of these
// itself, or it would be closed twice.
class tag_file_test : public ::testing::Test {
 protected:
  void SetUp() override { notify_capture_clear(); }
  void TearDown() override {
    for (FILE *f : open_) fclose(f);
  }
  // A temporary file holding text, positioned at its start.
  FILE *file_with(const std::string &text) {
    FILE *f = tmpfile();
    fwrite(text.data(), 1, text.size(), f);
    // C requires a repositioning call between writing to a stream and reading from it, besides the
    // need to start at the beginning.
    rewind(f);
    open_.push_back(f);
    return f;
  }
  static std::string rest(FILE *f) {
    std::string s;
    // An int, so that EOF stays distinct from the byte 0xff.
    int c;
    while ((c = fgetc(f)) != EOF) s += char(c);
    return s;
  }
  static std::string contents(FILE *f) {
    rewind(f);
    return rest(f);
  }
  std::vector<FILE *> open_;
};

// The result is the length of the stored text plus one, so an empty line gives 1 and only the end
// of the file gives 0, with the buffer untouched. A carriage return or a line feed ends a line, so
// "\r\n" yields an extra empty one. What does not fit is read and thrown away: after "longer " the
// next read gets the empty line, not "line".
TEST_F(tag_file_test, FgetLineAndOverflow) {
  FILE *f = file_with("abc\r\nlonger line\n\nxyz");
  char buf[8];
  EXPECT_EQ(fget_line(f, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(fget_line(f, buf, sizeof buf), 1);  // the LF after the CR
  EXPECT_STREQ(buf, "");
  EXPECT_TRUE(notify_captured().empty());
  EXPECT_EQ(fget_line(f, buf, sizeof buf), 8);
  EXPECT_STREQ(buf, "longer ");
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].text, "Warning in fget_line(), string overflow.  String was:");
  EXPECT_EQ(log[1].text, "longer ");
  EXPECT_EQ(log[0].level, NOTIFY_SOFTFAIL);
  EXPECT_EQ(fget_line(f, buf, sizeof buf), 1);
  EXPECT_EQ(fget_line(f, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "xyz");
  strcpy(buf, "keep");
  EXPECT_EQ(fget_line(f, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "keep");
  // Exactly size - 1 characters: kept whole, warned all the same.
  notify_capture_clear();
  FILE *g = file_with("1234567\n");
  EXPECT_EQ(fget_line(g, buf, sizeof buf), 8);
  EXPECT_STREQ(buf, "1234567");
  EXPECT_EQ(notify_captured().size(), 2u);
}

// fget_tag skips ahead to a '#' and takes the word after it along with the blank that follows, so
// the next read starts at "rest". fget_long runs across line feeds up to the semicolon, which is
// not stored: 12 characters and the closing zero give 13.
TEST_F(tag_file_test, TagsLongTextsAndHashLines) {
  FILE *f = file_with("junk #Tag rest\n#L first\nsecond;\n#next\n#S a very long line\n~");
  char buf[64];
  EXPECT_EQ(fget_tag(f, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "Tag");
  EXPECT_EQ(fget_line(f, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "rest");
  EXPECT_EQ(fget_tag(f, buf, sizeof buf), 2);
  EXPECT_EQ(fget_long(f, buf, sizeof buf), 13);
  EXPECT_STREQ(buf, "first\nsecond");
  EXPECT_EQ(fget_hash_line(f, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "next");
  char small[6];
  // Five characters and the closing zero fill the buffer. Unlike fget_line, this reader leaves the
  // rest of the line in the stream.
  EXPECT_EQ(fget_hash_line(f, small, sizeof small), 6);
  EXPECT_STREQ(small, "S a v");
  EXPECT_EQ(fget_line(f, buf, sizeof buf), 14);  // the rest stayed in the file
  EXPECT_STREQ(buf, "ery long line");
  EXPECT_EQ(fget_tag(f, buf, sizeof buf), 0);
}

// A tilde ends the string only where no further text follows on its line; "~X" and "~~" stay in it
// as they are. The line feed after the closing tilde is consumed too, so "after~" is next.
TEST_F(tag_file_test, TildeStrings) {
  FILE *f = file_with("one~Xtwo~~three~\nafter~");
  char buf[64];
  EXPECT_EQ(fget_tilde_string(f, buf, sizeof buf), 16);
  EXPECT_STREQ(buf, "one~Xtwo~~three");
  EXPECT_EQ(rest(f), "after~");
  FILE *g = file_with("abcdefgh~");
  char tiny[6];
  // The text gets less room than the buffer's size suggests: size 6 keeps three characters and
  // size 3 none.
  EXPECT_EQ(fget_tilde_string(g, tiny, sizeof tiny), 4);
  EXPECT_STREQ(tiny, "abc");
  EXPECT_EQ(fget_tilde_string(g, tiny, 3), 1);
  EXPECT_STREQ(tiny, "");
  FILE *empty = file_with("");
  // An empty file gives 1, as an empty string does, so this result cannot tell the end of the
  // file.
  EXPECT_EQ(fget_tilde_string(empty, buf, sizeof buf), 1);
}

// At most 12 numbers are stored and the result is how many were found. Reading stops at the first
// thing that is no number, and the rest of the line is skipped: "7 x 8" gives only 7, and of 15
// numbers the last three are dropped.
TEST_F(tag_file_test, FgetBlockStaysWithinItsLine) {
  struct {
    const char *text;
    int count;
    int first_values[3];
    const char *left;  // what the next read sees
  } cases[] = {
      {"1 2 3\n#S next\n", 3, {1, 2, 3}, "#S next\n"},
      {"1 2 3   \n#S next\n", 3, {1, 2, 3}, "#S next\n"},  // trailing blanks: the next line is not read
      {"\n42\n", 0, {0, 0, 0}, "42\n"},                    // empty line: nothing taken from the next
      {"7 x 8\nnext", 1, {7, 0, 0}, "next"},
      {"-3 +4\n", 2, {-3, 4, 0}, ""},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\nnext", 12, {1, 2, 3}, "next"},
  };
  for (const auto &c : cases) {
    FILE *f = file_with(c.text);
    int values[12];
    // No case expects 99, so a slot that the reader failed to set to zero would show.
    for (int &v : values) v = 99;
    EXPECT_EQ(fget_block(f, values), c.count) << c.text;
    for (int i = 0; i < 3; i++) EXPECT_EQ(values[i], c.first_values[i]) << c.text;
    for (int i = c.count; i < 12; i++) EXPECT_EQ(values[i], 0) << c.text;
    EXPECT_EQ(rest(f), c.left) << c.text;
  }
  EXPECT_TRUE(notify_captured().empty());
  // Without a line feed at the end both numbers are still delivered, but the end of the file is
  // reported.
  FILE *f = file_with("5 6");
  int values[12];
  EXPECT_EQ(fget_block(f, values), 2);
  EXPECT_TRUE(notify_capture_contains("Error in fget_block(), EOF encountered."));
}

// A line holds ten values and its tag carries the line's number, so a line can be placed by
// itself: P2 starts at index 20, whose value is 20 * 3 - 5 = 55.
TEST_F(tag_file_test, IntBlocksRoundTrip) {
  int values[23];
  for (int i = 0; i < 23; i++) values[i] = i * 3 - 5;
  FILE *f = tmpfile();
  open_.push_back(f);
  fput_int_block(f, "P", values, 23);
  EXPECT_EQ(contents(f),
            "P0 -5 -2 1 4 7 10 13 16 19 22\nP1 25 28 31 34 37 40 43 46 49 52\nP2 55 58 61\n\n");
  rewind(f);
  int back[23] = {0};
  for (int line = 0; line < 3; line++) {
    char word[8];
    ASSERT_EQ(fscanf(f, "%7s", word), 1);
    // word + 1 steps over the "P" and hands on the line number as text. The numbers that follow
    // are still in the stream.
    EXPECT_EQ(fget_int_block_line(f, word + 1, back, 23), 1);
  }
  for (int i = 0; i < 23; i++) EXPECT_EQ(back[i], values[i]);
  FILE *g = file_with("1 2 3\n");
  // The refused line is consumed all the same, so a caller can go on with the next one.
  EXPECT_EQ(fget_int_block_line(g, "3", back, 23), 0);  // line 3 starts at 30, past the end
  EXPECT_EQ(rest(g), "");
  FILE *h = tmpfile();
  open_.push_back(h);
  // With no values, only the empty line that ends a block is written.
  fput_int_block(h, "P", values, 0);
  EXPECT_EQ(contents(h), "\n");
  // Signed characters are written as numbers, so -1 and 127 have to come out as such.
  signed char chars[3] = {-1, 2, 127};
  FILE *k = tmpfile();
  open_.push_back(k);
  fput_char_block(k, "C", chars, 3);
  EXPECT_EQ(contents(k), "C0 -1 2 127\n\n");
}

TEST_F(tag_file_test, TagFileHeaderAndVersion) {
  char path[] = "/tmp/qm_tag_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const char *error = nullptr;
  FILE *f = fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vesk_start_tag_file(f, "KEY FILE", 3), 1);
  fputs("#S data\n", f);
  fclose(f);
  int version = 0;
  // Opening compares the first line with the wanted header, takes the number from the version line
  // and leaves the stream right behind it.
  f = vesk_open_tag_file(path, "KEY FILE", &version, &error);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(version, 3);
  char line[64];
  EXPECT_EQ(fget_line(f, line, sizeof line), 1);  // the empty line
  fclose(f);

  // With a null header the first line has to be the version line itself, yet an empty file still
  // fails with the message about the header line. The word is matched without regard to case, so
  // "#VERSION 7" opens.
  struct {
    const char *content;
    const char *header;
    const char *error;  // nullptr: opens
    int version;
  } cases[] = {
      {"OTHER\n#version 1\n", "KEY FILE", "header line did not match expected", 0},
      {"KEY FILE\n", "KEY FILE", "unable to read version line", 0},
      {"", nullptr, "unable to read header line", 0},
      {"#VERSION 7\n", nullptr, nullptr, 7},
      {"#version x\n", nullptr, "version missing from version line", 0},
      {"#version\n", nullptr, "version missing from version line", 0},
      {"version 2\n", nullptr, "version line corrupted", 0},
  };
  for (const auto &c : cases) {
    FILE *w = fopen(path, "w");
    fputs(c.content, w);
    fclose(w);
    error = nullptr;
    // No case has the version -1, so a successful open must have set it.
    version = -1;
    FILE *r = vesk_open_tag_file(path, c.header, &version, &error);
    if (c.error) {
      EXPECT_EQ(r, nullptr) << c.content;
      EXPECT_STREQ(error, c.error) << c.content;
    } else {
      ASSERT_NE(r, nullptr) << c.content;
      EXPECT_EQ(version, c.version);
      fclose(r);
    }
  }
  // The name has to be free again, because mkfifo below fails on an existing path.
  unlink(path);
  EXPECT_EQ(vesk_open_tag_file("/nonexistent/x", nullptr, &version, &error), nullptr);
  EXPECT_STREQ(error, "unable to open file");
  EXPECT_EQ(vesk_start_tag_file(nullptr, "KEY FILE", 1), 0);
  // A named pipe at the name is no tag file, and is not waited on.
  ASSERT_EQ(mkfifo(path, 0600), 0);
  FILE *from_pipe = nullptr;
  // An ordinary open of a named pipe for reading waits for a writer. This call has to come back by
  // itself, with the same error as for a file that cannot be opened.
  EXPECT_TRUE(call_returns_unblocked(path, [&] {
    from_pipe = vesk_open_tag_file(path, nullptr, &version, &error);
  }));
  EXPECT_EQ(from_pipe, nullptr);
  EXPECT_STREQ(error, "unable to open file");
  unlink(path);
}

// Turns a list into the text it is saved as, so that two lists can be compared in one step, order
// included.
std::string written(const vesk_extra_list &list) {
  FILE *f = tmpfile();
  fput_extra_list(f, list);
  rewind(f);
  std::string s;
  int c;
  while ((c = fgetc(f)) != EOF) s += char(c);
  fclose(f);
  return s;
}

extra_desc *record(int e0, int e1, int e2, int e3, const char *name, const char *alias, const char *long_text) {
  extra_desc *r = new_extra_desc();
  r->e[0] = e0;
  r->e[1] = e1;
  r->e[2] = e2;
  r->e[3] = e3;
  // The record gets heap copies, not pointers to the literals. Null is kept apart because strdup
  // does not accept it.
  r->name = name ? strdup(name) : nullptr;
  r->alias = alias ? strdup(alias) : nullptr;
  r->long_text = long_text ? strdup(long_text) : nullptr;
  return r;
}

// Fields without content are left out, and so are zeros at the end of the numbers: 0 0 7 0 is
// written as "#E 0 0 7". A record with nothing in it still needs a line, "#E 0", or it would be
// lost on reading. The semicolon closes a long text of several lines.
TEST_F(tag_file_test, ExtraListWriteAndReadBack) {
  vesk_extra_list list;
  list.append(record(0, 0, 0, 0, "only name", nullptr, nullptr));
  list.append(record(0, 0, 0, 0, nullptr, nullptr, nullptr));
  list.append(record(0, 0, 7, 0, nullptr, nullptr, nullptr));
  list.append(record(1, 2, 3, 4, "full", "alias text", "line one\nline two\nline three"));
  const std::string text = written(list);
  EXPECT_EQ(text,
            "#S only name\n"
            "#E 0\n"
            "#E 0 0 7\n"
            "#E 1 2 3 4\n#A alias text\n#S full\n#L line one\nline two\nline three;\n"
            "#end\n");
  // The line behind "#end" must not become a fifth record.
  FILE *f = file_with(text + "#S after the end\n");
  vesk_extra_list back;
  EXPECT_EQ(fget_extra_list(f, back), 4);
  EXPECT_EQ(written(back), text);
  EXPECT_EQ(back.count(), 4);
  extra_desc *full = back.lookup("full");
  ASSERT_NE(full, nullptr);
  EXPECT_STREQ(full->long_text, "line one\nline two\nline three");
  EXPECT_EQ(full->e[3], 4);
  EXPECT_EQ(core_messages(), 0);
}

// No mark separates records; the order E, A, S, L does. In these cases a tag that repeats or steps
// back in that order starts a new record: "#A" after "#S" makes two, while the full sequence makes
// one. The end mark is matched in either case, and a list may also stop at the end of the file
// without a message.
TEST_F(tag_file_test, ExtraListRecordBoundaries) {
  struct {
    const char *text;
    int records;
  } cases[] = {
      {"#S name\n#A alias\n#end\n", 2},
      {"#E 1\n#A a\n#S s\n#L l;\n#end\n", 1},
      {"#L a;\n#L b;\n#End\n", 2},
      {"#E 1\n#E 2\n#S x\n", 2},
      {"", 0},
  };
  for (const auto &c : cases) {
    vesk_extra_list list;
    FILE *f = file_with(c.text);
    EXPECT_EQ(fget_extra_list(f, list), c.records) << c.text;
    EXPECT_EQ(list.count(), c.records) << c.text;
  }
  EXPECT_EQ(core_messages(), 0);
}

// Records read before the bad tag stay in the list and are counted. Reading does not resume, so
// "three" is not added.
TEST_F(tag_file_test, ExtraListStopsAtAnUnknownTag) {
  vesk_extra_list list;
  FILE *f = file_with("#S one\n#S two\n#X bad\n#S three\n#end\n");
  EXPECT_EQ(fget_extra_list(f, list), 2);
  EXPECT_TRUE(notify_capture_contains("Error in fget_extra_list(), invalid tag 'X' found."));
  EXPECT_EQ(list.count(), 2);
}

// After the additions the order is z, a, b, c. Asking for "a" again returns the record already
// there, so the count stays at 4. Names are compared with regard to case, and a null name adds
// nothing.
TEST_F(tag_file_test, ExtraListOperations) {
  vesk_extra_list list;
  list.append(record(0, 0, 0, 0, "b", nullptr, nullptr));
  list.push_front(record(0, 0, 0, 0, "a", nullptr, nullptr));
  extra_desc *c = list.find_or_add("c");
  EXPECT_EQ(c, list.lookup("c"));
  extra_desc *z = list.find_or_add_front("z");
  EXPECT_EQ(list.head, z);
  extra_desc *a = list.lookup("a");
  EXPECT_EQ(list.find_or_add("a"), a);
  EXPECT_EQ(list.count(), 4);
  EXPECT_EQ(list.find_or_add(nullptr), nullptr);
  EXPECT_EQ(list.lookup("A"), nullptr);
  // unlink hands the record over with its next pointer cleared, and the caller has to free it;
  // remove below leaves nothing to free.
  extra_desc *b = list.unlink("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->next, nullptr);
  free_extra_desc(b);
  EXPECT_EQ(list.remove("nope"), 0);
  EXPECT_EQ(list.remove("a"), 1);
  EXPECT_EQ(list.remove_record(nullptr), 0);
  // This record lives on the stack and is in no list, so it must be refused and not freed.
  extra_desc stranger{};
  EXPECT_EQ(list.remove_record(&stranger), 0);
  vesk_extra_list copy;
  // The copy has records of its own: the text is equal but the pointers differ, so cutting the
  // copy leaves the source alone.
  copy_extra_list(copy, list);
  EXPECT_EQ(written(copy), written(list));
  EXPECT_NE(copy.lookup("c"), list.lookup("c"));
  truncate_extra_list(copy, 1);
  EXPECT_EQ(copy.count(), 1);
  // A limit of 0 changes nothing; it does not empty the list.
  truncate_extra_list(copy, 0);
  EXPECT_EQ(copy.count(), 1);
  append_extra_desc(nullptr, nullptr);
  append_extra_desc(&copy, new_extra_desc());
  EXPECT_EQ(copy.count(), 2);
}

// The tag is the name and the text runs to the closing tilde, with "~~" kept as two characters.
// Reading ends at "#END", so "ignored" is not counted.
TEST_F(tag_file_test, NameTextLists) {
  vesk_extra_list list;
  FILE *f = file_with("#first\nText one\nmore~\n#second\nT~~wo~\n#END\n#ignored\n");
  EXPECT_EQ(fget_name_text_list(f, list), 2);
  ASSERT_NE(list.lookup("first"), nullptr);
  EXPECT_STREQ(list.lookup("first")->long_text, "Text one\nmore");
  EXPECT_STREQ(list.lookup("second")->long_text, "T~~wo");
  // A second read replaces the list instead of adding to it.
  FILE *g = file_with("#third\nThree~\n#END\n");
  EXPECT_EQ(fget_name_text_list(g, list), 1);
  EXPECT_EQ(list.lookup("first"), nullptr);
  ASSERT_NE(list.lookup("third"), nullptr);
  EXPECT_EQ(list.head->next, nullptr);
}

// An empty prefix matches, but null on either side does not.
TEST_F(tag_file_test, TextHelpers) {
  EXPECT_EQ(string_starts_with("abc", "ab"), 1);
  EXPECT_EQ(string_starts_with("abc", ""), 1);
  EXPECT_EQ(string_starts_with("abc", "abcd"), 0);
  EXPECT_EQ(string_starts_with(nullptr, "a"), 0);
  EXPECT_EQ(string_starts_with("a", nullptr), 0);
  int values[12];
  // The line feed ends the block just as it does in a file, so the 4 is not taken and the
  // remaining slots are zero.
  EXPECT_EQ(sget_block(" 1 -2  3\n4", values), 3);
  EXPECT_EQ(values[2], 3);
  EXPECT_EQ(values[3], 0);
  EXPECT_EQ(sget_block("5 x 6", values), 1);
  FILE *f = file_with("#version 3\nnext\n");
  EXPECT_EQ(fget_line_starts_with(f, "#version"), 1);
  EXPECT_EQ(fget_line_starts_with(f, "nope"), 0);
  double d[12];
  FILE *g = file_with("1.5 -2e3 x\n");
  // The version for doubles takes exponents and likewise stops at the first word that is no
  // number.
  EXPECT_EQ(fget_dblock(g, d), 2);
  EXPECT_DOUBLE_EQ(d[1], -2000.0);
}

}  // namespace
