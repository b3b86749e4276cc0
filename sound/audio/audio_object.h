// What the mixer plays: an object that yields one stereo sample per call at 44100 samples per
// second and says when it has finished.
//
// Every concrete constructor ends by handing the new object to the mixer
// (vesk_audio_mixer_add_object), so constructing one is playing it; from then on the mixer owns
// it. get_sample runs only on the audio callback thread; constructors and release run on the
// GUI thread (release once the mixer hands the finished object back). Objects are never deleted
// by the callback thread.
#pragma once

#include <cstdint>

class vesk_audio_object {
 public:
  vesk_audio_object() = default;
  vesk_audio_object(const vesk_audio_object &) = delete;
  vesk_audio_object &operator=(const vesk_audio_object &) = delete;

  // The mixer lets go of the object. The base deletes it.
  virtual void release();
  virtual ~vesk_audio_object();
  // Writes the next sample and returns non-zero, or returns 0 once finished (the outputs of
  // that call are not used).
  virtual int get_sample(int16_t &left, int16_t &right) = 0;

  // Link of the mixer's lists; only the mixer touches it, under its locks.
  vesk_audio_object *next = nullptr;
};
