// A command text as packets: whole lines, in order, as many packets as they need; a line longer
// than a packet holds is cut and reported.
#include "client_interface/command_packets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client_interface/rpc_socket.h"

namespace {

// What the server reads from the packets: each packet's text and the line feed the sender adds.
std::string received(const command_packets &plan) {
  std::string text;
  for (const std::string &packet : plan.packets) text += packet + "\n";
  return text;
}

TEST(command_packets, LinesArePackedWholeAndInOrder) {
  struct example {
    const char *text;
    int capacity;
    std::vector<std::string> packets;
    const char *sent;
    int cut_lines;
  };
  const example examples[] = {
      {"", 10, {""}, "", 0},
      {"look", 10, {"look"}, "look", 0},
      // Two lines of four and their line feeds fill ten bytes exactly.
      {"abcd\nefgh", 10, {"abcd\nefgh"}, "abcd\nefgh", 0},
      {"abcd\nefghi", 10, {"abcd", "efghi"}, "abcd\nefghi", 0},
      {"a\nb\nc\nd\ne\nf", 6, {"a\nb\nc", "d\ne\nf"}, "a\nb\nc\nd\ne\nf", 0},
      // Empty lines are lines too: a trailing line feed sends an empty line last.
      {"a\n\nb\n", 10, {"a\n\nb\n"}, "a\n\nb\n", 0},
      {"\n\n", 3, {"\n\n"}, "\n\n", 0},
      {"\n\n", 2, {"\n", ""}, "\n\n", 0},
      // A line of capacity - 1 characters goes whole, a longer one is cut to that.
      {"123456789", 10, {"123456789"}, "123456789", 0},
      {"1234567890", 10, {"123456789"}, "123456789", 1},
      {"ab\n1234567890xyz\ncd", 10, {"ab", "123456789", "cd"}, "ab\n123456789\ncd", 1},
      {"1234567890\nab\n1234567890", 10, {"123456789", "ab", "123456789"},
       "123456789\nab\n123456789", 2},
  };
  for (const example &e : examples) {
    command_packets plan;
    plan_command_packets(e.text, e.capacity, plan);
    EXPECT_EQ(plan.packets, e.packets) << e.text;
    EXPECT_EQ(plan.sent, e.sent) << e.text;
    EXPECT_EQ(plan.cut_lines, e.cut_lines) << e.text;
    EXPECT_EQ(received(plan), std::string(e.sent) + "\n") << e.text;
    for (const std::string &packet : plan.packets)
      EXPECT_LE(int(packet.size()) + 1, e.capacity) << e.text;
  }
  command_packets plan;
  plan_command_packets(nullptr, 10, plan);
  EXPECT_TRUE(plan.packets.empty());
  EXPECT_EQ(plan.lines, 0);
}

// A text whose lines end in CR LF, CR, LF CR or a mix goes out as the same lines, each ended by
// a line feed alone: no carriage return reaches the server.
TEST(command_packets, EveryLineEndEndsALine) {
  struct example {
    const char *text;
    std::vector<std::string> packets;
    const char *sent;
    int lines;
    int capacity = 100;
  };
  const example examples[] = {
      {"say cr one\rsay cr two\rsay cr three", {"say cr one\nsay cr two\nsay cr three"},
       "say cr one\nsay cr two\nsay cr three", 3},
      {"say a\r\nsay b\r\n", {"say a\nsay b\n"}, "say a\nsay b\n", 3},
      {"a\n\rb", {"a\nb"}, "a\nb", 2},
      {"a\r\rb\r\n\r\nc\n\nd", {"a\n\nb\n\nc\n\nd"}, "a\n\nb\n\nc\n\nd", 7},
      {"\r", {"\n"}, "\n", 2},
      {"\r\n", {"\n"}, "\n", 2},
      // A packet boundary falls at a line end of any kind.
      {"abcd\r\nefghi", {"abcd", "efghi"}, "abcd\nefghi", 2, 10},
      {"abcd\refghi", {"abcd", "efghi"}, "abcd\nefghi", 2, 10},
      {"abcd\n\refgh", {"abcd\nefgh"}, "abcd\nefgh", 2, 10},
      // A cut line is cut before its line end, which its length does not count.
      {"1234567890\r\nab", {"123456789", "ab"}, "123456789\nab", 2, 10},
  };
  for (const example &e : examples) {
    command_packets plan;
    plan_command_packets(e.text, e.capacity, plan);
    EXPECT_EQ(plan.packets, e.packets) << e.text;
    EXPECT_EQ(plan.sent, e.sent) << e.text;
    EXPECT_EQ(plan.lines, e.lines) << e.text;
    EXPECT_EQ(received(plan).find('\r'), std::string::npos) << e.text;
  }
  command_packets plan;
  plan_command_packets("1234567890\r\nab", 10, plan);
  EXPECT_EQ(plan.first_cut_length, 10);
}

// A paste of 400 numbered lines of 28 characters (about 12 KB) reaches the server whole.
TEST(command_packets, AFourHundredLinePasteLosesNoLine) {
  std::string text;
  for (int i = 1; i <= 400; i++) {
    char line[40];
    snprintf(line, sizeof line, "say line %03d of the paste...", i);
    if (i > 1) text += '\n';
    text += line;
  }
  command_packets plan;
  plan_command_packets(text.c_str(), COMMAND_PACKET_CAPACITY, plan);
  EXPECT_EQ(plan.lines, 400);
  EXPECT_EQ(plan.cut_lines, 0);
  EXPECT_EQ(plan.sent, text);
  EXPECT_EQ(received(plan), text + "\n");
  EXPECT_EQ(plan.packets.size(), 2u);
  for (const std::string &packet : plan.packets) {
    EXPECT_LE(int(packet.size()) + 1, COMMAND_PACKET_CAPACITY);
    EXPECT_EQ(packet.substr(0, 9), "say line ");
  }
  EXPECT_TRUE(command_packets_cut_notice(plan).empty());
}

TEST(command_packets, TheNoticeNamesTheCutLines) {
  command_packets plan;
  plan_command_packets(std::string(20000, 'x').c_str(), COMMAND_PACKET_CAPACITY, plan);
  EXPECT_EQ(plan.packets, std::vector<std::string>{std::string(5997, 'x')});
  EXPECT_EQ(command_packets_cut_notice(plan),
            "Line 1 was too long to send whole: only its first 5997 of 20000 characters were "
            "sent.");
  const std::string two = "ok\n" + std::string(7000, 'y') + "\n" + std::string(6000, 'z');
  plan_command_packets(two.c_str(), COMMAND_PACKET_CAPACITY, plan);
  EXPECT_EQ(plan.first_cut_line, 2);
  EXPECT_EQ(command_packets_cut_notice(plan),
            "2 lines were too long to send whole (the first is line 2): only the first 5997 "
            "characters of each were sent.");
}

}  // namespace
