// Decoding a sound effect whole (5 s of 44100 Hz stereo, made with sox and oggenc at start)
// beside oggdec decoding the same file to /dev/null. oggdec's figure includes starting its
// process, which is what the player's tool costs too. Prints "ratio: X" (oggdec time / ours).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/best_seconds.h"
#include "sound/audio/oggdec_buffer.h"

namespace {

std::string dir;
std::string file;

int run(const std::string &command) { return system(command.c_str()); }

void decode_ours() {
  vesk_oggdec_buffer *b = nullptr;
  if (vesk_oggdec_buffer::decode_from_file(b, file.c_str(), 10 * 1000 * 1000) != OGGDEC_OK) abort();
  benchmark::DoNotOptimize(b->samples);
  vesk_oggdec_buffer::release(b);
}

void decode_oggdec() {
  if (run("oggdec -Q -R -o /dev/null '" + file + "'") != 0) abort();
}

void BM_vesk_effect_decode(benchmark::State &state) {
  for (auto _ : state) decode_ours();
}
BENCHMARK(BM_vesk_effect_decode)->Unit(benchmark::kMillisecond);

void BM_oggdec_same_file(benchmark::State &state) {
  for (auto _ : state) decode_oggdec();
}
BENCHMARK(BM_oggdec_same_file)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  char pattern[] = "/tmp/qm-bench-ogg-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  dir = pattern;
  file = dir + "/effect.ogg";
  if (run("sox -n -r 44100 -c 2 -b 16 '" + dir + "/effect.wav' synth 5 pinknoise sine 440 vol 0.5 && "
          "oggenc -Q -o '" + file + "' '" + dir + "/effect.wav'") != 0) {
    fprintf(stderr, "sox or oggenc failed\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double ours = best_seconds(decode_ours, 5);
  const double theirs = best_seconds(decode_oggdec, 5);
  printf("5 s stereo effect: ours %.1f ms, oggdec %.1f ms\n", ours * 1e3, theirs * 1e3);
  printf("ratio: %.2f (oggdec / vesk_oggdec_buffer::decode_from_file)\n", theirs / ours);
  run("rm -rf '" + dir + "'");
  return 0;
}
