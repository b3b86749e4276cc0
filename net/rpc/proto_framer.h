// RPC messages on top of the line framer: every message is two consecutive blocks, the
// serialized header record (vesk_rpc::vesk_proto_framer_frameinfo) and then the payload, which
// may be empty. Once receiving fails (a damaged block, a header record that does not parse) the
// framer keeps its failure text for good and delivers no further message; sending still works.
// Main-loop thread only.
#pragma once

#include <cstdint>

#include "foundation/string_buffer.h"
#include "net/rpc/line_framer.h"
#include "net/rpc/vesk_rpc/vesk_proto_framer_frameinfo.pb.h"

typedef vesk_rpc::vesk_proto_framer_frameinfo vesk_proto_framer_frameinfo;

class vesk_proto_framer {
 public:
  vesk_proto_framer();
  ~vesk_proto_framer();
  vesk_proto_framer(const vesk_proto_framer &) = delete;
  vesk_proto_framer &operator=(const vesk_proto_framer &) = delete;

  void reset();
  // The failure text, or the line framer's reason (logged as unexpected), or null.
  const char *get_fail_reason();
  // 1 when get_fail_reason would give a reason; logs nothing.
  int has_failure() const { return failure.length() || framer.get_fail_reason() ? 1 : 0; }

  // Queues header record and payload (null payload: empty block); 1 queued, 0 refused. The
  // record stays the caller's.
  int tx_send_block(const vesk_proto_framer_frameinfo *header, const unsigned char *payload,
                    uint32_t size);
  int tx_has_data() { return framer.tx_has_data(); }
  int tx_get_bytes(unsigned char *dest, int max) { return framer.tx_get_bytes(dest, max); }
  int get_rx_free_space() { return framer.get_rx_free_space(); }

  // Stores received bytes; gives the count stored. Adopts a line-framer failure.
  int rx_store_framed_bytes(const unsigned char *bytes, int size);
  // 1 when a complete message (record and payload) is pending.
  int rx_get_block_available();
  // Hands the pending message over: the caller deletes *header and frees *payload (never null
  // for an empty payload). With header null the record is deleted. payload must be given;
  // size is stored when given. 1 handed over, else 0.
  int rx_get_block(vesk_proto_framer_frameinfo **header, unsigned char **payload,
                   uint32_t *size);

 private:
  void fail_with(const char *prefix, const char *reason, const char *log_prefix, int level);

  vesk_line_framer_basic framer;
  vesk_fixed_string failure;
  vesk_proto_framer_frameinfo *pending_header = nullptr;
  unsigned char *pending_payload = nullptr;
  uint32_t pending_length = 0;
};
