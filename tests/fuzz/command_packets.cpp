// What the player enters (any text, any number of lines, ended by CR LF, LF CR, CR or LF) as
// packets: the server must read every line in order, each whole or cut to what one packet
// carries, ended by a line feed alone, and no packet may be over-full.
// The first byte picks a packet size, so that small packets meet long lines often.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client_interface/command_packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const int capacity = 2 + data[0] % 64;
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  command_packets plan;
  plan_command_packets(text.c_str(), capacity, plan);

  // The lines the input holds (up to its first NUL), each cut to a packet's room.
  const std::string input(text.c_str());
  std::string expected;
  int lines = 0, cut = 0;
  size_t start = 0;
  for (;;) {
    const size_t end = input.find_first_of("\r\n", start);
    const size_t length = (end == std::string::npos ? input.size() : end) - start;
    const size_t kept = length < size_t(capacity - 1) ? length : size_t(capacity - 1);
    if (lines++) expected += '\n';
    expected.append(input, start, kept);
    if (kept < length) cut++;
    if (end == std::string::npos) break;
    start = end + 1;
    // A pair of two different line ends is one line end.
    if (start < input.size() && (input[start] == '\r' || input[start] == '\n') &&
        input[start] != input[end])
      start++;
  }
  if (plan.sent != expected || plan.lines != lines || plan.cut_lines != cut) __builtin_trap();
  if (cut > 0 && command_packets_cut_notice(plan).empty()) __builtin_trap();

  std::string received;
  for (const std::string &packet : plan.packets) {
    if (packet.size() + 1 > size_t(capacity)) __builtin_trap();
    if (packet.find('\r') != std::string::npos) __builtin_trap();
    received += packet + "\n";
  }
  if (received != expected + "\n") __builtin_trap();
  return 0;
}
