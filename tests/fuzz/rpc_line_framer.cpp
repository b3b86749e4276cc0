// Arbitrary received bytes, cut into arbitrary pieces, through the block framer.
#include <cstdint>
#include <cstdlib>

#include "net/rpc/line_framer.h"
#include "tests/support/notify_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  notify_capture_clear();  // the capturing hook would otherwise keep every message of the run
  vesk_line_framer_basic framer;
  size_t at = 0;
  while (at < size) {
    // The first byte of each piece chooses the piece's length.
    size_t piece = 1 + data[at] % 64;
    if (piece > size - at) piece = size - at;
    framer.rx_store_framed_bytes(data + at, uint32_t(piece));
    at += piece;
    unsigned char *block = nullptr;
    uint32_t length = 0;
    while (framer.rx_get_block(&block, &length)) {
      if (!block) abort();
      free(block);
    }
  }
  return 0;
}
