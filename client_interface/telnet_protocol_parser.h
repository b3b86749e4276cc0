// Splits the game's telnet-style text, byte by byte, into plain text for the current output
// display, the bell, the ECHO option (hidden typed text) and tagged items for the receiver.
//
// The grammar the server sends:
//   plain text, every literal ';' doubled (";;");
//   ";s" name ";" data ";e" name ";"   a data item (name up to 63 characters, data up to 14999,
//                                      no ';' inside; CR bytes of the data are dropped);
//   ";t" name ";"                      a bare tag with empty data;
//   telnet IAC sequences of two or three bytes (only DONT/DO ECHO have an effect).
// Malformed input never stops the parser: it warns (when debug_level exceeds 1) and carries on.
//
// State (the state number, the last telnet command, tags, data) runs on across calls, so a tag
// or a telnet command may be split over two packets; the plain text of a call is handed over
// before the call returns, in runs: at each tag, telnet command or semicolon, when the
// 10000-byte pending buffer fills, and at the end. Parsing allocates nothing (the debug copy of
// a stray ';' is made only above debug level 1, on the stack).
//
// One parser per receiver; GUI thread only.
#pragma once

#include <cstdint>

class vesk_game_receiver;

class telnet_protocol_parser {
 public:
  // Longest tag name and tag data that are accepted; one more character drops the tag.
  static constexpr int TAG_NAME_MAX = 63;
  static constexpr int TAG_DATA_MAX = 14999;
  // Plain text is handed to the display in runs of at most this many bytes.
  static constexpr int PENDING_TEXT_SIZE = 10000;
  // The stray-semicolon debug copy holds at most this many bytes of the call's block.
  static constexpr int DEBUG_COPY_MAX = 5999;

  // Telnet bytes that the parser acts on.
  static constexpr uint8_t TELNET_IAC = 0xFF;
  static constexpr uint8_t TELNET_DONT = 0xFE;
  static constexpr uint8_t TELNET_DO = 0xFD;
  static constexpr uint8_t TELNET_WONT = 0xFC;
  static constexpr uint8_t TELNET_WILL = 0xFB;
  static constexpr uint8_t TELNET_OPTION_ECHO = 0x01;
  static constexpr uint8_t BELL = 0x07;
  static constexpr uint8_t TAG_MARK = ';';

  // States of the machine.
  enum state_id {
    STATE_TEXT = 1,
    STATE_IAC = 10,
    STATE_IAC_OPTION = 11,
    STATE_AFTER_SEMICOLON = 20,
    STATE_START_TAG = 21,
    STATE_END_TAG = 22,
    STATE_TAG_DATA = 23,
    STATE_BARE_TAG = 30,
  };

  // Stores the owner (which receives all output) and resets.
  void init(vesk_game_receiver *owner);
  // Back to plain text with empty tags; the owner stays.
  void reset();
  // Runs length bytes through the full machine, between the owner's begin_rx_text_batch and
  // end_rx_text_batch. A length of 0 or less yields only the two batch calls.
  void process_tagged_rx_text(const char *bytes, int length);
  // The telnet-only variant: ';' is plain text. Ignores every byte while in a tag state.
  void process_untagged_rx_text(const char *bytes, int length);

  int state() const { return state_; }
  uint8_t last_command() const { return last_command_; }
  const char *start_tag() const { return start_tag_; }
  const char *end_tag() const { return end_tag_; }

 private:
  struct pending_text;
  void flush(pending_text &pending);
  void feed_telnet(uint8_t byte, pending_text &pending);
  void after_semicolon(uint8_t byte, pending_text &pending, const char *block, int block_length);
  void start_tag_byte(uint8_t byte);
  void tag_data_byte(uint8_t byte);
  void end_tag_byte(uint8_t byte);
  void bare_tag_byte(uint8_t byte);
  void clear_start_tag();
  void clear_end_tag();

  vesk_game_receiver *owner_ = nullptr;
  int state_ = STATE_TEXT;
  uint8_t last_command_ = 0;
  // One byte beyond the longest name, so the warning can quote the name that was too long.
  char start_tag_[TAG_NAME_MAX + 2] = {};
  char end_tag_[TAG_NAME_MAX + 2] = {};
  char data_[TAG_DATA_MAX + 2] = {};
  int fill_ = 0;
};
