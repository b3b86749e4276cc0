#include "foundation/utf8_to_ascii.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/string_buffer.h"

namespace {

std::string convert(const std::string &text) {
  vesk_fixed_string out;
  utf8_to_ascii(text.c_str(), out);
  return out.data();
}

struct conversion_case {
  const char *name;
  std::string input;
  std::string output;
};

TEST(utf8_to_ascii, Table) {
  const conversion_case cases[] = {
      {"plain", "hello, world", "hello, world"},
      {"german", "Stra\xc3\x9f" "e \xc3\x84rger", "Strasse Aerger"},
      {"sharp s, a and O umlaut", "\xc3\x9f\xc3\xa4\xc3\x96", "ssaeOe"},
      {"one half", "\xc2\xbd", "1/2"},
      {"euro", "\xe2\x82\xac", "EU"},
      {"ellipsis", "\xe2\x80\xa6", "..."},
      {"trade mark", "\xe2\x84\xa2", "TM"},
      {"mixed line", "Stra\xc3\x9f" "e \xc3\x84rger \xc2\xbd \xe2\x82\xac \xe2\x80\xa6 \xe2\x84\xa2",
       "Strasse Aerger 1/2 EU ... TM"},
      {"windows-1252 quote byte", "say \x93hi", "say \"hi"},
      {"lone 0x80 is a dot, not the end", "ab\x80" "cd", "ab.cd"},
      {"greek alpha", "\xce\xb1", "."},
      {"cyrillic zhe", "\xd0\xb6", "."},
      {"emoji", "a\xf0\x9f\x98\x80" "b", "a.b"},
      {"truncated two-byte sequence", "\xc3" "a", "a"},
      {"truncated three-byte sequence at the end", "x\xe2\x82", "x,"},
      {"tab, line feed, carriage return stay", "a\tb\nc\rd", "a\tb\nc\rd"},
      {"bell and DEL vanish", "a\x07" "b\x7f" "c", "abc"},
      {"control replacements", "\x11\x12\x13\x14\x15", "-\"\"''"},
      {"byte 0xF8 and up", "\xf8\xff", ".."},
      {"overlong slash", "\xc0\xaf", "/"},
      {"overlong NUL is a dot, not the end", "a\xc0\x80" "b", "a.b"},
      {"Latin A from decomposition", "\xc4\x80\xc4\x87\xc5\x9a", "AcS"},
      {"Latin A exceptions", "\xc4\xb2\xc5\x93\xc5\xbf\xc4\xb1", "IJoef" "i"},
      {"yen", "\xc2\xa5", "YEN"},
      {"no-break space", "a\xc2\xa0" "b", "a b"},
      {"inf", "\xcd\x9a", "(inf)"},
      {"beyond the table", "\xe2\x84\xa3", "."},
  };
  for (const auto &c : cases) EXPECT_EQ(convert(c.input), c.output) << c.name;
}

// Bytes that are not well-formed UTF-8 are read leniently, but only a tab, line feed or carriage
// return byte is one, and only the terminating NUL ends the text: whatever else would decode to
// 0, 9, 10 or 13 is a '.', and the bytes after it are read as usual. Both forms agree.
TEST(utf8_to_ascii, IllFormedSequencesNeverEndOrBreakTheText) {
  const conversion_case cases[] = {
      // A lead byte followed by a byte that does not continue it: its own bits.
      {"Latin-1 e circumflex taken as UTF-8", "say la f\xeate finale", "say la f.te finale"},
      {"lead bits giving a line feed", "a\xca" "b\xea" "c", "a.b.c"},
      {"lead bits giving a carriage return", "a\xcd" "b\xed" "c", "a.b.c"},
      {"lead bits giving a tab", "a\xc9" "b\xe9" "c", "a.b.c"},
      {"lead bits of four-byte lead", "a\xf0" "b", "a.b"},
      {"lone C0 and E0 leads", "\xc0" "x\xe0" "y", ".x.y"},
      {"lead at the very end", "a\xca", "a."},
      {"three-byte lead cut after a continuation", "a\xe0\x80" "b", "a.b"},
      // Overlong forms of the controls.
      {"overlong line feed", "say one\xc0\x8a//echo injected", "say one.//echo injected"},
      {"overlong carriage return and tab", "a\xc0\x8d" "b\xc0\x89" "c", "a.b.c"},
      {"three-byte overlong line feed", "a\xe0\x80\x8a" "b", "a.b"},
      {"four-byte overlong line feed", "a\xf0\x80\x80\x8a" "b", "a.b"},
      {"overlong NULs", "a\xc0\x80" "b\xe0\x80\x80" "c\xf0\x80\x80\x80" "d", "a.b.c.d"},
      // Stray continuation bytes.
      {"stray 0x80 before more lines", "say a\x80" "b\nsay c", "say a.b\nsay c"},
      {"stray continuations of the controls", "\x89\x8a\x8d", "..."},
      // The lenient readings that give something printable, or nothing, stay.
      {"windows-1252 quotes", "\x93hi\x94", "\"hi'"},
      {"truncated lead before a letter", "\xc3" "a", "a"},
      {"lead bits of a bell are dropped", "\xc7" "b", "b"},
      {"overlong slash", "\xc0\xaf", "/"},
      {"the bytes themselves", "a\tb\nc\rd", "a\tb\nc\rd"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(convert(c.input), c.output) << c.name;
    char dest[64];
    const int n = utf8_to_ascii_buffer(c.input.c_str(), dest, sizeof dest);
    EXPECT_EQ(std::string(dest, size_t(n)), c.output) << c.name;
  }
}

TEST(utf8_to_ascii, DecodeReportsBytesUsed) {
  int cp = -1;
  const char *text = "\xe2\x82\xac!";
  const char *next = utf8_decode(text, &cp);
  EXPECT_EQ(next, text + 3);
  EXPECT_EQ(cp, 0x20AC);
  cp = -1;
  EXPECT_EQ(utf8_decode("", &cp), nullptr);
  EXPECT_EQ(cp, -1);
  const char *stray = "\x93x";
  EXPECT_EQ(utf8_decode(stray, &cp), stray + 1);
  EXPECT_EQ(cp, 0x13);
  // A sequence that would give an end or a line control gives a dot, and uses its bytes.
  const struct {
    const char *text;
    int used;
  } dots[] = {{"\x80", 1}, {"\x8a" "a", 1}, {"\xc0\x8a", 2}, {"\xca" "a", 1},
              {"\xe0\x80\x80", 3}, {"\xf0\x80\x80\x8d", 4}};
  for (const auto &d : dots) {
    cp = -1;
    EXPECT_EQ(utf8_decode(d.text, &cp), d.text + d.used) << d.text;
    EXPECT_EQ(cp, '.') << d.text;
  }
  const char *tab = "\t";
  EXPECT_EQ(utf8_decode(tab, &cp), tab + 1);
  EXPECT_EQ(cp, '\t');
  const char *four = "\xf0\x9f\x98\x80";
  EXPECT_EQ(utf8_decode(four, &cp), four + 4);
  EXPECT_EQ(cp, 0x1F600);
}

TEST(utf8_to_ascii, BufferFormCutsAtSize) {
  char dest[8];
  EXPECT_EQ(utf8_to_ascii_buffer("\xc2\xbd rest", dest, 3), 2);
  EXPECT_STREQ(dest, "1/");
  EXPECT_EQ(utf8_to_ascii_buffer("abc", dest, 1), 0);
  EXPECT_STREQ(dest, "");
  EXPECT_EQ(utf8_to_ascii_buffer("Stra\xc3\x9f" "e", dest, sizeof dest), 7);
  EXPECT_STREQ(dest, "Strasse");
  EXPECT_EQ(utf8_to_ascii_buffer("abc", nullptr, 5), 0);
  dest[0] = 'q';
  EXPECT_EQ(utf8_to_ascii_buffer("abc", dest, 0), 0);
  EXPECT_EQ(dest[0], 'q');
  EXPECT_EQ(utf8_to_ascii_buffer(nullptr, dest, 5), 0);
  EXPECT_STREQ(dest, "");
}

// Whether the array form lost anything: only a character that converts to something and is
// missing from the array counts.
TEST(utf8_to_ascii, BufferFormSaysWhetherTheTextWasCut) {
  struct example {
    const char *text;
    int size;
    const char *kept;
    int cut;
  };
  const example examples[] = {
      {"abc", 4, "abc", 0},                        // fills the array exactly
      {"abcd", 4, "abc", 1},
      {"ab\xc2\xbd", 4, "ab1", 1},                 // the half sign's "1/2" cut after "1"
      {"ab\xc2\xbd", 6, "ab1/2", 0},
      {"abc\x01\x02", 4, "abc", 0},                // the rest converts to nothing
      {"abc\x01x", 4, "abc", 1},
      {"", 1, "", 0},
      {"a", 1, "", 1},
      {"\x01", 1, "", 0},
  };
  for (const example &e : examples) {
    char dest[16];
    int cut = -1;
    const int n = utf8_to_ascii_buffer(e.text, dest, e.size, &cut);
    EXPECT_STREQ(dest, e.kept) << e.text << " in " << e.size;
    EXPECT_EQ(n, int(strlen(e.kept))) << e.text << " in " << e.size;
    EXPECT_EQ(cut, e.cut) << e.text << " in " << e.size;
  }
  int cut = -1;
  EXPECT_EQ(utf8_to_ascii_buffer("abc", nullptr, 5, &cut), 0);
  EXPECT_EQ(cut, 1);
  EXPECT_EQ(utf8_to_ascii_buffer(nullptr, nullptr, 5, &cut), 0);
  EXPECT_EQ(cut, 0);
}

// The buffer form stops at the buffer's capacity, the string form at the longest it is given.
TEST(utf8_to_ascii, BufferAndStringFormsStopAtTheirLimits) {
  vesk_string_buffer small(4);
  small.set_no_overflow_warning(1);
  utf8_to_ascii("ab\xc2\xbd" "cd", small);
  EXPECT_STREQ(small.data(), "ab1/");
  EXPECT_EQ(small.length(), 4);
  const struct {
    const char *text;
    size_t longest;
    const char *kept;
  } examples[] = {
      {"Zo\xc3\xab \x01\x1b[31mlist\nend", std::string::npos, "Zoe [31mlist\nend"},
      {"ab\xc2\xbd" "cd", 4, "ab1/"},  // the half sign's "1/2" cut after "1/"
      {"ab\xc2\xbd" "cd", 5, "ab1/2"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9", 2, "ee"},
      {"abc", 0, ""},
      {"", 3, ""},
  };
  for (const auto &e : examples)
    EXPECT_EQ(utf8_to_ascii_string(e.text, e.longest), e.kept) << e.text << " in " << e.longest;
  EXPECT_EQ(utf8_to_ascii_string(nullptr), "");

  // Long texts are converted in chunks; nothing may be lost or cut at a chunk boundary.
  std::string in, expected;
  for (int i = 0; i < 3000; i++) {
    in += "x\xc2\xbd";
    expected += "x1/2";
  }
  vesk_string_buffer big(20000);
  utf8_to_ascii(in.c_str(), big);
  EXPECT_EQ(std::string(big.data()), expected);
  utf8_to_ascii(nullptr, big);
  EXPECT_EQ(big.length(), int(expected.size()));
  EXPECT_EQ(utf8_to_ascii_string(in.c_str()), expected);
  EXPECT_EQ(utf8_to_ascii_string(in.c_str(), 10001), expected.substr(0, 10001));
}

TEST(utf8_to_ascii, MapsGiveDocumentedValues) {
  EXPECT_EQ(ascii_control_replacement(9), 9);
  EXPECT_EQ(ascii_control_replacement(0), 0);
  EXPECT_EQ(ascii_control_replacement(127), 0);
  EXPECT_STREQ(code_point_ascii_text(0x80), "EU");
  EXPECT_STREQ(code_point_ascii_text(0x93), "\"");
  EXPECT_STREQ(code_point_ascii_text(0x4E7), "o");
  EXPECT_EQ(code_point_ascii_text(0x4E8), nullptr);
  EXPECT_EQ(code_point_ascii_text(0x03B1), nullptr);
  EXPECT_EQ(code_point_ascii_text(0x0250), nullptr);
  EXPECT_STREQ(code_point_ascii_text(0x2122), "TM");
  EXPECT_EQ(code_point_ascii_text(0x2123), nullptr);
  EXPECT_EQ(code_point_ascii_text(0x7F), nullptr);
  EXPECT_EQ(code_point_ascii_text(-5), nullptr);
}

}  // namespace
