// Small packets per second through the whole sending and receiving path below the channel
// interface: proto framer and line framer out, bytes across, line framer and proto framer in,
// beside the bare serialize-and-parse of the same header record and payload.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/rpc/proto_framer.h"
#include "net/rpc/vesk_rpc/vesk_rpc_keepalive.pb.h"

namespace {
// Sends batches of small packets from one framer to another in memory, and times the bare protobuf
// and copying work for as many packets as a baseline. One benchmark iteration is a whole batch, so
// the times that the reporter stores by benchmark name are per batch, not per packet. After the
// runs main turns them into a packet rate and a ratio.
constexpr int kBatch = 256;
double stack_ns = 0, baseline_ns = 0;

vesk_proto_framer_frameinfo make_header() {
  vesk_proto_framer_frameinfo h;
  h.set_proto_name("vesk_client_rpc.text_block");
  h.set_rpc_service_name("text_block");
  h.set_rpc_message_type(vesk_rpc::RPC_MESSAGE_TYPE_PACKET);
  return h;
}

const std::string &small_payload() {
  static std::string p = std::string("look at the fountain\n") + std::string(40, 'x');
  return p;
}

void BM_SmallPacketsThroughFramers(benchmark::State &state) {
  // Both framers outlive the iterations, so each pass has to drain them completely or its
  // leftovers would be counted in the next one.
  vesk_proto_framer tx, rx;
  vesk_proto_framer_frameinfo header = make_header();
  unsigned char wire[31996];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++)
      tx.tx_send_block(&header, reinterpret_cast<const unsigned char *>(small_payload().data()),
                       uint32_t(small_payload().size()));
    int n;
    while ((n = tx.tx_get_bytes(wire, sizeof(wire))) > 0) rx.rx_store_framed_bytes(wire, n);
    vesk_proto_framer_frameinfo *h;
    unsigned char *p;
    uint32_t length;
    int got = 0;
    while (rx.rx_get_block(&h, &p, &length)) {
      // Each received packet hands over two allocations, released in different ways: the header
      // with delete, the payload with free.
      delete h;
      free(p);
      got++;
    }
    if (got != kBatch) state.SkipWithError("lost packets");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}

void BM_SerializeParseBaseline(benchmark::State &state) {
  vesk_proto_framer_frameinfo header = make_header();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++) {
      std::string bytes = header.SerializeAsString();
      // A new header and a malloc'd payload for each packet mirror what the receiving side hands
      // out, so allocation costs count in the baseline too.
      auto *h = new vesk_proto_framer_frameinfo();
      h->ParseFromString(bytes);
      void *p = malloc(small_payload().size());
      memcpy(p, small_payload().data(), small_payload().size());
      benchmark::DoNotOptimize(p);
      free(p);
      delete h;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}

struct ratio_reporter : benchmark::ConsoleReporter {
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.benchmark_name().find("Framers") != std::string::npos) stack_ns = run.GetAdjustedRealTime();
      if (run.benchmark_name().find("Baseline") != std::string::npos) baseline_ns = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};
}  // namespace

// No unit is set, so times come in the library's default, nanoseconds, which the 1e9 in main
// relies on.
BENCHMARK(BM_SmallPacketsThroughFramers);
BENCHMARK(BM_SerializeParseBaseline);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (stack_ns > 0 && baseline_ns > 0) {
    // For example, 512000 ns per batch gives 256 * 1e9 / 512000 = 500000 packets per second.
    printf("packets per second through the framers: %.0f\n", kBatch * 1e9 / stack_ns);
    printf("ratio: %.2f (framers round trip time / bare serialize+parse time)\n", stack_ns / baseline_ns);
  }
  benchmark::Shutdown();
  return 0;
}
