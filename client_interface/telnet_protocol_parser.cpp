/*
 * Splits the server's byte stream into plain text, bells, telnet commands and tagged data, and
 * hands each to the owning receiver. With ; as the tag mark, ";sfoo;12;efoo;" delivers tag foo
 * with data "12", ";tfoo;" delivers foo with no data, and ";;" is one literal mark. The state, the
 * tag names and the partial data live in the object, so a sequence cut between two calls resumes
 * in the next, until reset drops it. Plain text is gathered per call and flushed before a command
 * or tag is handled, which keeps the two in stream order.
 */
#include "client_interface/telnet_protocol_parser.h"

#include <cstring>

#include "client_interface/game_receiver.h"
#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"

namespace {

// Bytes that end a run of plain text: IAC, BEL, the tag mark and NUL.
struct text_stop_table {
  // One entry for each value of an unsigned byte, so a lookup needs no range check.
  bool stop[256] = {};
  constexpr text_stop_table() {
    stop[telnet_protocol_parser::TELNET_IAC] = true;
    stop[telnet_protocol_parser::BELL] = true;
    stop[telnet_protocol_parser::TAG_MARK] = true;
    stop[0] = true;
  }
};
constexpr text_stop_table text_stops;

inline int tag_warnings_enabled() { return debug_level > 1; }

}  // namespace

// The plain text of one call. It lives on the caller's stack, never in the object: text is
// handed over before each call returns.
struct telnet_protocol_parser::pending_text {
  char bytes[PENDING_TEXT_SIZE];
  int count = 0;

  void append_byte(telnet_protocol_parser &parser, char byte) {
    // There is always room for this byte, because a buffer that becomes full is flushed at once,
    // here and in append_run.
    bytes[count++] = byte;
    if (count == PENDING_TEXT_SIZE) parser.flush(*this);
  }
  void append_run(telnet_protocol_parser &parser, const char *run, int n) {
    while (n > 0) {
      // Copies as much as fits, flushes when full and goes on. With 10 bytes of room and a run of
      // 25, 10 are copied and flushed, and the other 15 go into the emptied buffer if it can hold
      // them.
      int take = PENDING_TEXT_SIZE - count;
      if (take > n) take = n;
      memcpy(bytes + count, run, take);
      count += take;
      run += take;
      n -= take;
      if (count == PENDING_TEXT_SIZE) parser.flush(*this);
    }
  }
};

void telnet_protocol_parser::init(vesk_game_receiver *owner) {
  owner_ = owner;
  reset();
}

void telnet_protocol_parser::reset() {
  state_ = STATE_TEXT;
  last_command_ = 0;
  start_tag_[0] = 0;
  end_tag_[0] = 0;
  data_[0] = 0;
  fill_ = 0;
}

void telnet_protocol_parser::flush(pending_text &pending) {
  // Nothing pending means no call, so the owner is not handed empty text.
  if (pending.count > 0) {
    owner_->output_rx_text(pending.bytes, pending.count);
    pending.count = 0;
  }
}

void telnet_protocol_parser::clear_start_tag() {
  start_tag_[0] = 0;
  // fill_ is shared by the start tag, the end tag and the data, which works because only one of
  // them is being filled at a time. Whoever switches buffers must zero it.
  fill_ = 0;
}

void telnet_protocol_parser::clear_end_tag() {
  end_tag_[0] = 0;
  fill_ = 0;
}

void telnet_protocol_parser::process_tagged_rx_text(const char *bytes, int length) {
  owner_->begin_rx_text_batch();
  pending_text pending;
  // Unsigned bytes are needed for the table lookup: where char is signed, a byte above 127 would
  // give a negative index.
  const uint8_t *in = reinterpret_cast<const uint8_t *>(bytes);
  int i = 0;
  while (i < length) {
    if (state_ == STATE_TEXT) {
      int run_start = i;
      while (i < length && !text_stops.stop[in[i]]) i++;
      if (i > run_start) pending.append_run(*this, bytes + run_start, i - run_start);
      if (i == length) break;
      uint8_t byte = in[i++];
      if (byte == TELNET_IAC) {
        // Text ahead of the command goes out first, since the command may switch hidden input on
        // or off.
        flush(pending);
        state_ = STATE_IAC;
      } else if (byte == BELL) {
        // The bell does not flush, so it can ring before earlier text of the same call is handed
        // over.
        owner_->ring_bell();
      } else if (byte == TAG_MARK) {
        // Text ahead of a tag must reach the owner before the tag's data does.
        flush(pending);
        state_ = STATE_AFTER_SEMICOLON;
      }
      // A NUL in plain text is dropped.
      continue;
    }
    uint8_t byte = in[i++];
    switch (state_) {
      case STATE_IAC:
      case STATE_IAC_OPTION:
        feed_telnet(byte, pending);
        break;
      case STATE_AFTER_SEMICOLON:
        // The whole block is passed along only for the log copy of a stray mark.
        after_semicolon(byte, pending, bytes, length);
        break;
      case STATE_START_TAG:
        start_tag_byte(byte);
        break;
      case STATE_TAG_DATA:
        tag_data_byte(byte);
        break;
      case STATE_END_TAG:
        end_tag_byte(byte);
        break;
      case STATE_BARE_TAG:
        bare_tag_byte(byte);
        break;
      default:
        break;
    }
  }
  // The buffer ends with this call, so its remainder goes out now, while the owner's batch is
  // still open.
  flush(pending);
  owner_->end_rx_text_batch();
}

