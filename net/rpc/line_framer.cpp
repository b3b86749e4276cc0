/*
 * Turns payloads into checksummed blocks for a byte stream and cuts received bytes back into
 * payloads. Sending writes a header and its payload into one queue, from which the bytes leave in
 * pieces of any size. Receiving appends bytes to a second queue and moves a state from header to
 * body to ready, holding at most one finished block until it is collected. Collecting the block
 * returns the state to the header, so callers repeat the call to drain several queued blocks. A
 * failed check parks the state in failed, which only a reset leaves.
 */
#include "net/rpc/line_framer.h"

#include <cstdlib>

#include "foundation/crc32.h"
#include "foundation/library_notify.h"
#include "net/rpc/rpc_log.h"

namespace {
constexpr int kModule = NOTIFY_MODULE_VESK_RPC_BASIC_FRAMER;

uint32_t read_le32(const unsigned char *p) {
  // The casts come before the shifts because a byte would otherwise promote to signed int, where a
  // top byte of 0x80 or more does not fit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void write_le32(unsigned char *p, uint32_t v) {
  p[0] = v & 0xff;
  p[1] = (v >> 8) & 0xff;
  p[2] = (v >> 16) & 0xff;
  p[3] = (v >> 24) & 0xff;
}
}  // namespace

void vesk_line_framer_make_header(unsigned char header[LINE_FRAMER_HEADER_SIZE], uint32_t size,
                                  uint32_t payload_crc) {
  // Only three length bytes go out: the maximum frame fits in them.
  header[0] = size & 0xff;
  // The maximum of 4000000 is 0x3d0900, which goes out as 00 09 3d 00.
  header[1] = (size >> 8) & 0xff;
  header[2] = (size >> 16) & 0xff;
  header[3] = 0;
  write_le32(header + 4, payload_crc);
  // Covers the length and payload CRC, so both must already be in place.
  uint32_t check = vesk_crc32(header, 8);
  header[8] = check & 0xff;
  header[9] = (check >> 8) & 0xff;
}

vesk_line_framer_basic::vesk_line_framer_basic() : outgoing(-1), incoming(-1) {}

vesk_line_framer_basic::~vesk_line_framer_basic() { free(held_block); }

// Frees only a block still held here; one already handed over belongs to its receiver and is
// untouched.
void vesk_line_framer_basic::reset() {
  outgoing.clear();
  incoming.clear();
  free(held_block);
  held_block = nullptr;
  rx_state = RX_STATE_WAIT_HEADER;
  expected_length = 0;
  expected_crc = 0;
}

const char *vesk_line_framer_basic::get_fail_reason() const {
  return rx_state == RX_STATE_FAILED ? LINE_FRAMER_FAIL_REASON : nullptr;
}

int vesk_line_framer_basic::tx_store_data_block(const unsigned char *bytes, uint32_t size) {
  if (!bytes) size = 0;
  if (size > LINE_FRAMER_MAX_FRAME) {
    rpc_notify(NOTIFY_HARDFAIL, kModule,
               "Error in vesk_line_framer_basic::tx_store_data_block(), data frame size %u is "
               "too large.",
               size);
    return 0;
  }
  int space = outgoing.get_remaining_space();
  // Negative space means an unbounded queue. Header and payload are measured together, so a
  // refusal queues nothing: a 5-byte payload needs 15 bytes free. Half a block would put the
  // receiver out of step.
  if (space >= 0 && int64_t(space) < int64_t(size) + LINE_FRAMER_HEADER_SIZE) {
    rpc_notify(NOTIFY_SANITY, kModule,
               "Warning in vesk_line_framer_basic::tx_store_data_block(), out of space in "
               "outgoing data queue.");
    return 0;
  }
  unsigned char header[LINE_FRAMER_HEADER_SIZE];
  vesk_line_framer_make_header(header, size, size ? vesk_crc32(bytes, int(size)) : 0);
  outgoing.write_bytes(header, LINE_FRAMER_HEADER_SIZE);
  if (size) outgoing.write_bytes(bytes, int(size));
  return 1;
}

int vesk_line_framer_basic::tx_has_data() { return outgoing.get_available() > 0 ? 1 : 0; }

int vesk_line_framer_basic::tx_get_bytes(unsigned char *dest, int max) {
  if (!dest || max <= 0) return 0;
  return outgoing.read_block(dest, max);
}

