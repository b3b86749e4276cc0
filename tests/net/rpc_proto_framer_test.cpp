// Header record and payload pairs over the block framer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "net/rpc/proto_framer.h"
#include "tests/net/rpc_test_bytes.h"
#include "tests/support/notify_capture.h"

namespace {
using namespace rpc_test;

// Collects everything queued; a pair may take several calls, so it asks until none is left.
bytes drain(vesk_proto_framer &f) {
  bytes out;
  unsigned char chunk[4096];
  int n;
  while ((n = f.tx_get_bytes(chunk, sizeof(chunk))) > 0) out.insert(out.end(), chunk, chunk + n);
  return out;
}

// The name "test.payload" needs no message type behind it, since the framer carries payloads as
// plain bytes and does not parse them.
vesk_proto_framer_frameinfo packet_header(const char *service) {
  vesk_proto_framer_frameinfo h;
  h.set_proto_name("test.payload");
  h.set_rpc_service_name(service);
  h.set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_PACKET);
  return h;
}

// Each send() uses a new framer, so its bytes stand alone, while rx lives for the whole test:
// bytes from several store() calls form one stream, and a failure in rx stays.
class ProtoFramer : public ::testing::Test {
 protected:
  void SetUp() override { notify_capture_clear(); }
  bytes send(const vesk_proto_framer_frameinfo &h, const std::string &payload) {
    vesk_proto_framer sender;
    EXPECT_EQ(1, sender.tx_send_block(&h, reinterpret_cast<const unsigned char *>(payload.data()),
                                      uint32_t(payload.size())));
    return drain(sender);
  }
  void store(const bytes &b) { rx.rx_store_framed_bytes(b.data(), int(b.size())); }
  vesk_proto_framer rx;
};

TEST_F(ProtoFramer, EmptyPayloadIsABareHeaderAndArrivesNonNull) {
  vesk_proto_framer_frameinfo h = packet_header("kvp");
  bytes wire = send(h, "");
  bytes record = serialized(h);
  // With no payload the second block is only its ten-byte header, so the last ten bytes are that
  // whole block. The two headers make up the 20 bytes beyond the record.
  bytes tail(wire.end() - 10, wire.end());
  EXPECT_EQ(hex("00 00 00 00 00 00 00 00 69 DF"), tail);
  EXPECT_EQ(record.size() + 20, wire.size());
  store(wire);
  vesk_proto_framer_frameinfo *got = nullptr;
  unsigned char *payload = nullptr;
  // Starts at 99 so that the 0 checked below must have been written by the call.
  uint32_t length = 99;
  ASSERT_EQ(1, rx.rx_get_block(&got, &payload, &length));
  EXPECT_NE(nullptr, payload);
  EXPECT_EQ(0u, length);
  EXPECT_EQ("kvp", got->rpc_service_name());
  delete got;
  free(payload);
}

// A record with only default values serializes to nothing, so the first block has length 0. The
// receiver must still count it as the record of a pair and not skip it, or "x" would be taken for
// a record.
TEST_F(ProtoFramer, AllDefaultRecordIsAnEmptyFirstBlock) {
  vesk_proto_framer_frameinfo h;
  bytes wire = send(h, "x");
  EXPECT_EQ(hex("00 00 00 00 00 00 00 00 69 DF"), bytes(wire.begin(), wire.begin() + 10));
  store(wire);
  EXPECT_EQ(1, rx.rx_get_block_available());
}

TEST_F(ProtoFramer, PiecesWaitForTheLastPayloadByte) {
  bytes wire = send(packet_header("text_block"), "payload");
  // Storing single bytes puts a break at every position, inside both headers, the record and the
  // payload. The loop stops one byte short, and only that last byte completes the pair.
  for (size_t i = 0; i + 1 < wire.size(); i++) {
    rx.rx_store_framed_bytes(&wire[i], 1);
    EXPECT_EQ(0, rx.rx_get_block_available()) << i;
  }
  rx.rx_store_framed_bytes(&wire.back(), 1);
  EXPECT_EQ(1, rx.rx_get_block_available());
  unsigned char *payload = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(1, rx.rx_get_block(nullptr, &payload, &length));
  EXPECT_EQ("payload", std::string(reinterpret_cast<char *>(payload), length));
  free(payload);
  EXPECT_EQ(0, rx.rx_get_block_available());
}

