// Handshake messages of any shape and order into both ends of an authenticated channel. The
// input is cut into chunks (a length byte, then that many bytes); each chunk travels as the
// payload of one properly framed frame, so the fuzzer reaches the handshake logic rather than
// the block checksums. A chunk's length byte also picks the frame's owner and type name.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/keys/key_maker.h"
#include "net/keys/tolm.h"
#include "net/rpc/channel_authenticated.h"
#include "tests/support/notify_capture.h"

namespace {
tolm *own_key() {
  static tolm *key = vesk_key_make("fuzz-key", 1024);
  return key;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  notify_capture_clear();  // the capturing hook would otherwise keep every message of the run
  // No key directory: every peer key fails the authority check, after being parsed.
  setenv("QUELLMOOR_KEY_DIR", "/nonexistent-quellmoor-fuzz-keys", 1);
  vesk_proto_framer peer;
  for (size_t at = 0; at < size;) {
    uint8_t tag = data[at++];
    size_t n = tag & 0x3f;
    if (n > size - at) n = size - at;
    vesk_proto_framer_frameinfo header;
    header.set_proto_name((tag & 0x40) ? "x.y" : RPC_AUTH_PROTO_NAME);
    if (!(tag & 0x80)) header.set_owner(vesk_rpc::OWNER_AUTH);
    peer.tx_send_block(&header, data + at, uint32_t(n));
    at += n;
  }
  unsigned char frames[65536];
  int framed = peer.tx_get_bytes(frames, sizeof(frames));
  for (int mode : {RPC_CHANNEL_SERVER, RPC_CHANNEL_CLIENT}) {
    vesk_rpc_channel_authenticated channel(own_key(), mode);
    unsigned char out[31996];
    channel.tx_get_bytes(out, sizeof(out));
    const char *line = mode == RPC_CHANNEL_SERVER ? "REQUEST vesk_proto_rpc_1.0\n" : "ACK vesk_proto_rpc_1.0\n";
    channel.rx_store_bytes(reinterpret_cast<const unsigned char *>(line), int(strlen(line)));
    while (channel.tx_get_bytes(out, sizeof(out)) > 0) {
    }
    if (framed > 0) channel.rx_store_bytes(frames, framed);
    vesk_proto_framer_frameinfo *header;
    unsigned char *payload;
    uint32_t length;
    while (channel.rx_get_block(&header, &payload, &length)) {
      delete header;
      free(payload);
    }
    channel.get_fail_reason();
  }
  return 0;
}
