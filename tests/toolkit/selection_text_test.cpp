// A selection's bytes as the client takes them: UTF8_STRING as UTF-8, STRING as Latin-1, both
// turned into ASCII as typed text is.
#include "toolkit/selection_text.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit/wx_string_ascii.h"

namespace {

std::string convert(const std::string &bytes, selection_text_form form, int *cut = nullptr) {
  char out[64];
  const int n = selection_text_to_ascii(bytes.data(), bytes.size(), form, out, sizeof out, cut);
  EXPECT_EQ(n, int(std::string(out).size()));
  return out;
}

// What the same characters give when typed.
std::string typed(const char *utf8) {
  char out[64];
  wxstring_to_ascii_buffer(wxString::FromUTF8(utf8), out, sizeof out);
  return out;
}

TEST(selection_text, BothFormsComeOutAsTheTypedCharacters) {
  struct row {
    std::string latin1, utf8;
  };
  const row rows[] = {
      {"say K\xf6ln", "say K\xc3\xb6ln"},
      {"\xe4rger \xbd \xdf", "\xc3\xa4rger \xc2\xbd \xc3\x9f"},
      {"\xa0\xff\x80\x9f", "\xc2\xa0\xc3\xbf\xc2\x80\xc2\x9f"},
      {"plain ascii\r\nline two\ttab", "plain ascii\r\nline two\ttab"},
  };
  for (const row &r : rows) {
    const std::string expected = typed(r.utf8.c_str());
    EXPECT_EQ(convert(r.latin1, SELECTION_TEXT_LATIN1), expected) << r.utf8;
    EXPECT_EQ(convert(r.utf8, SELECTION_TEXT_UTF8), expected) << r.utf8;
  }
  EXPECT_EQ(convert("say K\xf6ln", SELECTION_TEXT_LATIN1), "say Koeln");
  EXPECT_EQ(convert("\xe4 \xbd", SELECTION_TEXT_LATIN1), "ae 1/2");
}

// A NUL inside the selection is dropped like any control character; it does not end the text.
TEST(selection_text, ANulByteIsDroppedNotAnEnd) {
  EXPECT_EQ(convert(std::string("say a\0b", 7), SELECTION_TEXT_UTF8), "say ab");
  EXPECT_EQ(convert(std::string("\0K\xf6ln", 5), SELECTION_TEXT_LATIN1), "Koeln");
  EXPECT_EQ(convert(std::string(), SELECTION_TEXT_UTF8), "");
  char out[8] = "x";
  EXPECT_EQ(selection_text_to_ascii(nullptr, 5, SELECTION_TEXT_UTF8, out, sizeof out), 0);
  EXPECT_STREQ(out, "");
}

// Bytes in a UTF8_STRING that are not UTF-8 never make a line end or end the text, also where a
// dropped NUL joins them into an overlong line feed.
TEST(selection_text, IllFormedUtf8KeepsThePastedLines) {
  const struct {
    std::string bytes, text;
  } rows[] = {
      {"say la f\xeate finale", "say la f.te finale"},
      {"say one\xc0\x8a//echo injected", "say one.//echo injected"},
      {"say a\x80" "b\nsay c", "say a.b\nsay c"},
      {std::string("a\xc0\0\x8a" "b", 5), "a.b"},
  };
  for (const auto &r : rows) EXPECT_EQ(convert(r.bytes, SELECTION_TEXT_UTF8), r.text) << r.text;
}

TEST(selection_text, ATextTooLongIsCutAndSaysSo) {
  int cut = -1;
  EXPECT_EQ(convert(std::string(100, 'x'), SELECTION_TEXT_LATIN1, &cut), std::string(63, 'x'));
  EXPECT_EQ(cut, 1);
  EXPECT_EQ(convert(std::string(63, 'x'), SELECTION_TEXT_UTF8, &cut), std::string(63, 'x'));
  EXPECT_EQ(cut, 0);
}

}  // namespace
