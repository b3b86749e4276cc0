// A command text as the game connection sends it. The server reads what the client sends as
// lines, each ended by a line feed, and one text packet carries a bounded number of bytes. A text
// of many lines (a paste) therefore goes out as its whole lines, in order, packed into as many
// packets as they need: the server reads exactly the lines it would read had the player entered
// them one after another. A packet is only ever split at a line end. A single line longer than a
// packet can carry is cut to what fits, and the plan says which lines were cut, so that the
// player can be told and the echo can show what was really sent.
//
// A text may end its lines as any system does (CR LF, LF or CR, the line reader of words.h):
// each is a line end, and every line goes out ended by a line feed alone, so that no carriage
// return reaches the server inside or at the end of a line.
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

struct command_packets {
  // Each packet's text without its final line feed, which the sender adds.
  std::vector<std::string> packets;
  // The lines as they are sent, joined by line feeds: the text itself unless a line was cut.
  std::string sent;
  // The number of lines of the text (one more than its line breaks).
  int lines = 0;
  // How many lines were cut; the first of them (counted from 1) and its length before the cut.
  int cut_lines = 0;
  int first_cut_line = 0;
  int first_cut_length = 0;
  // The longest line a packet carries whole.
  int longest_line = 0;
};

// Plans the packets of text for packets of capacity bytes each, line feeds included (at least
// 2): lines of up to capacity - 1 characters go whole. A null text plans no packet; an empty
// text plans one empty packet (a line feed alone).
void plan_command_packets(const char *text, int capacity, command_packets &plan);

// What the player is told about the lines a plan cut, or the empty text when it cut none.
std::string command_packets_cut_notice(const command_packets &plan);
