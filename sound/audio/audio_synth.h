// Synthesised test tones: white noise, a sine wave and a short decaying noise tick. Each starts
// playing when constructed (handed to the mixer). An object made for N samples yields N - 1.
#pragma once

#include "sound/audio/audio_object.h"

class vesk_audio_white_noise : public vesk_audio_object {
 public:
  // amplitude: 32768 is full scale.
  vesk_audio_white_noise(int duration_ms, int amplitude);
  ~vesk_audio_white_noise() override;
  int get_sample(int16_t &left, int16_t &right) override;

 private:
  int remaining;
  int amplitude;
};

class vesk_audio_sine_wave : public vesk_audio_object {
 public:
  vesk_audio_sine_wave(int duration_ms, int amplitude, double frequency_hz);
  ~vesk_audio_sine_wave() override;
  int get_sample(int16_t &left, int16_t &right) override;

 private:
  int remaining;
  int amplitude;
  double phase_step;
  double phase = 0;
};

class vesk_audio_noise_tick : public vesk_audio_object {
 public:
  vesk_audio_noise_tick();
  ~vesk_audio_noise_tick() override;
  int get_sample(int16_t &left, int16_t &right) override;

 private:
  int remaining = 352;
  int length = 352;
  int filter_state = 0;
  int noise_state = 689052;
};