uint32_t vesk_line_framer_basic::rx_store_framed_bytes(const unsigned char *bytes, uint32_t size) {
  if (!bytes) return 0;
  if (size > LINE_FRAMER_MAX_FRAME && incoming.get_remaining_space() < 0) {
    rpc_notify(NOTIFY_SANITY, kModule,
               "Error in vesk_line_framer_basic::rx_store_framed_bytes(), tried to store %u "
               "bytes?",
               size);
    // From here on size is the reduced count, so the caller learns of the cut from the return
    // value.
    size = LINE_FRAMER_MAX_FRAME;
  }
  uint32_t stored = size ? uint32_t(incoming.write_bytes(bytes, int(size))) : 0;
  if (stored < size)
    rpc_notify(NOTIFY_SOFTFAIL, kModule,
               "Error in vesk_line_framer_basic::rx_store_framed_bytes(), tried to store %u "
               "bytes but only stored %u.",
               size, stored);
  // Checks a complete header at once, so a damaged one shows in get_fail_reason before anyone asks
  // for a block. In the body state the queued bytes are payload and must not be read as a header.
  if (rx_state == RX_STATE_WAIT_HEADER && incoming.get_available() >= LINE_FRAMER_HEADER_SIZE)
    rx_get_pull_frame_header();
  return stored;
}

int vesk_line_framer_basic::rx_get_pull_frame_header() {
  unsigned char header[LINE_FRAMER_HEADER_SIZE];
  if (incoming.read_block(header, LINE_FRAMER_HEADER_SIZE) != LINE_FRAMER_HEADER_SIZE) {
    // Callers only pull with a full header queued; a short read means the queue lost bytes.
    rx_state = RX_STATE_FAILED;
    return 0;
  }
  uint32_t check = vesk_crc32(header, 8);
  unsigned char lo = check & 0xff, hi = (check >> 8) & 0xff;
  if (header[8] != lo || header[9] != hi) {
    rpc_notify(NOTIFY_PERR, kModule,
               "Error in vesk_line_framer_basic::rx_get_pull_frame_header(), expected header "
               "checksum of 0x%02x%02x, got 0x%02x%02x instead.",
               header[8], header[9], lo, hi);
    rx_state = RX_STATE_FAILED;
    return 0;
  }
  expected_length = read_le32(header);
  expected_crc = read_le32(header + 4);
  // All four length bytes count here: a top byte of 1 already means at least 16777216 and fails.
  // Checking now bounds the later allocation.
  if (expected_length > LINE_FRAMER_MAX_FRAME) {
    rpc_notify(NOTIFY_PERR, kModule,
               "Error in vesk_line_framer_basic::rx_get_pull_frame_header(), received frame size "
               "%u exceeds hardcoded max of %u.",
               expected_length, LINE_FRAMER_MAX_FRAME);
    rx_state = RX_STATE_FAILED;
    return 0;
  }
  rx_state = RX_STATE_WAIT_BODY;
  return 1;
}

int vesk_line_framer_basic::rx_get_data_block_available() {
  // Gives 1 for a block already held, and 0 while waiting for a header or after a failure.
  if (rx_state != RX_STATE_WAIT_BODY) return rx_state == RX_STATE_BLOCK_READY;
  // Nothing is consumed until the whole payload is queued, so calling early is harmless. An empty
  // block passes at once.
  if (uint32_t(incoming.get_available()) < expected_length) return 0;
  // An empty block is held as a real buffer: the layers above read null as "no block".
  unsigned char *buffer = static_cast<unsigned char *>(malloc(expected_length ? expected_length : 1));
  if (!buffer) {
    rpc_notify(NOTIFY_HARDFAIL, kModule,
               "Error in vesk_line_framer_basic::rx_get_data_block_available(), unable to "
               "allocate space for frame of size %u.",
               expected_length);
    rx_state = RX_STATE_FAILED;
    return 0;
  }
  if (expected_length) incoming.read_block(buffer, int(expected_length));
  // Matches the sender, which writes 0 as the CRC of an empty payload.
  uint32_t crc = expected_length ? vesk_crc32(buffer, int(expected_length)) : 0;
  if (crc != expected_crc) {
    free(buffer);
    rpc_notify(NOTIFY_PERR, kModule,
               "Error in vesk_line_framer_basic::rx_get_data_block_available(), frame of size "
               "%u, expected checksum of 0x%08x but got 0x%08x instead.",
               expected_length, expected_crc, crc);
    rx_state = RX_STATE_FAILED;
    return 0;
  }
  held_block = buffer;
  rx_state = RX_STATE_BLOCK_READY;
  return 1;
}

int vesk_line_framer_basic::rx_get_block_available() {
  switch (rx_state) {
    case RX_STATE_BLOCK_READY:
      return 1;
    case RX_STATE_WAIT_HEADER:
      if (incoming.get_available() < LINE_FRAMER_HEADER_SIZE) return 0;
      if (!rx_get_pull_frame_header()) return 0;
      // Goes straight on to the body, since the payload may have arrived together with its header.
      return rx_get_data_block_available();
    case RX_STATE_WAIT_BODY:
      return rx_get_data_block_available();
    default:
      return 0;
  }
}

int vesk_line_framer_basic::rx_get_block(unsigned char **bytes, uint32_t *size) {
  if (!rx_get_block_available()) return 0;
  // The length stays valid only until the next header is read, so it is handed out with the block.
  if (size) *size = expected_length;
  if (bytes)
    *bytes = held_block;
  else
    free(held_block);
  held_block = nullptr;
  rx_state = RX_STATE_WAIT_HEADER;
  return 1;
}
