// The list line parser, the manifest file and the exclude list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/library_notify.h"
#include "sound/update/file_manifest.h"
#include "sound/update/remote_manifest_fetch.h"
#include "sound/update/update_exclude_list.h"
#include "tests/sound/http/http_test_support.h"
#include "tests/support/notify_capture.h"

namespace {

// This has 64 hex digits, the full length of a SHA-256 hash; the ten-digit hashes elsewhere are
// the shortest the parser takes.
const char *const HASH_A = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A line is hash, size and name. The hash needs at least ten lower-case hex digits, so nine fail.
// The size may carry a sign but must fit an int, which 99999999999 does not. Blanks before the
// name are dropped, while those inside and after it belong to the name. Empty lines and comments
// give 1 with a null entry, so a caller must check the entry as well as the result.
TEST(FileManifest, ParseLineTable) {
  struct {
    const char *line;
    int result;
    const char *hash;
    int size;
    const char *name;
    const char *error;
  } cases[] = {
      {"0123456789 12 sub dir/a b.ogg", 1, "0123456789", 12, "sub dir/a b.ogg", nullptr},
      {" \t0123456789abcdef\t-5 x", 1, "0123456789abcdef", -5, "x", nullptr},
      {"0123456789 +7   name with  blanks ", 1, "0123456789", 7, "name with  blanks ", nullptr},
      {"", 1, nullptr, 0, nullptr, nullptr},
      {"   # comment", 1, nullptr, 0, nullptr, nullptr},
      {"01234ABCDEF 1 x", 0, nullptr, 0, nullptr, "bad or missing hash field"},
      {"012345678 1 x", 0, nullptr, 0, nullptr, "bad or missing hash field"},
      {"0123456789 size x", 0, nullptr, 0, nullptr, "bad or missing file size"},
      {"0123456789 99999999999 x", 0, nullptr, 0, nullptr, "bad or missing file size"},
      {"0123456789 12", 0, nullptr, 0, nullptr, "missing file name"},
      {"0123456789 12   ", 0, nullptr, 0, nullptr, "missing file name"},
  };
  for (const auto &c : cases) {
    // Cleared for each case, so that the count of two messages below belongs to this line alone.
    notify_capture_clear();
    // Starts as a non-null value that is no real entry, so the test notices if parse_line leaves
    // the pointer untouched where it should set it to null.
    mzu_file_manifest_entry *entry = reinterpret_cast<mzu_file_manifest_entry *>(1);
    EXPECT_EQ(c.result, mzu_file_manifest::parse_line("downloaded data", c.line, &entry)) << c.line;
    if (c.hash) {
      ASSERT_NE(nullptr, entry) << c.line;
      EXPECT_STREQ(c.hash, entry->hash);
      EXPECT_EQ(c.size, entry->size);
      EXPECT_STREQ(c.name, entry->name);
    } else {
      EXPECT_EQ(nullptr, entry) << c.line;
    }
    // Called in every case, with null too when the line gave no entry.
    mzu_free_manifest_entry(entry);
    if (c.error) {
      auto log = notify_captured();
      // An error is told in two messages: first the reason with the source's name, then the line
      // exactly as it came.
      ASSERT_EQ(2u, log.size()) << c.line;
      EXPECT_EQ(std::string("Syntax error in downloaded data - ") + c.error + " for line:",
                log[0].text);
      EXPECT_EQ(c.line, log[1].text);
      EXPECT_EQ(0x10, log[0].level);
      EXPECT_EQ(111, log[0].module_id);
    }
  }
}

TEST(FileManifest, SaveWritesTheFormatAndLoadGivesTheSameEntries) {
  sound_scratch_dir dir;
  mzu_file_manifest manifest;
  mzu_file_manifest_entry a{const_cast<char *>("a.ogg"), const_cast<char *>(HASH_A), 12, nullptr};
  mzu_file_manifest_entry b{const_cast<char *>("sub dir/a b.ogg"), const_cast<char *>(HASH_A),
                            12345678, nullptr};
  // The entry added last is written first: a.ogg goes in before the one in "sub dir", and the file
  // lists them the other way round.
  manifest.add_or_update(&a);
  manifest.add_or_update(&b);
  // The size is right-aligned in ten columns after one blank, so 12345678 has three blanks before
  // it and 12 has nine. The name comes last because it may contain blanks itself.
  ASSERT_EQ(1, manifest.save_file(dir.file("m.lst").c_str()));
  EXPECT_EQ(std::string("# This is an automatically generated file - do not modify\n"
                        "# It contains a list of the files currently managed by the\n"
                        "# updater.  Changing or deleting it may cause your next\n"
                        "# update to download far more things than it needs.\n"
                        "\n") +
                HASH_A + "   12345678 sub dir/a b.ogg\n" + HASH_A + "         12 a.ogg\n",
            read_bytes(dir.file("m.lst")));
  mzu_file_manifest loaded;
  // The result is the number of entries; the comment header and the empty line do not count. The
  // entries keep the order of the file.
  EXPECT_EQ(2, loaded.load_file(dir.file("m.lst").c_str()));
  ASSERT_NE(nullptr, loaded.entries);
  EXPECT_STREQ("sub dir/a b.ogg", loaded.entries->name);
  EXPECT_STREQ("a.ogg", loaded.entries->next->name);
  EXPECT_EQ(12, loaded.find_name("a.ogg")->size);

  // Updating replaces hash and size in place.
  mzu_file_manifest_entry changed{const_cast<char *>("a.ogg"), const_cast<char *>("ffffffffff"), 3,
                                  nullptr};
  // The name is the key, so the count stays 2 and no second a.ogg appears.
  loaded.add_or_update(&changed);
  EXPECT_EQ(2, loaded.count());
  EXPECT_STREQ("ffffffffff", loaded.find_name("a.ogg")->hash);
  notify_capture_clear();
  ASSERT_EQ(1, loaded.save_file(dir.file("m.lst").c_str()));
  // A ten-digit hash is noted in the log but does not stop the save, which still gives 1.
  EXPECT_TRUE(notify_capture_contains("file 'a.ogg' had short hash len of 10."));
}

// A name in the directory layout of a soundpack: folders of 200 characters, then the file.
std::string long_name(size_t length) {
  // The loop runs while more than 200 characters are left, so the file's own part has 1 to 200 and
  // the name does not end in a slash. For 1003 it adds five folders of 199 letters and a slash,
  // which makes 1000, and then "fff".
  std::string name;
  while (length - name.size() > 200) name += std::string(199, 'd') + "/";
  return name + std::string(length - name.size(), 'f');
}

// Whatever a line of the remote list can carry comes back whole from the manifest the entry is
// written to, without a cut line's warning: a name read back cut counted as missing, and its file
// was fetched again on every start. The longest lines have a one-digit size, which the manifest
// widens to ten.
TEST(FileManifest, EveryLineTheManifestWritesIsReadBackWhole) {
  // The 3 in the last two cases is the " 5 " between hash and name, so hash, separator and name
  // fill the list line exactly.
  struct {
    const char *hash;
    size_t name_length;
  } cases[] = {{HASH_A, 1003},
               {HASH_A, 4094},
               {HASH_A, LIST_LINE_CAPACITY - 64 - 3},  // the longest list line, a SHA-256 hash
               {"0123456789", LIST_LINE_CAPACITY - 10 - 3}};  // the shortest hash
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name_length);
    // In the manifest the one-digit size takes ten columns, so the saved line is nine characters
    // longer than the list line. At the limit of 5999 that makes 6008, which load_file has to hold
    // as well.
    const std::string name = long_name(c.name_length);
    const std::string list_line = std::string(c.hash) + " 5 " + name + "\n";
    // The newline is not counted: the limit is for the text of the line.
    ASSERT_LE(list_line.size() - 1, size_t(LIST_LINE_CAPACITY));
    notify_capture_clear();
    http_fetch_remote_manifest_data fetcher;
    // The list goes through the fetcher's own steps in their order, begin, split_lines and
    // finish_lines, with the data handed in directly instead of downloaded.
    ASSERT_EQ(1, fetcher.begin());
    ASSERT_EQ(1, fetcher.split_lines(list_line.data(), int(list_line.size())));
    ASSERT_EQ(1, fetcher.finish_lines());
    ASSERT_EQ(1, fetcher.count);
    sound_scratch_dir dir;
    mzu_file_manifest manifest;
    manifest.add_or_update(fetcher.entries);
    ASSERT_EQ(1, manifest.save_file(dir.file("m.lst").c_str()));
    mzu_file_manifest loaded;
    ASSERT_EQ(1, loaded.load_file(dir.file("m.lst").c_str()));
    EXPECT_EQ(name, loaded.entries->name);
    EXPECT_STREQ(c.hash, loaded.entries->hash);
    EXPECT_EQ(5, loaded.entries->size);
    // So is the same name in the exclude list.
    write_bytes(dir.file("x.lst"), name + "\n");
    update_exclude_list excluded;
    EXPECT_EQ(1, excluded.load_file(dir.file("x.lst").c_str()));
    EXPECT_EQ(1, excluded.contains(name.c_str()));
    // Checked last, so that it covers the fetcher, the save and both loads since the capture was
    // cleared.
    EXPECT_FALSE(notify_capture_contains("string overflow"));
  }
}

