/*
 * Produces a triangle wave by stepping a level held in the object, one step for each get_sample
 * call, until its countdown ends.
 */
#include "sound/audio/audio_wall_bump.h"

#include "sound/audio/audio_mixer.h"

vesk_audio_wall_bump::vesk_audio_wall_bump() {
  (void)initial_length;
  vesk_audio_mixer_add_object(this);
}

vesk_audio_wall_bump::~vesk_audio_wall_bump() = default;

int vesk_audio_wall_bump::get_sample(int16_t &left, int16_t &right) {
  int r = remaining--;
  if (r <= 1) return 0;
  level = int16_t(level + step);
  // Step 111 reaches 8214 and turns; the next level, 8140, is back inside the limit.
  if (level >= turn_level) step = -step;
  if (level <= -turn_level) step = -step;
  left = right = level;
  return 1;
}

void vesk_audio_play_wall_bump() { new vesk_audio_wall_bump(); }
