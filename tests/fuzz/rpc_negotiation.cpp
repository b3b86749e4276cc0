// Arbitrary bytes as the peer's side of the negotiation, for both ends, then framed data.
#include <cstdint>
#include <cstdlib>

#include "foundation/library_notify.h"
#include "net/rpc/channel_base.h"
#include "tests/support/notify_capture.h"

namespace {
void run(int mode, int preference, const uint8_t *data, size_t size) {
  vesk_rpc_channel_base channel(mode);
  channel.set_protocol_preference(preference);
  channel.reset();
  unsigned char out[31996];
  channel.tx_get_bytes(out, sizeof(out));
  size_t at = 0;
  while (at < size) {
    size_t piece = 1 + data[at] % 97;
    if (piece > size - at) piece = size - at;
    channel.rx_store_bytes(data + at, int(piece));
    at += piece;
    while (channel.tx_get_bytes(out, sizeof(out)) > 0) {
    }
    vesk_proto_framer_frameinfo *header;
    unsigned char *payload;
    uint32_t length;
    while (channel.rx_get_block(&header, &payload, &length)) {
      delete header;
      free(payload);
    }
    channel.get_fail_reason();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  notify_capture_clear();  // the capturing hook would otherwise keep every message of the run
  if (!size) return 0;
  int preference = 1 + data[0] % 3;
  run(RPC_CHANNEL_CLIENT, preference, data + 1, size - 1);
  run(RPC_CHANNEL_SERVER, preference, data + 1, size - 1);
  return 0;
}