// Lines of the remote list longer than it holds are refused, and the rest of the list is kept:
// cut, such a line would name some other file. However many there are, the log gets the first
// few, each by its beginning (control bytes shown as '?'), and one line counting them all: each
// line whole made a list of 5,000 such lines add 30 MB to the log.
TEST(FileManifest, ListLinesLongerThanTheListHoldsAreRefusedAFewToldAndAllCounted) {
  // The hash (64), " 5 " (3) and the escape sequence (4) make 71 characters, and the name fills
  // the rest. This text alone would just fit; the extra characters added below make it too long.
  const std::string cut = std::string(HASH_A) + " 5 \x1b[1m" + long_name(LIST_LINE_CAPACITY - 71);
  ASSERT_EQ(size_t(LIST_LINE_CAPACITY), cut.size());
  // The escape byte is replaced by one '?', so positions do not shift and the remaining text can
  // be taken from cut at 71.
  const std::string beginning =
      std::string(HASH_A) + " 5 ?[1m" + cut.substr(71, LIST_REFUSAL_SHOWN_LENGTH - 71) + "...";
  const std::string told =
      "Error in http_fetch_remote_manifest_data::download_data_callback(), a line longer than "
      "5999 characters is refused; it begins:";
  // The counts lie on both sides of the limit for told lines, and far above it. The lengths are
  // one character too many and 5000 too many, so both the exact limit and a line nearly twice as
  // long are tried.
  for (int long_lines : {1, LIST_REFUSALS_TOLD, LIST_REFUSALS_TOLD + 1, 2000}) {
    for (size_t extra : {1, 5000}) {
      SCOPED_TRACE(std::to_string(long_lines) + " lines, " + std::to_string(extra) + " more");
      std::string list = std::string(HASH_A) + " 1 first.ogg\n";
      for (int i = 0; i < long_lines; i++) list += cut + std::string(extra, 'x') + "\n";
      // The last line has no newline, so it becomes an entry through finish_lines.
      list += std::string(HASH_A) + " 2 last.ogg";
      notify_capture_clear();
      http_fetch_remote_manifest_data fetcher;
      ASSERT_EQ(1, fetcher.begin());
      // In two blocks, the first long line split between them.
      ASSERT_EQ(1, fetcher.split_lines(list.data(), 3000));
      // The first line takes 77 bytes with its newline, and the long line after it has at least
      // 6000, so byte 3000 falls inside that one.
      ASSERT_EQ(1, fetcher.split_lines(list.data() + 3000, int(list.size()) - 3000));
      ASSERT_EQ(1, fetcher.finish_lines());
      ASSERT_EQ(2, fetcher.count);
      EXPECT_STREQ("first.ogg", fetcher.entries->name);
      EXPECT_STREQ("last.ogg", fetcher.entries->next->name);
      EXPECT_EQ(long_lines, fetcher.long_lines);
      // Each told refusal gives two messages, and the total adds one: a single long line makes
      // three messages, while 2000 make twice LIST_REFUSALS_TOLD plus one.
      std::vector<std::string> want;
      for (int i = 0; i < long_lines && i < LIST_REFUSALS_TOLD; i++) {
        want.push_back(told);
        want.push_back(beginning);
      }
      want.push_back(
          "Error in http_fetch_remote_manifest_data::fetch(), lines refused for being longer than "
          "5999 characters: " +
          std::to_string(long_lines) + " in all.");
      std::vector<std::string> log;
      for (const auto &entry : notify_captured()) {
        log.push_back(entry.text);
        EXPECT_EQ(NOTIFY_FERR, entry.level);
        EXPECT_EQ(NOTIFY_MODULE_VESK_UPDATER, entry.module_id);
      }
      // The whole log is compared, so a message too many or in another order fails too.
      EXPECT_EQ(want, log);
    }
  }
}

