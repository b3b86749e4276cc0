// SHA-256 over 4 MB, against OpenSSL's SHA256 of the same bytes. Prints
// "ratio: <our time / OpenSSL time>" (no target: the digest only serves the handshake).
#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "foundation/sha256.h"
#include "bench/support/best_seconds.h"

namespace {

// Digests one pseudo-random buffer, built on first use and then kept, with each of two
// implementations. Each is wrapped in a function without arguments, so it can serve as a benchmark
// body and also be handed to best_seconds. The printed ratio comes from ten separate timed runs of
// each in main, so it appears whatever benchmark filter is given.
const std::string &data() {
  static const std::string d = [] {
    std::string s(4 * 1024 * 1024, '\0');
    uint32_t x = 12345;
    for (auto &c : s) {
      x = x * 1103515245u + 12345u;
      c = char(x >> 24);
    }
    return s;
  }();
  return d;
}

void ours() {
  vesk_sha256_context c;
  vesk_sha256_init(&c);
  vesk_sha256_update(&c, data().data(), uint32_t(data().size()));
  uint8_t out[32];
  vesk_sha256_final(&c, out);
  benchmark::DoNotOptimize(out);
}

void openssl() {
  uint8_t out[32];
  SHA256(reinterpret_cast<const unsigned char *>(data().data()), data().size(), out);
  benchmark::DoNotOptimize(out);
}

void BM_vesk_sha256(benchmark::State &state) {
  for (auto _ : state) ours();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data().size()));
}
BENCHMARK(BM_vesk_sha256)->Unit(benchmark::kMillisecond);

void BM_openssl_sha256(benchmark::State &state) {
  for (auto _ : state) openssl();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data().size()));
}
BENCHMARK(BM_openssl_sha256)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Above 1 means ours is slower. Taking the fastest run also discards one that had to build the
  // buffer first.
  printf("ratio: %.2f (vesk_sha256 / OpenSSL SHA256)\n", best_seconds(ours, 10) / best_seconds(openssl, 10));
  return 0;
}
