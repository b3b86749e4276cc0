/*
 * Splits a text into lines, cuts those over the limit and packs neighbouring lines, in order, into
 * shared packets. The plan also records the cuts, from which the notice for the player is worded.
 */
#include "client_interface/command_packets.h"

#include <cstdio>

#include "foundation/words.h"

void plan_command_packets(const char *text, int capacity, command_packets &plan) {
  plan = command_packets();
  if (!text) return;
  // One character of the capacity is held back for a line feed; the floor of 1 keeps tiny or
  // negative capacities from wrapping round in size_t.
  const size_t longest = capacity > 2 ? size_t(capacity - 1) : 1;
  plan.longest_line = int(longest);
  std::string packet;
  bool packet_open = false;
  const char *line = text;
  for (;;) {
    const size_t length = size_t(line_length(line));
    const int line_break = line_break_length(line + length);
    const size_t kept = length < longest ? length : longest;
    plan.lines++;
    if (kept < length) {
      if (!plan.cut_lines) {
        plan.first_cut_line = plan.lines;
        plan.first_cut_length = int(length);
      }
      plan.cut_lines++;
    }
    // The open packet takes the line when both still fit, each with its line feed.
    if (packet_open && packet.size() + 1 + kept + 1 > longest + 1) {
      // With capacity 10, an open "north" takes "up" (5+1+2+1 = 9) but not "east" (11), which
      // starts a new packet.
      plan.packets.push_back(std::move(packet));
      packet.clear();
      packet_open = false;
    }
    if (packet_open) packet += '\n';
    packet.append(line, kept);
    // A flag, since an open packet may hold just an empty line.
    packet_open = true;
    if (plan.lines > 1) plan.sent += '\n';
    plan.sent.append(line, kept);
    if (!line_break) break;
    line += length + line_break;
  }
  // Empty text therefore still gives one empty packet; null gives none.
  plan.packets.push_back(std::move(packet));
}

std::string command_packets_cut_notice(const command_packets &plan) {
  char text[256];
  if (plan.cut_lines == 1)
    snprintf(text, sizeof text,
             "Line %d was too long to send whole: only its first %d of %d characters were sent.",
             plan.first_cut_line, plan.longest_line, plan.first_cut_length);
  else if (plan.cut_lines > 1)
    snprintf(text, sizeof text,
             "%d lines were too long to send whole (the first is line %d): only the first %d "
             "characters of each were sent.",
             plan.cut_lines, plan.first_cut_line, plan.longest_line);
  else
    return std::string();
  return text;
}
