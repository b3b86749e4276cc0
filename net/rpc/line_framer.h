// The lowest layer of an RPC connection: cuts the byte stream into CRC-checked blocks and back.
//
// Wire format of one block (all numbers little-endian), blocks back to back without padding:
//
//   offset 0  length   4 bytes  payload length, at most LINE_FRAMER_MAX_FRAME (the sender
//                               writes the low three bytes and a zero; the receiver reads four)
//   offset 4  crc      4 bytes  CRC-32 of the payload (0 for an empty payload)
//   offset 8  check    2 bytes  low 16 bits of the CRC-32 of bytes 0..7
//   offset 10 payload  length bytes
//
// Damage is final: the framer never resynchronises. Once a header or payload fails its check it
// delivers nothing more and reports "receive data corruption"; the layers above close the
// connection. Main-loop thread only.
#pragma once

#include <cstdint>

#include "foundation/data_queue.h"

constexpr int LINE_FRAMER_HEADER_SIZE = 10;
constexpr uint32_t LINE_FRAMER_MAX_FRAME = 4000000;
constexpr const char *LINE_FRAMER_FAIL_REASON = "receive data corruption";

// Builds the 10-byte header of a payload of the given size and CRC.
void vesk_line_framer_make_header(unsigned char header[LINE_FRAMER_HEADER_SIZE], uint32_t size,
                                  uint32_t payload_crc);

class vesk_line_framer_basic {
 public:
  enum {
    RX_STATE_FAILED = 0,
    RX_STATE_WAIT_HEADER = 1,
    RX_STATE_WAIT_BODY = 2,
    RX_STATE_BLOCK_READY = 3,
  };

  vesk_line_framer_basic();
  ~vesk_line_framer_basic();
  vesk_line_framer_basic(const vesk_line_framer_basic &) = delete;
  vesk_line_framer_basic &operator=(const vesk_line_framer_basic &) = delete;

  // Empties both queues and returns to waiting for a header. Meant for a framer that has not
  // delivered a block yet.
  void reset();
  // "receive data corruption" once failed, else null.
  const char *get_fail_reason() const;
  static uint32_t get_max_frame_size() { return LINE_FRAMER_MAX_FRAME; }
  int get_rx_state() const { return rx_state; }

  // Queues header and payload; 1 queued, 0 refused (too large, or a bounded queue lacks room).
  // Null bytes queue an empty block whatever size says.
  int tx_store_data_block(const unsigned char *bytes, uint32_t size);
  int tx_has_data();
  // Moves up to max queued bytes into dest; block boundaries do not matter.
  int tx_get_bytes(unsigned char *dest, int max);

  // Appends received bytes (at most LINE_FRAMER_MAX_FRAME per call); gives the count stored.
  // Bytes are still accepted, and never delivered, after a failure.
  uint32_t rx_store_framed_bytes(const unsigned char *bytes, uint32_t size);
  // Free space of the incoming queue: -1 for the framer's own unbounded queue.
  int get_rx_free_space() { return incoming.get_remaining_space(); }
  // Reads and checks one header; needs at least 10 queued bytes. 1 accepted, 0 failed.
  int rx_get_pull_frame_header();
  // In the body state: 1 when the complete payload arrived and passed its CRC.
  int rx_get_data_block_available();
  // Runs the receive state machine as far as the queued bytes allow; 1 when a block is held.
  int rx_get_block_available();
  // Hands the held block over: the caller owns *bytes (malloc memory, never null for an empty
  // block) and frees it. With no place for the bytes the block is freed; the size is stored
  // whenever size is given. 1 when a block was handed over, else 0 and nothing changes.
  int rx_get_block(unsigned char **bytes, uint32_t *size);

 private:
  vesk_data_queue outgoing;
  vesk_data_queue incoming;
  int rx_state = RX_STATE_WAIT_HEADER;
  uint32_t expected_length = 0;
  uint32_t expected_crc = 0;
  unsigned char *held_block = nullptr;
};