// Handles telnet commands, bells and NULs as the tagged path does, but gives the tag mark no
// meaning: a semicolon is ordinary text here.
void telnet_protocol_parser::process_untagged_rx_text(const char *bytes, int length) {
  owner_->begin_rx_text_batch();
  pending_text pending;
  const uint8_t *in = reinterpret_cast<const uint8_t *>(bytes);
  for (int i = 0; i < length; i++) {
    uint8_t byte = in[i];
    switch (state_) {
      case STATE_TEXT:
        if (byte == TELNET_IAC) {
          flush(pending);
          state_ = STATE_IAC;
        } else if (byte == BELL) {
          owner_->ring_bell();
        } else if (byte != 0) {
          pending.append_byte(*this, static_cast<char>(byte));
        }
        break;
      case STATE_IAC:
      case STATE_IAC_OPTION:
        feed_telnet(byte, pending);
        break;
      default:
        break;
    }
  }
  flush(pending);
  owner_->end_rx_text_batch();
}

void telnet_protocol_parser::feed_telnet(uint8_t byte, pending_text &) {
  if (state_ == STATE_IAC) {
    last_command_ = byte;
    // These four commands carry an option byte, so one more byte is awaited. Any other command
    // ends here and the next byte is text again.
    if (byte == TELNET_WILL || byte == TELNET_WONT || byte == TELNET_DO || byte == TELNET_DONT)
      state_ = STATE_IAC_OPTION;
    else
      state_ = STATE_TEXT;
    return;
  }
  // The option byte. Nothing is ever answered to the server.
  if (byte == TELNET_OPTION_ECHO) {
    // DONT ECHO hides the player's input and DO ECHO shows it again. After WILL or WONT the option
    // byte is consumed without effect.
    if (last_command_ == TELNET_DONT)
      owner_->begin_hidden_input();
    else if (last_command_ == TELNET_DO)
      owner_->end_hidden_input();
  }
  state_ = STATE_TEXT;
}

// Decides what a tag mark meant from the byte after it. It is reached from plain text and also
// right after a tag's data, where 'e' is expected.
void telnet_protocol_parser::after_semicolon(uint8_t byte, pending_text &pending, const char *block,
                                             int block_length) {
  switch (byte) {
    case TAG_MARK:
      pending.append_byte(*this, TAG_MARK);
      state_ = STATE_TEXT;
      return;
    case 't':
    case 's':
      if (start_tag_[0] && tag_warnings_enabled())
        debug_printf(
            "Warning in telnet_protocol_parser::process_tagged_rx_text(), double start tags?  "
            "Previous was '%s'.\n",
            start_tag_);
      // A new tag abandons whatever an unfinished one left behind, so old name or data bytes
      // cannot run into it.
      start_tag_[0] = 0;
      end_tag_[0] = 0;
      fill_ = 0;
      state_ = byte == 't' ? STATE_BARE_TAG : STATE_START_TAG;
      return;
    case 'e':
      if (tag_warnings_enabled()) {
        if (end_tag_[0])
          debug_printf(
              "Warning in telnet_protocol_parser::process_tagged_rx_text(), double end tags?  "
              "Previous was '%s'.\n",
              end_tag_);
        if (!start_tag_[0])
          debug_printf(
              "Warning in telnet_protocol_parser::process_tagged_rx_text(), end tag '%s' without "
              "start tag.\n",
              end_tag_);
      }
      // Only the end tag is cleared; end_tag_byte still needs the start tag to compare with.
      clear_end_tag();
      state_ = STATE_END_TAG;
      return;
    default:
      break;
  }
  // A semicolon that was not escaped: both bytes become plain text. The copy for the log is made
  // only when it will be written, and never reads past the bytes of this call.
  if (tag_warnings_enabled()) {
    vesk_fixed_string copy;
    int n = block_length < DEBUG_COPY_MAX ? block_length : DEBUG_COPY_MAX;
    for (int k = 0; k < n; k++) copy.append_char(block[k]);
    debug_printf("Warning in telnet_protocol_parser::process_tagged_rx_text(), semicolon found?\n");
    debug_printf("Current string data ->%s<-\n", copy.data());
  }
  pending.append_byte(*this, TAG_MARK);
  pending.append_byte(*this, static_cast<char>(byte));
  state_ = STATE_TEXT;
}

