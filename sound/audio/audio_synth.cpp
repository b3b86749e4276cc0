/*
 * Computes each test tone one stereo sample at a time from a few numbers kept in the object, with
 * no stored sound. Constructors hand the object to the mixer, and get_sample then uses up a sample
 * count, returning 0 when the tone is over.
 */
#include "sound/audio/audio_synth.h"

#include <cmath>

#include "foundation/random_generator.h"
#include "sound/audio/audio_mixer.h"

namespace {

constexpr double kTwoPi = 6.28318;
constexpr double kRate = 44100.0;

// Truncates to whole samples: 10 ms gives 441.
int samples_for(int duration_ms) { return int(duration_ms * kRate / 1000.0); }

// The countdown shared by the synthesised kinds: 0 once the count is used up.
int count_down(int &remaining) {
  int r = remaining--;
  return r > 1;
}

}  // namespace

vesk_audio_white_noise::vesk_audio_white_noise(int duration_ms, int amplitude_)
    : remaining(samples_for(duration_ms)), amplitude(amplitude_) {
  vesk_audio_mixer_add_object(this);
}

vesk_audio_white_noise::~vesk_audio_white_noise() = default;

int vesk_audio_white_noise::get_sample(int16_t &left, int16_t &right) {
  if (!count_down(remaining)) return 0;
  // The draw is centred to -32768..32767 and scaled by amplitude / 32768, so 16384 halves it. Each
  // side draws its own number, which keeps the channels unrelated.
  left = int16_t((int64_t(int(random_uint32() & 0xFFFF) - 32768) * amplitude) >> 15);
  right = int16_t((int64_t(int(random_uint32() & 0xFFFF) - 32768) * amplitude) >> 15);
  return 1;
}

vesk_audio_sine_wave::vesk_audio_sine_wave(int duration_ms, int amplitude_, double frequency_hz)
    : remaining(samples_for(duration_ms)), amplitude(amplitude_), phase_step(frequency_hz * kTwoPi / kRate) {
  vesk_audio_mixer_add_object(this);
}

vesk_audio_sine_wave::~vesk_audio_sine_wave() = default;

int vesk_audio_sine_wave::get_sample(int16_t &left, int16_t &right) {
  if (!count_down(remaining)) return 0;
  int64_t v = int64_t(std::floor(std::sin(phase) * 32767 + 0.5));
  left = right = int16_t((v * amplitude) >> 15);
  phase += phase_step;
  // Wrapping keeps the phase small however long the tone lasts.
  if (phase > kTwoPi) phase -= kTwoPi;
  return 1;
}

vesk_audio_noise_tick::vesk_audio_noise_tick() { vesk_audio_mixer_add_object(this); }

vesk_audio_noise_tick::~vesk_audio_noise_tick() = default;

int vesk_audio_noise_tick::get_sample(int16_t &left, int16_t &right) {
  int a = remaining;
  if (!count_down(remaining)) return 0;
  noise_state = int(uint32_t(noise_state) * 1103515245u + 12345u);
  // Fresh noise is weighted by the time left, from 351 * 2048 / 352 = 2042 down to 5, while the
  // state loses a sixteenth of itself per sample. That loss bounds the sum, so the division by
  // 4096 fits 16 bits.
  filter_state += ((a - 1) * 2048 / length) * ((noise_state & 0xFFF) - 2048) - (filter_state >> 4);
  left = right = int16_t(filter_state / 4096);
  return 1;
}
