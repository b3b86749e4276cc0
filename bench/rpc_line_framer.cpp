// The block framer's encode and decode of 4 MB blocks, beside the floor of memcpy plus zlib's
// crc32 over the same bytes (the work any checked copy must do at least).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/rpc/line_framer.h"

namespace {
// Times a framed round trip of one large block, and a baseline of two copies and two checksums
// over the same payload. The reporter picks each time out of the finished runs by benchmark name
// and leaves it in two shared variables, which main reads once the runs are over. Renaming a
// benchmark can therefore lose its time and the ratio line with it.
constexpr size_t kBlock = 4000000;

std::vector<unsigned char> &payload() {
  static std::vector<unsigned char> p = [] {
    std::vector<unsigned char> v(kBlock);
    // The cast keeps the low 8 bits: the bytes start 7, 138, 13 (269 - 256).
    for (size_t i = 0; i < v.size(); i++) v[i] = static_cast<unsigned char>(i * 131 + 7);
    return v;
  }();
  return p;
}

double framer_ns = 0, baseline_ns = 0;

void BM_LineFramerRoundTrip(benchmark::State &state) {
  std::vector<unsigned char> wire(kBlock + LINE_FRAMER_HEADER_SIZE);
  for (auto _ : state) {
    vesk_line_framer_basic tx, rx;
    tx.tx_store_data_block(payload().data(), uint32_t(kBlock));
    int n = tx.tx_get_bytes(wire.data(), int(wire.size()));
    // The header goes in by itself and the remaining n - LINE_FRAMER_HEADER_SIZE bytes follow, so
    // the receiver has to carry its state across two calls.
    rx.rx_store_framed_bytes(wire.data(), LINE_FRAMER_HEADER_SIZE);
    rx.rx_store_framed_bytes(wire.data() + LINE_FRAMER_HEADER_SIZE, uint32_t(n - LINE_FRAMER_HEADER_SIZE));
    unsigned char *block = nullptr;
    uint32_t size = 0;
    if (!rx.rx_get_block(&block, &size) || size != kBlock) state.SkipWithError("no block");
    benchmark::DoNotOptimize(block);
    // The caller owns the received block; without this each iteration would leak 4 MB.
    free(block);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}

// Encode: copy plus CRC; decode: copy plus CRC again.
void BM_MemcpyCrc32Baseline(benchmark::State &state) {
  std::vector<unsigned char> wire(kBlock), out(kBlock);
  for (auto _ : state) {
    uLong c1 = crc32(0, payload().data(), uInt(kBlock));
    memcpy(wire.data(), payload().data(), kBlock);
    memcpy(out.data(), wire.data(), kBlock);
    uLong c2 = crc32(0, out.data(), uInt(kBlock));
    // Using both checksums keeps the compiler from dropping either computation.
    benchmark::DoNotOptimize(c1 ^ c2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}

struct ratio_reporter : benchmark::ConsoleReporter {
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      double ns = run.GetAdjustedRealTime();
      if (run.benchmark_name().find("LineFramer") != std::string::npos) framer_ns = ns;
      if (run.benchmark_name().find("Baseline") != std::string::npos) baseline_ns = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};
}  // namespace

BENCHMARK(BM_LineFramerRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyCrc32Baseline)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A time stays 0 when a filter leaves its benchmark out, and then no ratio is printed.
  if (framer_ns > 0 && baseline_ns > 0)
    printf("ratio: %.2f (line framer round trip time / memcpy+crc32 time)\n", framer_ns / baseline_ns);
  benchmark::Shutdown();
  return 0;
}