void telnet_protocol_parser::start_tag_byte(uint8_t byte) {
  if (byte == TAG_MARK) {
    // The counter now serves the data, while start_tag_ keeps the name until the data is
    // delivered.
    fill_ = 0;
    data_[0] = 0;
    state_ = STATE_TAG_DATA;
    return;
  }
  start_tag_[fill_++] = static_cast<char>(byte);
  start_tag_[fill_] = 0;
  // Tested after the byte and its terminator are stored, so a name of TAG_NAME_MAX characters
  // passes and one more ends the tag. The buffer therefore needs TAG_NAME_MAX + 2 bytes.
  if (fill_ > TAG_NAME_MAX) {
    if (tag_warnings_enabled())
      debug_printf(
          "Warning in telnet_protocol_parser::process_tagged_rx_text(), wendles tag '%s' too "
          "long?\n",
          start_tag_);
    clear_start_tag();
    state_ = STATE_TEXT;
  }
}

void telnet_protocol_parser::tag_data_byte(uint8_t byte) {
  if (byte == TAG_MARK) {
    // The overflow test below keeps fill_ at TAG_DATA_MAX or less here, so the terminator fits in
    // TAG_DATA_MAX + 1 bytes.
    data_[fill_] = 0;
    // The length goes along because the data may itself contain NUL bytes.
    owner_->process_tagged_data(start_tag_, data_, fill_);
    // The start tag stays until its end tag has been read, which must follow at once.
    state_ = STATE_AFTER_SEMICOLON;
    return;
  }
  // Carriage returns are left out of the data and do not count towards its limit.
  if (byte == '\r') return;
  data_[fill_++] = static_cast<char>(byte);
  // Data over the limit is dropped whole: the owner gets none of it, and the bytes that follow are
  // read as plain text.
  if (fill_ > TAG_DATA_MAX) {
    if (tag_warnings_enabled())
      debug_printf(
          "Warning in telnet_protocol_parser::process_tagged_rx_text(), tagged data was too long, "
          "discarding.\n");
    end_tag_[0] = 0;
    data_[0] = 0;
    fill_ = 0;
    state_ = STATE_TEXT;
  }
}

void telnet_protocol_parser::end_tag_byte(uint8_t byte) {
  if (byte == TAG_MARK) {
    // A mismatch is only logged. The data was already delivered at its closing mark, so the end
    // tag cannot revoke it.
    if (strcmp(end_tag_, start_tag_) != 0 && tag_warnings_enabled())
      debug_printf(
          "Warning telnet_protocol_parser::process_tagged_rx_text(), wendlee tag '%s' does not "
          "match wendles tag '%s'.\n",
          end_tag_, start_tag_);
    end_tag_[0] = 0;
    start_tag_[0] = 0;
    fill_ = 0;
    state_ = STATE_TEXT;
    return;
  }
  end_tag_[fill_++] = static_cast<char>(byte);
  end_tag_[fill_] = 0;
  if (fill_ > TAG_NAME_MAX) {
    if (tag_warnings_enabled())
      debug_printf(
          "Warning in telnet_protocol_parser::process_tagged_rx_text(), wendlee tag '%s' too "
          "long?\n",
          end_tag_);
    clear_end_tag();
    state_ = STATE_TEXT;
  }
}

void telnet_protocol_parser::bare_tag_byte(uint8_t byte) {
  if (byte == TAG_MARK) {
    // A bare tag has no data and no end tag, so it is delivered at its closing mark and its name
    // is cleared at once.
    owner_->process_tagged_data(start_tag_, "", 0);
    clear_start_tag();
    state_ = STATE_TEXT;
    return;
  }
  start_tag_[fill_++] = static_cast<char>(byte);
  start_tag_[fill_] = 0;
  if (fill_ > TAG_NAME_MAX) {
    if (tag_warnings_enabled())
      debug_printf(
          "Warning in telnet_protocol_parser::process_tagged_rx_text(), wendlet tag '%s' too "
          "long?\n",
          start_tag_);
    clear_start_tag();
    state_ = STATE_TEXT;
  }
}
