/*
 * Feeds byte strings to the telnet parser inside a recording receiver and compares the calls it
 * makes: text runs, tagged items, bells and the hiding of input. The stream mixes plain text,
 * items such as ";smap;data;emap;", bare tags such as ";tdivert;" and telnet commands. The parser
 * keeps its position between calls, so any of these may be split across packets. For the same
 * reason a test with independent inputs has to call reset() on the parser, as rx.clear() empties
 * the record of calls but leaves the parser where it was.
 */
#include "client_interface/telnet_protocol_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_interface/recording_receiver.h"
#include "tests/foundation/log_file_fixture.h"
#include "tests/support/notify_capture.h"

namespace {

const std::string IAC = "\xff";
// The server asks for hidden input with DONT ECHO and for visible input with DO ECHO. The WILL and
// WONT forms are there to show that they have no effect.
const std::string DONT_ECHO = "\xff\xfe\x01";
const std::string DO_ECHO = "\xff\xfd\x01";
const std::string WILL_ECHO = "\xff\xfb\x01";
const std::string WONT_ECHO = "\xff\xfc\x01";

struct tag_item {
  std::string tag;
  std::string data;
  // Needed by EXPECT_EQ to compare whole vectors of items.
  bool operator==(const tag_item &o) const { return tag == o.tag && data == o.data; }
};

// What the parser made of some input: text runs, tagged items and the other effects in order.
struct parse_result {
  std::vector<std::string> runs;
  std::vector<tag_item> tags;
  std::vector<std::string> effects;  // "bell", "hide", "show"
  // Joins the runs, for tests that care about the text but not about where the parser cut it.
  std::string text() const {
    std::string all;
    for (const auto &r : runs) all += r;
    return all;
  }
};

// Sorts the recorded calls into three lists. Order is kept within each list but lost between them,
// and the calls that open and close a batch are left out.
parse_result summarize(const vesk_recording_receiver &rx) {
  parse_result out;
  for (const auto &call : rx.calls) {
    if (call.name == "output_rx_text") out.runs.push_back(call.text);
    if (call.name == "process_tagged_data") {
      // The length given to the hook must match the data, which matters for items with a NUL
      // inside, where a C string length would come out short.
      EXPECT_EQ(call.a, static_cast<int>(call.text2.size()));
      out.tags.push_back({call.text, call.text2});
    }
    if (call.name == "ring_bell") out.effects.push_back("bell");
    if (call.name == "begin_hidden_input") out.effects.push_back("hide");
    if (call.name == "end_hidden_input") out.effects.push_back("show");
  }
  return out;
}

class parser_test : public log_file_fixture {
 protected:
  // Passes the length explicitly, so a NUL in the input is fed to the parser like any other byte.
  void feed(const std::string &bytes) {
    rx.text_parser()->process_tagged_rx_text(bytes.data(), static_cast<int>(bytes.size()));
  }
  // Built anew from the recorded calls each time, so it covers everything fed since the last
  // rx.clear() and not just the last packet.
  parse_result result() const { return summarize(rx); }
  vesk_recording_receiver rx;
};

struct edge_case {
  const char *name;
  std::string input;
  std::vector<std::string> runs;
  std::vector<tag_item> tags;
  std::vector<std::string> effects;
};

TEST_F(parser_test, edge_cases) {
  // A semicolon ends the current run, so "a;;b" gives "a" and then ";b". An item is handed over
  // without waiting for its end tag: in ";smap;abc;;;sgroup;" the first semicolon closes the data,
  // forms an escaped pair with the second and yields the text ";", and the third opens the next
  // tag. Inputs with a NUL give their length, as the literal would otherwise stop there, and
  // "ab\x07" is kept apart from "cd" because c and d are hex digits and would join the escape.
  const std::vector<edge_case> cases = {
      {"escaped semicolon", "a;;b", {"a", ";b"}, {}, {}},
      {"data item", ";smap;ROOMDATA;emap;", {}, {{"map", "ROOMDATA"}}, {}},
      {"bare tag", ";tundivert;", {}, {{"undivert", ""}}, {}},
      {"text before item, CR dropped in data",
       "x;sgroup;line1\r\nline2;egroup;",
       {"x"},
       {{"group", "line1\nline2"}},
       {}},
      {"mismatched end tag still hands over", ";smap;data;egroup;", {}, {{"map", "data"}}, {}},
      {"dont echo hides", "a" + DONT_ECHO + "b", {"a", "b"}, {}, {"hide"}},
      {"do echo shows", DO_ECHO, {}, {}, {"show"}},
      {"will and wont echo change nothing", WILL_ECHO + WONT_ECHO, {}, {}, {}},
      {"IAC IAC yields nothing", "a" + IAC + IAC + "b", {"a", "b"}, {}, {}},
      {"IAC and another command drop both", "a" + IAC + "\xf1" + "b", {"a", "b"}, {}, {}},
      {"do on another option changes nothing", "\xff\xfd\x03", {}, {}, {}},
      {"bell keeps one run", "ab\x07" "cd", {"abcd"}, {}, {"bell"}},
      {"NUL in text dropped", std::string("a\0b", 3), {"ab"}, {}, {}},
      {"NUL in data stored", std::string(";smap;x\0y;emap;", 15), {}, {{"map", std::string("x\0y", 3)}}, {}},
      {"stray semicolon is text", "a;xb", {"a", ";xb"}, {}, {}},
      {"bytes inside data are not interpreted", ";smap;\x07\xff;emap;", {}, {{"map", "\x07\xff"}}, {}},
      {"empty data item", ";sgroup;;egroup;", {}, {{"group", ""}}, {}},
      {"two items and text", "A;tunappend;B;sgroup;g;egroup;C", {"A", "B", "C"},
       {{"unappend", ""}, {"group", "g"}}, {}},
      {"new start tag forgets the old", ";smap;abc;;;sgroup;d;egroup;", {";"},
       {{"map", "abc"}, {"group", "d"}}, {}},
      {"end tag without start is read", ";emap;rest", {"rest"}, {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    rx.clear();
    // Some cases may leave the parser with a tag remembered, which would change how the next input
    // is read.
    rx.text_parser()->reset();
    feed(c.input);
    parse_result r = result();
    EXPECT_EQ(r.runs, c.runs);
    EXPECT_EQ(r.tags, c.tags);
    EXPECT_EQ(r.effects, c.effects);
    // The batch calls enclose all other calls, and they are made even when the input produces
    // nothing else.
    EXPECT_EQ(rx.calls.front().name, "begin_rx_text_batch");
    EXPECT_EQ(rx.calls.back().name, "end_rx_text_batch");
  }
}

TEST_F(parser_test, item_split_across_two_packets) {
  feed(";smap;XY");
  feed("Z;emap;");
  EXPECT_EQ(result().tags, (std::vector<tag_item>{{"map", "XYZ"}}));
  EXPECT_TRUE(result().runs.empty());
}

TEST_F(parser_test, telnet_command_split_across_packets) {
  feed("a\xff");
  feed("\xfe");
  // IAC and DONT have arrived, but the command takes effect only with its option byte, which opens
  // the third packet.
  EXPECT_EQ(rx.hidden_input, 0);
  feed("\x01z");
  EXPECT_EQ(rx.hidden_input, 1);
  EXPECT_EQ(result().text(), "az");
}

// Every way of cutting a mixed text into two packets yields the same text, items and effects as
// the text in one piece (the runs may be cut differently).
TEST_F(parser_test, split_at_every_position) {
  const std::string input = "He;;llo" + DONT_ECHO + "pw;sgroup;a\r\nb;egroup;\x07" + DO_ECHO +
                            ";tdivert;x" + IAC + IAC + ";smap;m;emap;;;end";
  feed(input);
  // This is a copy, so it stays valid when the loop clears the receiver.
  const parse_result whole = result();
  EXPECT_EQ(whole.text(), "He;llopwx;end");
  EXPECT_EQ(whole.tags, (std::vector<tag_item>{{"group", "a\nb"}, {"divert", ""}, {"map", "m"}}));
  EXPECT_EQ(whole.effects, (std::vector<std::string>{"hide", "bell", "show"}));
  // Cuts at 0 and at the full length are included, so an empty packet before or after the text
  // must not disturb the parser either.
  for (size_t cut = 0; cut <= input.size(); cut++) {
    SCOPED_TRACE(cut);
    rx.clear();
    rx.text_parser()->reset();
    feed(input.substr(0, cut));
    feed(input.substr(cut));
    parse_result r = result();
    EXPECT_EQ(r.text(), whole.text());
    EXPECT_EQ(r.tags, whole.tags);
    EXPECT_EQ(r.effects, whole.effects);
    EXPECT_EQ(rx.text_parser()->state(), telnet_protocol_parser::STATE_TEXT);
  }
}

TEST_F(parser_test, start_tag_name_limit_is_63) {
  const std::string name63(63, 'n');
  feed(";s" + name63 + ";d;e" + name63 + ";");
  EXPECT_EQ(result().tags, (std::vector<tag_item>{{name63, "d"}}));

  rx.clear();
  debug_level = 2;
  const std::string name64(64, 'n');
  // The 64th character breaks the limit without any closing semicolon. The name is thrown away and
  // the parser goes back to plain text at once, so "rest" comes out as text.
  feed(";s" + name64 + "rest");
  EXPECT_TRUE(result().tags.empty());
  EXPECT_EQ(result().text(), "rest");
  EXPECT_STREQ(rx.text_parser()->start_tag(), "");
  EXPECT_EQ(read_log(),
            "Warning in telnet_protocol_parser::process_tagged_rx_text(), wendles tag '" + name64 +
                "' too long?\n");
}

TEST_F(parser_test, bare_tag_name_limit_is_63) {
  const std::string name63(63, 'b');
  feed(";t" + name63 + ";");
  EXPECT_EQ(result().tags, (std::vector<tag_item>{{name63, ""}}));

  rx.clear();
  debug_level = 2;
  const std::string name64(64, 'b');
  // The same limit holds for bare tags: no item is handed over, and the character after the 64th
  // is already text again.
  feed(";t" + name64 + "z");
  EXPECT_TRUE(result().tags.empty());
  EXPECT_EQ(result().text(), "z");
  EXPECT_EQ(read_log(),
            "Warning in telnet_protocol_parser::process_tagged_rx_text(), wendlet tag '" + name64 +
                "' too long?\n");
}

TEST_F(parser_test, end_tag_name_limit_is_63) {
  const std::string name63(63, 'e');
  debug_level = 2;
  // Level 2 is set before this feed, so the empty log proves that a matching pair of 63-character
  // names raises no warning.
  feed(";s" + name63 + ";d;e" + name63 + ";");
  EXPECT_EQ(read_log(), "");

  const std::string name64(64, 'e');
  feed(";smap;d;e" + name64 + "after");
  EXPECT_EQ(result().text(), "after");
  // The start tag stays set after a broken end tag.
  EXPECT_STREQ(rx.text_parser()->start_tag(), "map");
  EXPECT_EQ(read_log(),
            "Warning in telnet_protocol_parser::process_tagged_rx_text(), wendlee tag '" + name64 +
                "' too long?\n");
}

TEST_F(parser_test, data_limit_is_14999) {
  const std::string data14999(14999, 'd');
  feed(";smap;" + data14999 + ";emap;");
  ASSERT_EQ(result().tags.size(), 1u);
  EXPECT_EQ(result().tags[0].data.size(), 14999u);

  rx.clear();
  debug_level = 2;
  const std::string data15000(15000, 'd');
  // The 15000th byte makes the parser drop the whole item, not just the excess, and return to
  // text, so "tail" is printed. The start tag is not cleared by this.
  feed(";smap;" + data15000 + "tail");
  EXPECT_TRUE(result().tags.empty());
  EXPECT_EQ(result().text(), "tail");
  EXPECT_STREQ(rx.text_parser()->start_tag(), "map");
  EXPECT_EQ(read_log(),
            "Warning in telnet_protocol_parser::process_tagged_rx_text(), tagged data was too long, "
            "discarding.\n");
}

TEST_F(parser_test, carriage_returns_do_not_count_towards_the_data_limit) {
  std::string data;
  // This makes 29998 raw bytes, nearly twice the limit, of which only the 14999 letters are
  // stored.
  for (int i = 0; i < 14999; i++) data += "d\r";
  feed(";smap;" + data + ";emap;");
  ASSERT_EQ(result().tags.size(), 1u);
  EXPECT_EQ(result().tags[0].data, std::string(14999, 'd'));
}

TEST_F(parser_test, plain_text_is_handed_over_in_runs_of_at_most_10000) {
  feed(std::string(10001, 'p'));
  auto runs = result().runs;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].size(), 10000u);
  EXPECT_EQ(runs[1].size(), 1u);

  rx.clear();
  // The semicolon ends the run at 9999 bytes, before the limit is reached. The escaped semicolon
  // starts the next run, so the text is not filled up to 10000 first.
  feed(std::string(9999, 'p') + ";;" + "q");
  runs = result().runs;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].size(), 9999u);
  EXPECT_EQ(runs[1], ";q");
}

