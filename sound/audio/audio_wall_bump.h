// The wall bump: a short synthesised thud played when a move fails against a wall (the
// automap calls vesk_audio_play_wall_bump). A triangle wave of 660 samples (about 15 ms) that
// rises from 0 by 74 per sample and turns at 8192 and -8192.
#pragma once

#include "sound/audio/audio_object.h"

class vesk_audio_wall_bump : public vesk_audio_object {
 public:
  // Starts playing at once (handed to the mixer, which owns it from then on).
  vesk_audio_wall_bump();
  ~vesk_audio_wall_bump() override;
  int get_sample(int16_t &left, int16_t &right) override;

 private:
  int remaining = 661;
  int initial_length = 661;
  int turn_level = 8192;
  int step = 74;
  int16_t level = 0;
};

// Plays one wall bump. GUI thread. Silent (and cheap) while no audio output runs: the object
// waits in the mixer and is released at the next per-second release.
void vesk_audio_play_wall_bump();
