#include "toolkit/wx_string_ascii.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/string_buffer.h"

namespace {

TEST(WxStringAscii, ConversionTable) {
  struct row {
    const char *utf8;
    const char *ascii;
  };
  const row rows[] = {
      {"look north", "look north"},
      {"Stra\xc3\x9f" "e", "Strasse"},
      {"\xc3\x84rger", "Aerger"},
      {"tab\there", "tab\there"},
      {"bell\x07gone", "bellgone"},
      {"", ""},
      {"1.2__x", "1.2__x"},
  };
  for (const row &r : rows) {
    wxString text = wxString::FromUTF8(r.utf8);
    vesk_fixed_string out;
    out.append("> ");
    wxstring_to_ascii(text, out);
    EXPECT_EQ(std::string(out.data()), std::string("> ") + r.ascii) << r.utf8;

    char buffer[64];
    int n = wxstring_to_ascii_buffer(text, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, r.ascii);
    EXPECT_EQ(n, static_cast<int>(strlen(r.ascii)));
  }
}

// Text from a game server reaches the GUI library as plain ASCII, whatever bytes it holds; a
// title, shown on one line, keeps no control byte at all.
TEST(WxStringAscii, ClientTextToTheGuiLibrary) {
  struct row {
    const char *text;
    const char *shown;
    const char *title;
  };
  const row rows[] = {
      {"Quellmoor - Player Ana", "Quellmoor - Player Ana", "Quellmoor - Player Ana"},
      {"Player \xc3\xa9mile", "Player emile", "Player emile"},
      // Not UTF-8: decoded leniently, as the table says, but a lead byte's own bits (here a
      // tab) and a stray 0x80 (here 0) are dots: no tab, no end of the text.
      {"\xe9\xff\x80" "x", "...x", "...x"},
      {"a\x01\x02" "b\x7f", "ab", "ab"},
      {"\xe2\x82\xac 5", "EU 5", "EU 5"},
      {"Zo\xc3\xab \x01\x1b[31mlist\nend", "Zoe [31mlist\nend", "Zoe [31mlist end"},
      {"tab\there\r\n", "tab\there\r\n", "tab here  "},
      {"\xc2\x85next", "...next", "...next"},
      {"", "", ""},
      {nullptr, "", ""},
  };
  for (const row &r : rows) {
    const char *name = r.text ? r.text : "null";
    const wxString shown = client_text_to_wxstring(r.text);
    EXPECT_TRUE(shown.IsAscii()) << name;
    EXPECT_EQ(std::string(shown.ToAscii()), r.shown) << name;
    const wxString title = client_title_to_wxstring(r.text);
    EXPECT_TRUE(title.IsAscii()) << name;
    EXPECT_EQ(std::string(title.ToAscii()), r.title) << name;
  }
}

TEST(WxStringAscii, BufferIsBounded) {
  char buffer[5];
  EXPECT_EQ(wxstring_to_ascii_buffer("abcdefgh", buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(wxstring_to_ascii_buffer("abc", nullptr, 10), 0);
  EXPECT_EQ(wxstring_to_ascii_buffer("abc", buffer, 0), 0);
}

// A path or a name leaves the GUI library as the bytes it was given, whatever their script: a
// folder of a French or Russian desktop, a font family named in Chinese. Read into ASCII they
// would name another file, or none.
TEST(WxStringAscii, PathsAndNamesKeepTheirBytes) {
  const char *const names[] = {
      ("/home/ana/T\xc3\xa9l\xc3\xa9" "chargements/log.html"),
      "/home/ana/\xd0\x97\xd0\xb0\xd0\xb3\xd1\x80\xd1\x83\xd0\xb7\xd0\xba\xd0\xb8/log.txt",
      "/home/ana/Downloads/log.html",
      "",
  };
  for (const char *name : names) {
    EXPECT_EQ(name, wxstring_to_file_name(wxString::FromUTF8(name))) << name;
    EXPECT_EQ(name, wxstring_to_utf8(wxString::FromUTF8(name))) << name;
  }
  const char *family = "\xe6\x96\x87\xe6\xb3\x89\xe9\xa9\xbf\xe5\xbe\xae\xe7\xb1\xb3\xe9\xbb\x91 12";
  EXPECT_EQ(family, wxstring_to_utf8(wxString::FromUTF8(family)));
}

}  // namespace
