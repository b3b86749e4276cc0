// The channel's own messages on the wire: header records, handshake and keepalive.
#include <gtest/gtest.h>

#include <string>

#include "net/rpc/proto_framer.h"
#include "net/rpc/vesk_rpc/vesk_rpc_channel_auth.pb.h"
#include "net/rpc/vesk_rpc/vesk_rpc_keepalive.pb.h"
#include "tests/net/rpc_test_bytes.h"

namespace {
using namespace rpc_test;

// The full name includes the package, and it is the text the other tests put into proto_name, so
// renaming a package or a message changes the bytes on the wire.
TEST(RpcMessages, TypeNamesAreTheFullNames) {
  EXPECT_EQ("vesk_rpc.vesk_proto_framer_frameinfo", vesk_proto_framer_frameinfo().GetTypeName());
  EXPECT_EQ("vesk_rpc.vesk_rpc_channel_auth", vesk_rpc::vesk_rpc_channel_auth().GetTypeName());
  EXPECT_EQ("vesk_server_rpc.keepalive_info", vesk_server_rpc::keepalive_info().GetTypeName());
}

TEST(RpcMessages, HandshakeHeaderRecordIs35Bytes) {
  vesk_proto_framer_frameinfo h;
  h.set_proto_name("vesk_rpc.vesk_rpc_channel_auth");
  h.set_owner(vesk_rpc::OWNER_AUTH);
  // 0A is field 1 with a length, 1E its 30 characters. 98 06 is the two-byte key 24 + 6 * 128 =
  // 792, field 99 as a varint, so the record takes 2 + 30 + 3 = 35 bytes.
  bytes expected = cat({hex("0A 1E"), text_bytes("vesk_rpc.vesk_rpc_channel_auth"), hex("98 06 01")});
  EXPECT_EQ(35u, expected.size());
  EXPECT_EQ(expected, serialized(h));
}

TEST(RpcMessages, PacketHeaderRecordIs43Bytes) {
  vesk_proto_framer_frameinfo h;
  h.set_proto_name("vesk_client_rpc.text_block");
  h.set_rpc_service_name("text_block");
  h.set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_PACKET);
  // Fields go out in number order: 1 with 26 characters, 10 (key 52) with 10, then 20 (key A0 01),
  // giving 28 + 12 + 3 = 43 bytes.
  bytes expected = cat({hex("0A 1A"), text_bytes("vesk_client_rpc.text_block"), hex("52 0A"),
                        text_bytes("text_block"), hex("A0 01 01")});
  EXPECT_EQ(43u, expected.size());
  EXPECT_EQ(expected, serialized(h));
}

TEST(RpcMessages, KeepaliveLatencyZeroIsEmptyAndNegativeTakesTenBytes) {
  vesk_server_rpc::keepalive_info k;
  EXPECT_EQ(0u, k.ByteSizeLong());
  vesk_server_rpc::keepalive_info parsed;
  EXPECT_TRUE(parsed.ParseFromArray("", 0));
  EXPECT_EQ(0, parsed.latency_ms());
  // A negative value is sign-extended to 64 bits before it is encoded, and 64 bits at seven a byte
  // need ten bytes.
  k.set_latency_ms(-5);
  bytes wire = serialized(k);
  EXPECT_EQ(11u, wire.size());  // key + ten varint bytes
  ASSERT_TRUE(parsed.ParseFromArray(wire.data(), int(wire.size())));
  EXPECT_EQ(-5, parsed.latency_ms());
}

TEST(RpcMessages, UnknownMessageTypeAndUnknownFieldsParse) {
  // rpc_message_type 9, aux_2 = 5, aux_11 = 6, field 50 (unknown) = 1.
  bytes wire = hex("10 05 58 06 A0 01 09 90 03 01");
  vesk_proto_framer_frameinfo h;
  ASSERT_TRUE(h.ParseFromArray(wire.data(), int(wire.size())));
  // The enum is open: a number without a name is kept as it came, so the receiver can still tell
  // which type was sent.
  EXPECT_EQ(9, int(h.rpc_message_type()));
  EXPECT_EQ(5, h.aux_2());
  EXPECT_EQ(6, h.aux_11());
}

TEST(RpcMessages, ProtoNameThatIsNotUtf8DoesNotParse) {
  // The length 2 is right, so only the text check can refuse this: C3 opens a two-byte character
  // and 28 cannot continue one.
  bytes wire = hex("0A 02 C3 28");
  vesk_proto_framer_frameinfo h;
  EXPECT_FALSE(h.ParseFromArray(wire.data(), int(wire.size())));
}

TEST(RpcMessages, EmptyRecordParses) {
  vesk_proto_framer_frameinfo h;
  EXPECT_TRUE(h.ParseFromArray("", 0));
  EXPECT_EQ(0u, h.ByteSizeLong());
}
}  // namespace
