/*
 * Plays a shared decoded buffer by copying one frame per get_sample call and advancing frame_index
 * until the frames run out.
 */
#include "sound/audio/audio_buffer_playout.h"

#include "sound/audio/audio_mixer.h"
#include "sound/audio/oggdec_buffer.h"

vesk_audio_playout_from_buffer::vesk_audio_playout_from_buffer(vesk_oggdec_buffer *buffer_)
    : buffer(buffer_) {
  // Comes before the hand-over, after which the callback thread may read samples.
  if (buffer) buffer->add_ref();
  vesk_audio_mixer_add_object(this);
}

vesk_audio_playout_from_buffer::~vesk_audio_playout_from_buffer() {
  vesk_oggdec_buffer::release(buffer);
}

int vesk_audio_playout_from_buffer::get_sample(int16_t &left, int16_t &right) {
  if (!buffer) return 0;
  const int c = buffer->channels;
  // Testing c first guards the division, which drops an incomplete last frame.
  if (c <= 0 || frame_index >= buffer->sample_count / c) return 0;
  if (c == 1) {
    left = right = buffer->samples[frame_index];
  } else {
    // Files of more than two channels play their first two.
    left = buffer->samples[c * frame_index];
    right = buffer->samples[c * frame_index + 1];
  }
  frame_index++;
  return 1;
}
