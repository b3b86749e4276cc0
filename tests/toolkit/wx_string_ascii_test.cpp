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

TEST(WxStringAscii, BufferIsBounded) {
  char buffer[5];
  EXPECT_EQ(wxstring_to_ascii_buffer("abcdefgh", buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(wxstring_to_ascii_buffer("abc", nullptr, 10), 0);
  EXPECT_EQ(wxstring_to_ascii_buffer("abc", buffer, 0), 0);
}

}  // namespace
