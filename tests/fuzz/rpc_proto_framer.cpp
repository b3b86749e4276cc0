// Arbitrary received bytes through the proto framer: header records and payloads.
#include <cstdint>
#include <cstdlib>

#include "net/rpc/proto_framer.h"
#include "tests/support/notify_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  notify_capture_clear();  // the capturing hook would otherwise keep every message of the run
  vesk_proto_framer framer;
  size_t at = 0;
  while (at < size) {
    size_t piece = 1 + data[at] % 128;
    if (piece > size - at) piece = size - at;
    framer.rx_store_framed_bytes(data + at, int(piece));
    at += piece;
    vesk_proto_framer_frameinfo *header = nullptr;
    unsigned char *payload = nullptr;
    uint32_t length = 0;
    while (framer.rx_get_block(&header, &payload, &length)) {
      if (!header || !payload) abort();
      header->ByteSizeLong();
      delete header;
      free(payload);
    }
  }
  framer.get_fail_reason();
  return 0;
}