TEST_F(parser_test, empty_or_negative_length_gives_only_the_batch_calls) {
  rx.text_parser()->process_tagged_rx_text("abc", 0);
  // A negative length is treated like 0. Each call still opens and closes a batch, which makes
  // four recorded calls for the two.
  rx.text_parser()->process_tagged_rx_text("abc", -5);
  ASSERT_EQ(rx.calls.size(), 4u);
  EXPECT_EQ(rx.calls[0].name, "begin_rx_text_batch");
  EXPECT_EQ(rx.calls[1].name, "end_rx_text_batch");
}

struct warning_case {
  const char *name;
  std::string input;
  std::string log;
};

TEST_F(parser_test, warnings_above_debug_level_1_only) {
  // A stray end tag gives two warnings, because the parser reports the missing start tag and still
  // reads the name, which then fails the comparison with the start tag.
  const std::vector<warning_case> cases = {
      {"mismatch", ";smap;data;egroup;",
       "Warning telnet_protocol_parser::process_tagged_rx_text(), wendlee tag 'group' does not "
       "match wendles tag 'map'.\n"},
      {"double start", ";smap;abc;;;sgroup;d;egroup;",
       "Warning in telnet_protocol_parser::process_tagged_rx_text(), double start tags?  Previous "
       "was 'map'.\n"},
      {"end without start", ";emap;",
       "Warning in telnet_protocol_parser::process_tagged_rx_text(), end tag '' without start "
       "tag.\n"
       "Warning telnet_protocol_parser::process_tagged_rx_text(), wendlee tag 'map' does not "
       "match wendles tag ''.\n"},
      {"stray semicolon", "a;xb",
       "Warning in telnet_protocol_parser::process_tagged_rx_text(), semicolon found?\n"
       "Current string data ->a;xb<-\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (int level : {1, 2}) {
      // Each level starts with an empty log, so the text read below comes from this one feed.
      ASSERT_EQ(truncate(path_.c_str(), 0), 0);
      debug_level = level;
      rx.text_parser()->reset();
      feed(c.input);
      EXPECT_EQ(read_log(), level > 1 ? c.log : "");
    }
  }
}