TEST(FileManifest, LoadStopsAtABadLineKeepingWhatCameBefore) {
  sound_scratch_dir dir;
  // The bad line is the third of four, so the two entries before it are kept and "three" is not
  // reached. The first line ends in a carriage return and newline, which must not count as an
  // error.
  write_bytes(dir.file("m.lst"), "0123456789 1 one\r\n0123456789 2 two\nbad line\n0123456789 3 three\n");
  mzu_file_manifest manifest;
  // A bad line and a missing file both give -1, so the result does not tell whether entries were
  // kept; count() does.
  EXPECT_EQ(-1, manifest.load_file(dir.file("m.lst").c_str()));
  EXPECT_EQ(2, manifest.count());
  EXPECT_EQ(-1, manifest.load_file(dir.file("missing.lst").c_str()));
}

TEST(FileManifest, DropMissingFilesKeepsOnlyRegularFilesOfTheListedSize) {
  sound_scratch_dir dir;
  write_bytes(dir.file("same.ogg"), "12345");
  write_bytes(dir.file("other.ogg"), "123");
  run_command("mkdir '" + dir.file("adir") + "'");
  // Each of the last three entries fails in its own way: a file of 3 bytes instead of 5, a
  // directory, and a name that does not exist.
  write_bytes(dir.file("m.lst"),
             "0123456789 5 same.ogg\n0123456789 5 other.ogg\n0123456789 5 adir\n"
             "0123456789 5 gone.ogg\n");
  mzu_file_manifest manifest;
  ASSERT_EQ(4, manifest.load_file(dir.file("m.lst").c_str()));
  // Three of the four entries are dropped, so the 1 returned is the number kept.
  EXPECT_EQ(1, manifest.drop_missing_files(dir.path().c_str()));
  EXPECT_NE(nullptr, manifest.find_name("same.ogg"));
  EXPECT_EQ(nullptr, manifest.find_name("gone.ogg"));
  EXPECT_EQ(1, manifest.count());
}

TEST(UpdateExcludeList, NamesMatchExactly) {
  sound_scratch_dir dir;
  write_bytes(dir.file("x.lst"), "# comment\n\n  music/theme.ogg\nsfx/Door.ogg \n");
  update_exclude_list list;
  // A list that has loaded nothing excludes nothing.
  EXPECT_EQ(0, list.contains("music/theme.ogg"));
  // The comment and the empty line are skipped. Blanks before a name are dropped, but the one
  // after "sfx/Door.ogg" is kept as part of it, and so the lookup below needs it too.
  ASSERT_EQ(2, list.load_file(dir.file("x.lst").c_str()));
  EXPECT_EQ(1, list.contains("music/theme.ogg"));
  EXPECT_EQ(0, list.contains("  music/theme.ogg"));
  EXPECT_EQ(1, list.contains("sfx/Door.ogg "));
  EXPECT_EQ(0, list.contains("sfx/door.ogg "));
  update_exclude_list missing;
  EXPECT_EQ(-1, missing.load_file(dir.file("none.lst").c_str()));
}

}  // namespace
