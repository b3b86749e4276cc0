// Playout of a decoded sound effect: yields the frames of a vesk_oggdec_buffer once (a mono
// buffer on both channels). Holds one reference to the buffer for its life, so the effect's
// cache can count the playouts that run.
#pragma once

#include "sound/audio/audio_object.h"

class vesk_oggdec_buffer;

class vesk_audio_playout_from_buffer : public vesk_audio_object {
 public:
  // Takes a reference and starts playing at once (handed to the mixer).
  explicit vesk_audio_playout_from_buffer(vesk_oggdec_buffer *buffer);
  ~vesk_audio_playout_from_buffer() override;
  int get_sample(int16_t &left, int16_t &right) override;

 private:
  vesk_oggdec_buffer *buffer;
  int64_t frame_index = 0;
};