// The debug copy of the block reads only the bytes given to the call, never up to a NUL beyond.
TEST_F(parser_test, stray_semicolon_copy_is_bounded_by_the_length) {
  debug_level = 2;
  const char block[] = {'a', ';', 'x', 'b', 'Z', 'Z', 'Z', 'Z'};  // no NUL anywhere
  // The block holds eight bytes but only four are announced, so a Z in the log would mean that the
  // copy ran past the length.
  rx.text_parser()->process_tagged_rx_text(block, 4);
  EXPECT_EQ(read_log(),
            "Warning in telnet_protocol_parser::process_tagged_rx_text(), semicolon found?\n"
            "Current string data ->a;xb<-\n");
}

TEST_F(parser_test, stray_semicolon_copy_of_a_long_block_reports_its_overflow) {
  std::string block = "a;x" + std::string(6000, 'y');
  debug_level = 1;
  notify_capture_clear();
  // At level 1 the stray semicolon is not logged, so no copy of the block is made and no overflow
  // is reported. The same 6003 bytes are fed again at level 2, where the copy is cut off with a
  // notification.
  feed(block);
  EXPECT_FALSE(notify_capture_contains("String Buffer overflow"));
  debug_level = 2;
  feed(block);
  EXPECT_TRUE(notify_capture_contains("String Buffer overflow, first few chars were ->a;xyyy"));
}

