/*
 * Checks an XML writer and a pull reader, separately and against each other. Writer output is
 * compared byte for byte, judged by xmllint, or read back. On the reading side, read_tag enters an
 * element and returns 0 at the closing tag of the enclosing one, while read_data, read_cdata and
 * skip_data finish an element including its closing tag; a loop over read_tag therefore has to
 * finish each element it enters before asking for the next. Faults show up in return values and in
 * the notify capture log, which the tests share and clear between cases.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/library_notify.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "tests/support/notify_capture.h"

namespace {

class xml_test : public ::testing::Test {
 protected:
  // The log outlives a single test, so messages left by an earlier one would upset only_message
  // and the checks for an empty log.
  void SetUp() override { notify_capture_clear(); }
  // The one captured message, or a note that there was not exactly one.
  static std::string only_message() {
    auto log = notify_captured();
    // The count is returned as text, so a wrong number of messages fails the caller's comparison
    // and is printed there, without touching log[0] of an empty log.
    if (log.size() != 1) return "messages: " + std::to_string(log.size());
    return log[0].text;
  }
};

const std::string kHeaderWarning = "Warning in vesk_xml_reader::check_xml_header_string(), ";

// Both version and encoding must be present with quoted values, but their order, the blanks around
// '=' and the case of "xml" are free, and the values are not judged: version "2" with encoding "x"
// passes.
TEST_F(xml_test, HeaderCheck) {
  struct {
    const char *line;
    int result;
    const char *warning;  // nullptr: no message
  } cases[] = {
      {vesk_xml_writer::HEADER, 1, nullptr},
      {"<?XML version=\"1.0\" encoding=\"UTF-8\"?>", 1, nullptr},
      {"<?xml encoding=\"x\"   version = \"2\" ?>", 1, nullptr},
      {"<?xml version=\"1.0\"?>", 0, "didn't get encoding."},
      {"<?xml encoding=\"1.0\"?>", 0, "didn't get version."},
      {"<?xml ?>", 0, "didn't get either version or encoding."},
      {"<?xml", 0, "didn't get either version or encoding."},
      {"<?xml standalone=\"yes\"?>", 0, "unknown tag found."},
      {"<?xml version=1.0 encoding=\"x\"?>", 0, "'version' tag found, but no opening version quote."},
      {"<?xml version \"1.0\"?>", 0, "'version' tag found, but no version."},
      {"<?xml version=\"1.0 encoding=x?>", 0, "'version' tag found, but no closing version quote."},
      {"<?xml version=\"1\" encoding x?>", 0, "'encoding' tag found, but no encoding."},
      {"<xml version=\"1.0\" encoding=\"x\"?>", 0, "missing opening '<?xml' tag."},
      {nullptr, 0, "missing opening '<?xml' tag."},
  };
  for (const auto &c : cases) {
    notify_capture_clear();
    EXPECT_EQ(vesk_xml_reader::check_xml_header_string(c.line), c.result) << (c.line ? c.line : "null");
    auto log = notify_captured();
    if (!c.warning) {
      EXPECT_TRUE(log.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(log.size(), 1u) << c.line;
    EXPECT_EQ(log[0].text, kHeaderWarning + c.warning);
    EXPECT_EQ(log[0].level, NOTIFY_PWARN);
    EXPECT_EQ(log[0].module_id, NOTIFY_MODULE_VESK_XML);
  }
}

// The settings-file shape: a root with leaves, a nested element and an integer.
std::string sample_document() {
  // The second argument is 1 for an element that holds others and 0 for a leaf: with 1 a line
  // break follows the opening tag and the closing tag is indented, with 0 the text stays between
  // its tags. Each end_tag repeats the flag of its write_tag, and elements close in reverse order.
  vesk_xml_string_writer w;
  w.write_header();
  w.write_tag("single_config", 1, nullptr);
  w.write_tag("name", 0, nullptr);
  w.write_string("Tom & Jerry <3> \"quoted\" 'x'");
  w.end_tag("name", 0);
  w.write_tag("window", 1, nullptr);
  w.write_tag("width", 0, nullptr);
  w.write_string("640");
  w.end_tag("width", 0);
  w.end_tag("window", 1);
  w.write_tag("count", 0, nullptr);
  w.write_string("+17");
  w.end_tag("count", 0);
  w.end_tag("single_config", 1);
  w.newline();
  return w.text();
}

TEST_F(xml_test, WriterLayout) {
  EXPECT_EQ(sample_document(),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
            "<single_config>\n"
            "  <name>Tom &amp; Jerry &lt;3&gt; \"quoted\" 'x'</name>\n"
            "  <window>\n"
            "    <width>640</width>\n"
            "  </window>\n"
            "  <count>+17</count>\n"
            "</single_config>\n"
            "\n");
  EXPECT_TRUE(notify_captured().empty());
}

// xmllint's verdict on a file: its exit status and what it said.
int xmllint_status(const char *path, std::string &said) {
  // popen captures standard output only, so the error output, where xmllint complains, is
  // redirected into it.
  std::string cmd = std::string("xmllint --noout ") + path + " 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char out[4096] = {0};
  said.assign(out, fread(out, 1, sizeof out - 1, p));
  // This is the wait status, not the bare exit code, so callers should only compare it with 0. A
  // shell that cannot find xmllint also gives a nonzero status.
  return pclose(p);
}

TEST_F(xml_test, WriterOutputPassesXmllint) {
  // mkstemp writes the chosen name over the X characters, so this has to be a writable array.
  char path[] = "/tmp/qm_xml_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE *f = fdopen(fd, "w");
  {
    vesk_xml_file_writer w(f);
    w.write_header();
    w.write_tag("root", 1, "kind=\"test\"");
    w.write_tag("a", 0, nullptr);
    w.write_string("x < y && y > z");
    w.end_tag("a", 0);
    w.write_empty_tag("flag", nullptr);
    w.write_tag("blob", 1, nullptr);
    // The bytes after the first four are zero. Forty bytes also exceed the 32 that fit on one line
    // of hex digits, so the block spans two lines.
    const unsigned char bytes[40] = {1, 2, 3, 255};
    w.write_cdata(bytes, 40);
    w.end_tag("blob", 1);
    w.end_tag("root", 1);
  }
  // The caller owns the stream. Closing it flushes the buffered text, which has to happen before
  // xmllint opens the path.
  fclose(f);
  std::string said;
  EXPECT_EQ(xmllint_status(path, said), 0) << said;

  f = fopen(path, "w");
  fputs(sample_document().c_str(), f);
  fclose(f);
  EXPECT_EQ(xmllint_status(path, said), 0) << said;
  unlink(path);
}

TEST_F(xml_test, BytesOutsidePrintableAsciiAreReferencedOrLeftOut) {
  vesk_xml_string_writer w;
  // Each byte is handled alone: c3 a9 becomes two references, 195 and 169, not one character. The
  // control bytes 01, 02 and 1f vanish without a message, while tab, line feed and carriage return
  // survive as references.
  w.write_string("a\tb\nc\rd\x01\x02\x1f\x7f\xc3\xa9\xff<&>");
  EXPECT_EQ(w.text(), "a&#9;b&#10;c&#13;d&#127;&#195;&#169;&#255;&lt;&amp;&gt;");
  EXPECT_TRUE(notify_captured().empty());
}

// Settings texts carry bytes from the game server: whatever they hold, the written file is
// well-formed (with the ISO-8859-1 header and without any), and reading it back gives the
// texts less the control characters that XML cannot hold.
TEST_F(xml_test, EveryByteWritesWellFormedAndReadsBack) {
  std::string every, readable;
  // Zero is left out because it would end the C string given to write_string.
  for (int c = 1; c < 256; c++) {
    every += char(c);
    if (c >= 32 || c == '\t' || c == '\n' || c == '\r') readable += char(c);
  }
  // Without a header an XML parser assumes UTF-8, where a lone high byte is malformed. Numeric
  // references are plain ASCII, so the same leaves are valid in both rounds.
  for (int with_header : {1, 0}) {
    char path[] = "/tmp/qm_xml_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE *f = fdopen(fd, "w");
    {
      vesk_xml_file_writer w(f);
      if (with_header) w.write_header();
      w.write_tag("root", 1, nullptr);
      for (const char *text : {every.c_str(), "\x01\x02", "\x01tab\x02"}) {
        w.write_tag("text", 0, nullptr);
        w.write_string(text);
        w.end_tag("text", 0);
      }
      w.end_tag("root", 1);
    }
    fclose(f);
    std::string said;
    EXPECT_EQ(xmllint_status(path, said), 0) << "header " << with_header << ": " << said;

    f = fopen(path, "r");
    ASSERT_NE(f, nullptr);
    char line[1000];
    if (with_header) {
      // The header line is taken off the stream first, so that the reader starts at the root tag.
      ASSERT_NE(fgets(line, sizeof line, f), nullptr);
      line[strcspn(line, "\n")] = 0;
      EXPECT_EQ(vesk_xml_reader::check_xml_header_string(line), 1);
    }
    std::vector<std::string> texts;
    {
      vesk_xml_file_reader r(f);
      char tag[100], text[2000];
      ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
      // read_data takes each closing text tag, so the 0 that ends this loop comes from the root's
      // own closing tag, and the depth is 0 afterwards.
      while (r.read_tag(tag, sizeof tag)) {
        ASSERT_EQ(r.read_data(text, sizeof text), 1) << texts.size();
        texts.push_back(text);
      }
      EXPECT_EQ(r.stack_depth(), 0);
    }
    fclose(f);
    unlink(path);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], readable);
    EXPECT_EQ(texts[1], "");
    EXPECT_EQ(texts[2], "tab");
    EXPECT_TRUE(notify_captured().empty());
  }
}

TEST_F(xml_test, RoundTripThroughAFile) {
  const std::string doc = sample_document();
  FILE *f = tmpfile();
  fputs(doc.c_str(), f);
  // Going from writing to reading on one stream needs a repositioning call, and reading has to
  // start at the header.
  rewind(f);
  char line[1000];
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  line[strcspn(line, "\n")] = 0;
  EXPECT_EQ(vesk_xml_reader::check_xml_header_string(line), 1);
  vesk_xml_file_reader r(f);
  char tag[1000], text[1000];
  ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
  EXPECT_STREQ(tag, "single_config");
  std::string name;
  int width = 0, count = 0;
  while (r.read_tag(tag, sizeof tag)) {
    if (!strcmp(tag, "name")) {
      ASSERT_EQ(r.read_data(text, sizeof text), 1);
      name = text;
    } else if (!strcmp(tag, "window")) {
      // The inner loop ends at the closing window tag, after which the outer loop goes on with
      // count.
      while (r.read_tag(tag, sizeof tag)) {
        ASSERT_STREQ(tag, "width");
        ASSERT_EQ(r.read_data(&width), 1);
      }
    } else if (!strcmp(tag, "count")) {
      ASSERT_EQ(r.read_data(&count), 1);
    } else {
      r.skip_data();
    }
  }
  EXPECT_EQ(name, "Tom & Jerry <3> \"quoted\" 'x'");
  EXPECT_EQ(width, 640);
  EXPECT_EQ(count, 17);
  EXPECT_EQ(r.stack_depth(), 0);
  EXPECT_TRUE(notify_captured().empty());
  fclose(f);
}

TEST_F(xml_test, EntitiesDecodeOnce) {
  // Decoded output is not scanned again: "&amp;lt;" becomes "&lt;" and stops there. The writer
  // leaves quotes as they are, so "&quot;" is unknown to the reader, stays as text and causes the
  // one warning.
  const std::string doc = "<a>&amp;lt; &lt;&gt;&amp; &quot;x</a>";
  vesk_xml_string_reader r(doc.data(), doc.size());
  char tag[100], text[100];
  ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
  ASSERT_EQ(r.read_data(text, sizeof text), 1);
  EXPECT_STREQ(text, "&lt; <>& &quot;x");
  EXPECT_EQ(only_message(), "Warning in vesk_xml_reader::compact_string(), unknown '&' conversion found?");
}

// Only references to what the writer writes are decoded; others stay as text, each warned
// about like an unknown entity.
TEST_F(xml_test, CharacterReferences) {
  // Decimal and hex references up to 255 are decoded. The third row refuses control characters, 0
  // and 256; the last refuses missing digits, a capital X, a missing semicolon and an eight-digit
  // number, one warning each. In the second row "&#38;" yields '&', and the "&lt;" formed with it
  // is left alone.
  struct {
    const char *leaf;
    const char *text;
    size_t warnings;
  } cases[] = {
      {"&#65;&#x41;&#9;&#233;&#xe9;&#xE9;&#255;", "AA\t\xe9\xe9\xe9\xff", 0},
      {"&amp;#66; &#38;lt;", "&#66; &lt;", 0},
      {"&#1;&#31;&#256;&#0;", "&#1;&#31;&#256;&#0;", 4},
      {"&#; &#x; &#X41; &#65 &#00000065;", "&#; &#x; &#X41; &#65 &#00000065;", 5},
  };
  for (const auto &c : cases) {
    notify_capture_clear();
    const std::string doc = std::string("<a>") + c.leaf + "</a>";
    vesk_xml_string_reader r(doc.data(), doc.size());
    char tag[100], text[100];
    ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
    ASSERT_EQ(r.read_data(text, sizeof text), 1) << c.leaf;
    EXPECT_EQ(std::string(text), c.text) << c.leaf;
    EXPECT_EQ(notify_captured().size(), c.warnings) << c.leaf;
  }
}

// One skip_data call has to swallow the whole unknown element, with its nested tags, the comment
// and the closing tag, or the loop would end early and miss b.
TEST_F(xml_test, UnknownNestedElementsAreSkipped) {
  const std::string doc =
      "<root>\n  <a>1</a>\n  <unknown>\n    <deeper><x>q</x><!-- note --></deeper>\n  </unknown>\n"
      "  <b>two</b>\n</root>\n<after>3</after>";
  vesk_xml_string_reader r(doc.data(), doc.size());
  char tag[100], text[100];
  ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
  int a = 0;
  std::string b;
  while (r.read_tag(tag, sizeof tag)) {
    if (!strcmp(tag, "a"))
      r.read_data(&a);
    else if (!strcmp(tag, "b") && r.read_data(text, sizeof text))
      b = text;
    else
      r.skip_data();
  }
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, "two");
  EXPECT_EQ(r.stack_depth(), 0);
  // A closed root does not end the input: the reader goes on to the next top-level element.
  ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
  EXPECT_STREQ(tag, "after");
  EXPECT_TRUE(notify_captured().empty());
}

// A leaf whose text is refused (a tab) must still consume its closing tag: the leaves after it
// are read, and the root's loop ends at the root's own closing tag.
TEST_F(xml_test, RefusedLeafConsumesItsClosingTag) {
  const std::string doc = "<root><name>bad\ttext</name><level>5</level><bad_number>1\n</bad_number>"
                          "<last>ok</last></root>";
  vesk_xml_string_reader r(doc.data(), doc.size());
  char tag[100], text[100];
  ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
  // 77 shows that a refused number leaves its target alone. The raw line feed causes the refusal
  // here, although the text starts with a valid 1.
  int level = 0, bad_number = 77;
  std::string last;
  int refused = 0;
  while (r.read_tag(tag, sizeof tag)) {
    if (!strcmp(tag, "name"))
      refused += !r.read_data(text, sizeof text);
    else if (!strcmp(tag, "level"))
      EXPECT_EQ(r.read_data(&level), 1);
    else if (!strcmp(tag, "bad_number"))
      refused += !r.read_data(&bad_number);
    else if (!strcmp(tag, "last") && r.read_data(text, sizeof text))
      last = text;
  }
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(level, 5);
  EXPECT_EQ(bad_number, 77);
  EXPECT_EQ(last, "ok");
  EXPECT_EQ(r.stack_depth(), 0);
  EXPECT_TRUE(notify_captured().empty());
}

TEST_F(xml_test, LeafTextIsCutToSize) {
  const std::string doc = "<a>abcdefghij</a><b>x</b>";
  vesk_xml_string_reader r(doc.data(), doc.size());
  char tag[100], text[5];
  // Five bytes hold "abcd" and the terminator. The cut still counts as success, and the rest of
  // the leaf is consumed with its closing tag, so the next read_tag finds b.
  ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
  ASSERT_EQ(r.read_data(text, sizeof text), 1);
  EXPECT_STREQ(text, "abcd");
  ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
  EXPECT_STREQ(tag, "b");
}

TEST_F(xml_test, IntegerLeaves) {
  struct {
    const char *doc;
    int result;
    int value;
    const char *warning;
  } cases[] = {
      {"<n>+12</n>", 1, 12, nullptr},
      {"<n>-7</n>", 1, -7, nullptr},
      {"<n>42abc</n>", 1, 42, nullptr},
      {"<n> 5</n>", 0, 99, "Warning in vesk_xml_reader::read_data(int) - got non-number' 5'."},
      {"<n>x</n>", 0, 99, "Warning in vesk_xml_reader::read_data(int) - got non-number'x'."},
  };
  for (const auto &c : cases) {
    notify_capture_clear();
    vesk_xml_string_reader r(c.doc, strlen(c.doc));
    char tag[10];
    ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
    // 99 stays in place when the text is refused. Text after the digits is tolerated, so "42abc"
    // gives 42, but a leading blank is not. Even a refused leaf is closed, which the depth of 0
    // confirms.
    int value = 99;
    EXPECT_EQ(r.read_data(&value), c.result) << c.doc;
    EXPECT_EQ(value, c.value) << c.doc;
    EXPECT_EQ(r.stack_depth(), 0) << c.doc;
    if (c.warning)
      EXPECT_EQ(only_message(), c.warning);
    else
      EXPECT_TRUE(notify_captured().empty()) << c.doc;
  }
}

TEST_F(xml_test, StrayClosingTagIsWarnedAndIgnored) {
  const std::string doc = "</nothing><a>1</a>";
  vesk_xml_string_reader r(doc.data(), doc.size());
  char tag[100];
  // The 0 looks just like the normal end of an element, so a loop over read_tag stops here too.
  // The reader can still be used, and the next call enters a.
  EXPECT_EQ(r.read_tag(tag, sizeof tag), 0);
  EXPECT_EQ(only_message(),
            "Warning in vesk_xml_reader::pop_stack_entry() - closing tag 'nothing' found with no tag open.");
  EXPECT_EQ(r.read_tag(tag, sizeof tag), 1);
  EXPECT_STREQ(tag, "a");
}

TEST_F(xml_test, MismatchedClosingTagWarns) {
  const std::string doc = "<a><b>1</c></a>";
  vesk_xml_string_reader r(doc.data(), doc.size());
  char tag[100], text[100];
  ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
  ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
  // The wrong name closes b all the same, so the leaf is read with only a warning and the final
  // </a> still brings the depth back to 0.
  EXPECT_EQ(r.read_data(text, sizeof text), 1);
  EXPECT_EQ(only_message(),
            "Warning in vesk_xml_reader::pop_stack_entry() - popped tag 'c' did not match expected tag 'b'.");
  EXPECT_EQ(r.read_tag(tag, sizeof tag), 0);
  EXPECT_EQ(r.stack_depth(), 0);
}

TEST_F(xml_test, EndOfFileInsideATag) {
  const std::string doc = "<root><na";
  vesk_xml_string_reader r(doc.data(), doc.size());
  char tag[100], text[100];
  ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
  EXPECT_EQ(r.read_tag(tag, sizeof tag), 0);
  EXPECT_EQ(only_message(),
            "Warning in vesk_xml_reader::read_block(), file corruption - got EOF before trailing bracket.");
  EXPECT_EQ(r.read_tag(tag, sizeof tag), 0);
  notify_capture_clear();
  const std::string leaf = "<a>text";
  vesk_xml_string_reader r2(leaf.data(), leaf.size());
  ASSERT_EQ(r2.read_tag(tag, sizeof tag), 1);
  // The text is refused because the input ends before a closing tag.
  EXPECT_EQ(r2.read_data(text, sizeof text), 0);
  r2.skip_data();
  EXPECT_TRUE(notify_capture_contains("Warning in vesk_xml_reader::skip_data() - unable to read chunk?"));
}

// What a damaged document made the reader meet, read as a settings file is: its elements and
// leaves walked to the end. The first damage is kept; a whole document has none.
TEST_F(xml_test, TheFirstDamageIsKept) {
  // The zero bytes need an explicit length, as a C string would end at them. Length 18 stops just
  // after the '<' of the closing </a>, so that document is cut short as well, but the zero bytes
  // come first and their damage is the one kept.
  struct damage_case {
    std::string doc;
    const char *damage;
  } cases[] = {
      {"<a>\n  <b>1</b>\n</a>\n", ""},
      {"<a>\n  <b>1</b>\n", VESK_XML_CUT_SHORT},
      {"<a>\n  <b>1", VESK_XML_CUT_SHORT},
      {"<a>\n  <b", VESK_XML_CUT_SHORT},
      {"<a>\n  <b>1</b>\n  <c><d>", VESK_XML_CUT_SHORT},
      {std::string("<a>\n  <b>1\0\0</b>\n</a>\n", 18), VESK_XML_NOT_TEXT},
      {"<a>\n  <\x01\xfe>1</b>\n", VESK_XML_NOT_TEXT},
      {"<a>\n  <b>1</c>\n</a>\n", VESK_XML_TAGS_MISMATCHED},
      {"</a><a>\n  <b>1</b>", VESK_XML_TAGS_MISMATCHED},
  };
  for (const damage_case &c : cases) {
    SCOPED_TRACE(c.doc);
    vesk_xml_string_reader r(c.doc.data(), c.doc.size());
    char tag[100], text[100];
    // A std::function is needed because the lambda calls itself for nested elements. The levels
    // share one tag buffer, which is refilled by read_tag before each use.
    std::function<void()> walk = [&] {
      while (r.read_tag(tag, sizeof tag)) {
        if (std::string(tag) == "b")
          r.read_data(text, sizeof text);
        else if (std::string(tag) == "c")
          r.skip_data();
        else
          walk();
      }
    };
    walk();
    // A stray closing tag makes read_tag return 0 and ends the first walk, as with "</a><a>"; the
    // second walk reads what follows. For the undamaged document it only meets the end of input,
    // which must not count as damage.
    walk();
    EXPECT_EQ(c.damage, r.damage());
  }
}

TEST_F(xml_test, ReaderArgumentErrors) {
  vesk_xml_string_reader r("", 0);
  char buf[4];
  int n;
  struct {
    std::function<int()> call;
    const char *message;
  } cases[] = {
      {[&] { return r.read_tag(nullptr, 4); }, "Error in vesk_xml_reader::read_tag(), NULL dest?"},
      {[&] { return r.read_tag(buf, 0); }, "Error in vesk_xml_reader::read_tag(), dest is too small?"},
      {[&] { return r.read_data(nullptr, 4); }, "Error in vesk_xml_reader::read_data(char[]), NULL dest?"},
      {[&] { return r.read_data(buf, -1); }, "Error in vesk_xml_reader::read_data(char[]), dest is too small?"},
      {[&] { return r.read_data(static_cast<int *>(nullptr)); }, "Error in vesk_xml_reader::read_data(int), NULL dest?"},
      {[&] { return r.read_cdata(nullptr, 4); }, "Error in vesk_xml_reader::read_cdata(), NULL dest?"},
      {[&] {
         // The outcome of skip_data is seen in its message alone, so the lambda supplies the 0
         // that the shared check expects.
         r.skip_data();
         return 0;
       },
       "Error in vesk_xml_reader::skip_data() - you must read at least the opening tag before skipping data."},
  };
  (void)n;
  for (auto &c : cases) {
    notify_capture_clear();
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(only_message(), c.message);
    EXPECT_EQ(notify_captured()[0].level, NOTIFY_SANITY);
  }
}

TEST_F(xml_test, EndTagIndentation) {
  vesk_xml_string_writer w;
  w.write_tag("a", 1, nullptr);
  w.write_tag("b", 1, nullptr);
  w.write_tag("c", 1, nullptr);
  w.end_tag("c", 1);  // depth 3 before: two levels of indentation remain
  w.end_tag("b", 1);
  w.end_tag("a", 1);
  EXPECT_EQ(w.text(), "<a>\n  <b>\n    <c>\n    </c>\n  </b>\n</a>\n");
}

TEST_F(xml_test, WriterFaults) {
  vesk_xml_string_writer w;
  w.write_tag(nullptr, 0, nullptr);
  EXPECT_EQ(only_message(), "Error in vesk_xml_writer::write_tag(), NULL tag.\n");
  // The refused tag was not put on the stack, so no end_tag is owed for it.
  EXPECT_EQ(w.depth(), 0);
  notify_capture_clear();
  // With nothing open, a placeholder closing tag is written anyway, and it stays in the text
  // compared below.
  w.end_tag(nullptr, 1);
  EXPECT_EQ(only_message(), "Error in vesk_xml_writer::end_tag(), tag stack empty.\n");
  EXPECT_EQ(w.text(), "</_BOGUS_ENDING_TAG_>\n");
  notify_capture_clear();
  w.write_tag("x", 0, nullptr);
  // The writer closes the element that is really open: the text gets </x>, not </y>, so the tags
  // stay balanced.
  w.end_tag("y", 0);
  EXPECT_EQ(only_message(), "Warning in vesk_xml_writer::end_tag(), tried to close wrong tag.\n");
  EXPECT_EQ(notify_captured()[0].level, NOTIFY_PERR);
  notify_capture_clear();
  w.write_string(nullptr);
  EXPECT_EQ(only_message(), "Error in vesk_xml_writer::write_string(), NULL data.\n");
  EXPECT_EQ(w.text(), "</_BOGUS_ENDING_TAG_>\n<x></x>\n");
}

TEST_F(xml_test, CdataRoundTrip) {
  vesk_xml_string_writer w;
  unsigned char bytes[33];
  for (int i = 0; i < 33; i++) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  w.write_tag("blob", 1, nullptr);
  w.write_cdata(bytes, 33);
  w.end_tag("blob", 1);
  const std::string &t = w.text();
  EXPECT_NE(t.find("<![CDATA[\n"), std::string::npos);
  // The first "[" followed by a line break ends the CDATA opening, so start is the first hex
  // digit. 32 bytes at two digits each make the line of 64.
  const size_t start = t.find("[\n") + 2;
  const size_t line_end = t.find('\n', start);
  EXPECT_EQ(line_end - start, 64u);
  EXPECT_EQ(t.substr(line_end + 1, 3), "e1\n");  // the 33rd byte, 32 * 7 + 1
  // Four characters lie between line_end and the terminator: the line break, "e1" and another line
  // break.
  EXPECT_EQ(t.substr(line_end + 4, 4), "]]>\n");

  vesk_xml_string_reader r(t.data(), t.size());
  char tag[10];
  ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
  unsigned char back[64] = {0};
  // The result is the number of bytes decoded, not the room in back, and the closing blob tag is
  // consumed too.
  EXPECT_EQ(r.read_cdata(back, sizeof back), 33);
  EXPECT_EQ(memcmp(back, bytes, 33), 0);
  EXPECT_EQ(r.stack_depth(), 0);
}

}  // namespace
