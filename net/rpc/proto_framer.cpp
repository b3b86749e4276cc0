/*
 * Sends each message as two line-framer blocks and pairs received blocks back into messages.
 * Received bytes enter the line framer through rx_store_framed_bytes; rx_get_block_available then
 * takes blocks out into pending_header and pending_payload, which hold a half-received message
 * between calls, and rx_get_block passes both on. A non-empty failure stops delivery until reset
 * clears it.
 */
#include "net/rpc/proto_framer.h"

#include <cstdlib>
#include <memory>

#include "foundation/library_notify.h"
#include "net/rpc/rpc_log.h"

namespace {
constexpr int kModule = NOTIFY_MODULE_VESK_RPC_PROTO_FRAMER;
}

vesk_proto_framer::vesk_proto_framer() {}

// The record was made with new while the payload is released with free, so the two calls are not
// interchangeable; both accept null.
vesk_proto_framer::~vesk_proto_framer() {
  delete pending_header;
  free(pending_payload);
}

void vesk_proto_framer::reset() {
  framer.reset();
  delete pending_header;
  pending_header = nullptr;
  free(pending_payload);
  pending_payload = nullptr;
  pending_length = 0;
  failure.clear();
}

const char *vesk_proto_framer::get_fail_reason() {
  if (failure.length()) return failure.data();
  // Reached when the line framer has failed but none of the methods here has copied its reason
  // into failure yet.
  const char *reason = framer.get_fail_reason();
  if (reason) {
    rpc_notify(NOTIFY_HARDFAIL, kModule,
               "Error in vesk_proto_framer(), no failure reason set, but underlying framer "
               "failed with '%s'.",
               reason);
    return reason;
  }
  return nullptr;
}

int vesk_proto_framer::tx_send_block(const vesk_proto_framer_frameinfo *header,
                                     const unsigned char *payload, uint32_t size) {
  if (!header) return 0;
  // Both sizes are checked before anything is stored, so an oversized block is refused without
  // leaving half a message queued.
  if (size > LINE_FRAMER_MAX_FRAME) {
    rpc_notify(NOTIFY_SANITY, kModule,
               "Error in vesk_proto_framer::tx_send_block(), data frame size %d is too large.",
               int(size));
    return 0;
  }
  size_t n = header->ByteSizeLong();
  if (n > LINE_FRAMER_MAX_FRAME) {
    rpc_notify(NOTIFY_SANITY, kModule,
               "Error in vesk_proto_framer::tx_send_block(), proto frame size %d is too large.",
               int(n));
    return 0;
  }
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[n ? n : 1]);
  if (!header->SerializeToArray(buffer.get(), int(n))) {
    rpc_notify(NOTIFY_SANITY, kModule,
               "Error in vesk_proto_framer::tx_send_block(), proto serialize failed?");
    return 0;
  }
  int ok1 = framer.tx_store_data_block(buffer.get(), uint32_t(n));
  // A null payload counts as 0 bytes whatever size says. The empty block is still stored, because
  // the receiver takes blocks in twos.
  int ok2 = framer.tx_store_data_block(payload, payload ? size : 0);
  if (ok1 && ok2) return 1;
  // Receiving tests this same text, so a failed store here also stops rx_get_block_available.
  failure.append("can't store data to framer - ");
  failure.append(framer.get_fail_reason());
  rpc_notify(NOTIFY_SANITY, kModule, "Error in vesk_proto_framer::tx_send_block() 1, %s",
             failure.data());
  return 0;
}

int vesk_proto_framer::rx_store_framed_bytes(const unsigned char *bytes, int size) {
  // Must come before the cast: a size of -1 would turn into 4294967295.
  if (size <= 0) return 0;
  int stored = int(framer.rx_store_framed_bytes(bytes, uint32_t(size)));
  const char *reason = framer.get_fail_reason();
  if (reason) {
    failure.append(reason);
    rpc_notify(NOTIFY_PERR, kModule,
               "Error in vesk_proto_framer::rx_store_framed_bytes(), lower layer failed - %s",
               failure.data());
  }
  return stored;
}

void vesk_proto_framer::fail_with(const char *prefix, const char *reason, const char *log_prefix,
                                  int level) {
  failure.append(prefix);
  if (reason) failure.append(reason);
  rpc_notify(level, kModule, "%s%s", log_prefix, failure.data());
}

// Resumes where the last call stopped. If only the record's block has arrived, this call parses
// and keeps it and gives 0; a later call skips straight to the payload.
int vesk_proto_framer::rx_get_block_available() {
  if (failure.length()) return 0;
  if (!pending_header) {
    if (!framer.rx_get_block_available()) {
      // No block and no reason just means more bytes are needed, so failure stays empty and the
      // caller can ask again.
      if (const char *reason = framer.get_fail_reason())
        fail_with("block unframer failure 1 - ", reason,
                  "Error in vesk_proto_framer::rx_get_block_available() 1, ", NOTIFY_PERR);
      return 0;
    }
    unsigned char *block = nullptr;
    uint32_t length = 0;
    if (!framer.rx_get_block(&block, &length)) {
      if (const char *reason = framer.get_fail_reason())
        fail_with("block read failure 1? - ", reason,
                  "Error in vesk_proto_framer::rx_get_block_available() 1, ", NOTIFY_PERR);
      return 0;
    }
    pending_header = new vesk_proto_framer_frameinfo();
    bool parsed = pending_header->ParseFromArray(block, int(length));
    // Parsing copies what the record needs, so the block is freed whether or not it parsed.
    free(block);
    if (!parsed) {
      delete pending_header;
      pending_header = nullptr;
      fail_with("proto parse failed", nullptr,
                "Error in vesk_proto_framer::rx_get_block_available(), ", NOTIFY_PERR);
      return 0;
    }
  }
  // Asking again before the message is taken gives 1 without touching the line framer, so the next
  // message's blocks stay there.
  if (pending_payload) return 1;
  if (framer.rx_get_block_available()) {
    if (framer.rx_get_block(&pending_payload, &pending_length)) return pending_payload ? 1 : 0;
    if (const char *reason = framer.get_fail_reason())
      fail_with("block read failure 2? - ", reason,
                "Error in vesk_proto_framer::rx_get_block_available() 2, ", NOTIFY_PERR);
    return 0;
  }
  if (const char *reason = framer.get_fail_reason())
    fail_with("block unframer failure 2 - ", reason,
              "Error in vesk_proto_framer::rx_get_block_available() 2, ", NOTIFY_PERR);
  return 0;
}

int vesk_proto_framer::rx_get_block(vesk_proto_framer_frameinfo **header,
                                    unsigned char **payload, uint32_t *size) {
  if (!payload || !rx_get_block_available()) return 0;
  if (header)
    *header = pending_header;
  else
    delete pending_header;
  *payload = pending_payload;
  if (size) *size = pending_length;
  // The caller owns both now. Left set, these pointers would be delivered again and released a
  // second time by reset or the destructor.
  pending_header = nullptr;
  pending_payload = nullptr;
  pending_length = 0;
  return 1;
}