TEST_F(parser_test, reset_forgets_half_a_tag) {
  feed(";smap;XY");
  rx.text_parser()->reset();
  EXPECT_EQ(rx.text_parser()->state(), telnet_protocol_parser::STATE_TEXT);
  // The reset has to drop the start tag along with the state, and the two bytes of data already
  // collected must not turn up with the next text.
  EXPECT_STREQ(rx.text_parser()->start_tag(), "");
  feed("Z");
  EXPECT_EQ(result().text(), "Z");
  EXPECT_TRUE(result().tags.empty());
}

TEST_F(parser_test, untagged_variant_treats_semicolons_as_text) {
  std::string input = "a;sb;;c" + DONT_ECHO + "\x07" + std::string("\0d", 2);
  rx.text_parser()->process_untagged_rx_text(input.data(), static_cast<int>(input.size()));
  parse_result r = result();
  // Only the telnet command cuts the text here. The semicolons stay as they came, including the
  // doubled one, the bell rings without leaving a character, and the NUL before "d" is dropped.
  EXPECT_EQ(r.runs, (std::vector<std::string>{"a;sb;;c", "d"}));
  EXPECT_EQ(r.effects, (std::vector<std::string>{"hide", "bell"}));
  EXPECT_TRUE(r.tags.empty());
}

TEST_F(parser_test, untagged_variant_ignores_bytes_inside_a_tag) {
  feed(";smap;");
  // Clears the recorded calls only. The parser is still inside the data of "map", and since both
  // variants share that state, the untagged one puts out nothing until the state returns to text.
  rx.clear();
  std::string input = "abc";
  rx.text_parser()->process_untagged_rx_text(input.data(), 3);
  EXPECT_TRUE(result().runs.empty());
}

}  // namespace