TEST_F(ProtoFramer, FirstBlockThatIsNoRecordStopsEverything) {
  // The plain block framer is used to send a first block that the proto framer would not produce.
  vesk_line_framer_basic lf;
  bytes bad = hex("0A 05 61");  // a length past the end
  lf.tx_store_data_block(bad.data(), uint32_t(bad.size()));
  // A record is looked at only with its payload block, so an empty second block completes the
  // pair.
  lf.tx_store_data_block(nullptr, 0);
  bytes wire;
  unsigned char chunk[256];
  int n;
  while ((n = lf.tx_get_bytes(chunk, sizeof(chunk))) > 0) wire.insert(wire.end(), chunk, chunk + n);
  bytes good = send(packet_header("kvp"), "ok");
  // A good pair follows the bad one to show that the framer does not pick up again: it is never
  // delivered.
  wire.insert(wire.end(), good.begin(), good.end());
  store(wire);
  EXPECT_EQ(0, rx.rx_get_block_available());
  EXPECT_STREQ("proto parse failed", rx.get_fail_reason());
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_proto_framer::rx_get_block_available(), proto parse failed"));
  EXPECT_EQ(0, rx.rx_get_block_available());
}

TEST_F(ProtoFramer, DamagedHeaderRepeatsTheReasonOnEveryStore) {
  bytes wire = send(packet_header("kvp"), "ok");
  // Byte 8 lies in the ten-byte header of the first block, so the damage is found before any
  // record is read.
  wire[8] ^= 1;
  store(wire);
  EXPECT_STREQ("receive data corruption", rx.get_fail_reason());
  // Every store after the failure adds the reason once more, so three stores in all leave three
  // copies in the text.
  store(hex("00"));
  store(hex("00"));
  EXPECT_STREQ("receive data corruptionreceive data corruptionreceive data corruption",
               rx.get_fail_reason());
  EXPECT_EQ(0, rx.rx_get_block_available());
}

TEST_F(ProtoFramer, PayloadSizeLimit) {
  vesk_proto_framer f;
  vesk_proto_framer_frameinfo h = packet_header("big");
  std::string big(4000001, 'b');
  EXPECT_EQ(0, f.tx_send_block(&h, reinterpret_cast<const unsigned char *>(big.data()), 4000001));
  // The size is checked before anything is queued. A header record left behind without its payload
  // would pair with the next block sent.
  EXPECT_EQ(0, f.tx_has_data());
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_proto_framer::tx_send_block(), data frame size 4000001 is too large."));
  EXPECT_EQ(1, f.tx_send_block(&h, reinterpret_cast<const unsigned char *>(big.data()), 4000000));
  EXPECT_EQ(1, f.tx_has_data());
}

TEST_F(ProtoFramer, GetBlockWithoutPlaceForRecordGivesThePayload) {
  store(send(packet_header("kvp"), "abc"));
  unsigned char *payload = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(1, rx.rx_get_block(nullptr, &payload, &length));
  EXPECT_EQ(3u, length);
  free(payload);
}

// The records the stack writes decode with protobuf's own raw decoder.
TEST_F(ProtoFramer, ProtocDecodesTheHeaderRecords) {
  vesk_proto_framer_frameinfo h;
  h.set_proto_name("vesk_server_rpc.keepalive_info");
  h.set_rpc_service_name("rpc/ping");
  h.set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_TRANSACTION_REQUEST);
  h.set_transaction_id(7);
  h.set_transaction_timeout_ms(15000);
  // The record starts after the ten-byte block header. Byte 0 of that header is enough for its
  // length, because the record has 52 bytes, fewer than 256.
  bytes wire = send(h, "");
  // The first block's payload is the record.
  bytes record(wire.begin() + 10, wire.begin() + 10 + wire[0]);
  // Keys F0 01 and F8 01 are fields 30 and 31. The timeout 98 75 reads as 24 + 117 * 128 = 15000.
  EXPECT_EQ(cat({hex("0A 1E"), text_bytes("vesk_server_rpc.keepalive_info"), hex("52 08"),
                 text_bytes("rpc/ping"), hex("A0 01 02 F0 01 07 F8 01 98 75")}),
            record);
  // A writable array, because mkstemp puts the real name in place of the X characters and the
  // command below uses it.
  char path[] = "/tmp/qm_rpc_record_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ssize_t(record.size()), write(fd, record.data(), record.size()));
  close(fd);
  std::string command = std::string("protoc --decode_raw < ") + path;
  // protoc must be found by the shell; without it nothing is read and the comparison fails.
  FILE *p = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, p);
  std::string out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);  // the output is the verdict; a reaping SIGCHLD handler may take the status
  unlink(path);
  EXPECT_EQ(
      "1: \"vesk_server_rpc.keepalive_info\"\n10: \"rpc/ping\"\n20: 2\n30: 7\n31: 15000\n", out);
}
}  // namespace
