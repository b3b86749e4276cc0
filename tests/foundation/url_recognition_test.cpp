#include "foundation/url_recognition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/string_buffer.h"

namespace {

struct url_case {
  const char *line;
  const char *click;  // the click lands on the first occurrence of this text in the line
  const char *url;    // expected address, or nullptr for none
  int offset = 0;     // added to the click position
};

// Runs one case; gives a description of any difference.
std::string run_case(const url_case &c) {
  const char *at = strstr(c.line, c.click);
  if (!at) return "click text not in line";
  const int position = int(at - c.line) + c.offset;
  vesk_fixed_string out;
  int first = -7, last = -7;
  const int found = find_url_at_position(out, c.line, position, &first, &last);
  if (!c.url) {
    if (found) return std::string("unexpected ") + out.data();
    if (first != -7 || last != -7) return "extent written on failure";
    return "";
  }
  if (!found) return "not found";
  if (std::string(out.data()) != c.url) return std::string("got ") + out.data();
  if (std::string(c.line + first, size_t(last - first + 1)) != c.url) return "extent differs";
  return "";
}

TEST(url_recognition, Table) {
  const url_case cases[] = {
      // schemes
      {"see http://example.com/page now", "example", "http://example.com/page"},
      {"see https://example.com now", "https", "https://example.com"},
      {"ftp://files.example.org/x.tgz", "x.tgz", "ftp://files.example.org/x.tgz"},
      {"HTTP://EXAMPLE.COM", "EXAMPLE", nullptr},  // upper-case scheme and ending
      {"go to http://localhost/ now", "localhost", nullptr},  // single label
      {"link:http://example.com/a", "example", "http://example.com/a"},
      {"link:http://example.com/a", "link", nullptr},
      // www.
      {"try www.example.com.", "example", "www.example.com"},
      {"try www.example.com.", "com.", "www.example.com"},
      {"WWW.EXAMPLE.COM", "EXAMPLE", nullptr},
      // bare hosts
      {"visit example.com.", "example", "example.com"},
      {"visit example.com.", "com.", nullptr, 3},  // the trimmed full stop itself
      {"visit example.com, then", "example", "example.com"},
      {"is it example.com?", "example", "example.com"},
      {"example.COM", "example", nullptr},
      {"example.co.uk", "example", "example.co.uk"},
      {"example.museum", "example", nullptr},  // five-letter ending
      {"example.info/path", "path", "example.info/path"},
      {"pi is 3.14159", "3.14", nullptr},
      {"a. b. c.", "a", nullptr},
      {"x.y.", "x", nullptr},
      {"example..com", "example", nullptr},
      {"dir/example.com", "example", nullptr},  // path before the first dot
      // ports
      {"example.com:8080", "example", "example.com:8080"},
      {"example.com:8080/x", "8080", "example.com:8080/x"},
      {"example.com:0808", "example", nullptr},
      {"example.com:abc", "example", nullptr},
      {"http://example.com:0/", "example", "http://example.com:0/"},  // schemes are not checked
      // brackets
      {"(see example.com)", "example", "example.com"},
      {"(http://example.com/wiki/A_(b))", "wiki", "http://example.com/wiki/A_(b)"},
      {"http://example.com/a_(b)c)d", "example", "http://example.com/a_(b)c"},
      {"[www.example.com]", "www", "www.example.com"},
      {"{example.com}", "example", "example.com"},
      // '@'
      {"mail me@example.com", "example", nullptr},
      {"mail me@example.com", "me", nullptr},
      {"http://user@example.com/", "user", "http://user@example.com/"},
      // shell metacharacters pass through untouched: they never meet a shell
      {"http://example.com/$(reboot);ls|x&y", "example", "http://example.com/$(reboot);ls|x&y"},
      {"example.com;rm", "example", nullptr},
      // a leading '-' is part of the address text; the browser launch refuses it
      {"-example.com", "example", "-example.com"},
      {"--www.example.com", "www", "--www.example.com"},
      // quotes and blanks end an address
      {"\"http://example.com/x\"", "example", "http://example.com/x"},
      {"'www.example.com'", "example", "www.example.com"},
      {"`www.example.com`", "example", "www.example.com"},
      {"word www.example.com word", " ", nullptr},
  };
  for (const auto &c : cases) EXPECT_EQ(run_case(c), "") << c.line << " @ " << c.click;
}

TEST(url_recognition, PositionsOutsideTheLine) {
  vesk_fixed_string out;
  int first = 3, last = 4;
  EXPECT_EQ(find_url_at_position(out, "example.com", -1, &first, &last), 0);
  EXPECT_EQ(find_url_at_position(out, "example.com", 11, &first, &last), 0);
  EXPECT_EQ(find_url_at_position(out, "example.com", 1000, &first, &last), 0);
  EXPECT_EQ(find_url_at_position(out, nullptr, 0, &first, &last), 0);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 4);
  EXPECT_EQ(find_url_at_position(out, "example.com", 10, nullptr, nullptr), 1);
  EXPECT_STREQ(out.data(), "example.com");
}

TEST(url_recognition, CharacterAndSchemeTests) {
  for (int c : {'#', '~', 'a', '/', ':', '(', '$', ';', '|', '&'}) EXPECT_EQ(is_url_char(c), 1) << char(c);
  for (int c : {int(' '), int('!'), int('"'), int('\''), int('*'), int('<'), int('>'), int('`'), int('\t'), 127, 200, 0}) EXPECT_EQ(is_url_char(c), 0) << c;
  EXPECT_EQ(has_url_scheme("http://x"), 1);
  EXPECT_EQ(has_url_scheme("https://x"), 1);
  EXPECT_EQ(has_url_scheme("ftp://x"), 1);
  EXPECT_EQ(has_url_scheme("Http://x"), 0);
  EXPECT_EQ(has_url_scheme("http:/x"), 0);
  EXPECT_EQ(has_url_scheme(nullptr), 0);
}

// What the browser may be given: http and https in any letter case, and addresses that name no
// scheme (taken as http); no other scheme, whatever a click in the text recognises.
TEST(url_recognition, OnlyWebAddressesGoToTheBrowser) {
  struct {
    const char *address;
    int web;
  } cases[] = {
      {"http://example.com/", 1},
      {"https://example.com/a?b", 1},
      {"HTTP://EXAMPLE.COM", 1},
      {"hTtPs://example.com", 1},
      {"www.example.com", 1},
      {"example.com/x:y", 1},
      {"example.com:8080", 1},
      {"example.com:8080/x", 1},
      {"localhost:80?q", 1},
      {"host:1#top", 1},
      {"ftp://files.example.org/x", 0},
      {"FTP://files.example.org/x", 0},
      {"file:///etc/passwd", 0},
      {"mailto:ana@example.com", 0},
      {"mailto:123@example.com", 0},
      {"javascript:alert(1)", 0},
      {"about:blank", 0},
      {"svn+ssh://example.com/x", 0},
      {"http:example.com", 0},
      {"https:/example.com", 0},
      {"example.com:", 0},
      {nullptr, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(is_web_address(c.address), c.web) << (c.address ? c.address : "(null)");
  EXPECT_EQ(has_web_scheme("HTTPS://x"), 1);
  EXPECT_EQ(has_web_scheme("www.x.com"), 0);
  EXPECT_EQ(has_web_scheme("https:"), 0);
}

}  // namespace
