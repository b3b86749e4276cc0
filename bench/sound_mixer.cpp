// The audio callback's work: one buffer of 4410 frames (100 ms) mixed from 1, 8 and 32 playing
// objects, beside memcpy of the same 17640 output bytes. Prints one ratio per object count
// (memcpy time / mix time; the mixer must stay far inside its 100 ms budget, so a small ratio
// is expected and fine: 1.0 would mean mixing costs no more than copying the output once).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support/best_seconds.h"
#include "sound/audio/audio_mixer.h"
#include "sound/audio/audio_object.h"
#include "sound/audio/audio_output.h"

namespace {

// A playing object that never ends: a short table of samples, stepped once per frame, as a
// playout of a decoded sound does.
class endless_tone : public vesk_audio_object {
 public:
  explicit endless_tone(int seed) : index(seed % 64) {
    for (int i = 0; i < 64; i++) table[i] = int16_t((i * 523 + seed * 97) % 4000 - 2000);
    vesk_audio_mixer_add_object(this);
  }
  int get_sample(int16_t &left, int16_t &right) override {
    left = table[index];
    right = table[(index + 7) & 63];
    index = (index + 1) & 63;
    return 1;
  }

 private:
  int16_t table[64];
  int index;
};

std::vector<int16_t> output(2 * kAudioFramesPerBuffer);
std::vector<int16_t> source(2 * kAudioFramesPerBuffer, 1234);

void play_objects(int count) {
  vesk_audio_mixer_stop();
  vesk_audio_mixer_start();
  for (int i = 0; i < count; i++) new endless_tone(i);
  vesk_audio_mixer_mix_buffer(output.data(), 1);  // moves them into the active list
}

void mix_once() {
  vesk_audio_mixer_mix_buffer(output.data(), kAudioFramesPerBuffer);
  benchmark::DoNotOptimize(output.data());
}

void copy_once() {
  memcpy(output.data(), source.data(), output.size() * sizeof(int16_t));
  benchmark::DoNotOptimize(output.data());
  benchmark::ClobberMemory();
}

void BM_mix_4410_frames(benchmark::State &state) {
  play_objects(int(state.range(0)));
  for (auto _ : state) mix_once();
  state.SetItemsProcessed(int64_t(state.iterations()) * kAudioFramesPerBuffer);
}
BENCHMARK(BM_mix_4410_frames)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_memcpy_output(benchmark::State &state) {
  for (auto _ : state) copy_once();
}
BENCHMARK(BM_memcpy_output)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double copy = best_seconds([] { for (int i = 0; i < 1000; i++) copy_once(); }, 5) / 1000;
  for (int count : {1, 8, 32}) {
    play_objects(count);
    const double mix = best_seconds([] { for (int i = 0; i < 100; i++) mix_once(); }, 5) / 100;
    printf("%2d objects: %.1f us per 4410-frame buffer (%.3f%% of its 100 ms)\n", count, mix * 1e6,
           mix / 0.1 * 100);
    printf("ratio: %.4f (memcpy of the output / mixing %d objects)\n", copy / mix, count);
  }
  vesk_audio_mixer_stop();
  return 0;
}
