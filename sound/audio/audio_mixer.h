// The mixer: audio objects are handed in from any thread through a pending list, mixed on the
// audio callback thread, and handed back once finished through a done list that the GUI thread
// empties once a second (app_hook_per_second). There is one mixer per process.
//
// Lock order: the mix lock before the pending lock, the mix lock before the done lock; the
// pending and done locks are never held together. Objects are released (which may delete them)
// only on the GUI thread, outside the pending and done locks and, while the mixer runs, outside
// the mix lock.
#pragma once

#include <cstdint>

class vesk_audio_object;

// How long a new object may wait for the output to take it in (a buffer, 100 ms of sound, takes
// in every waiting one) before the output counts as stalled or gone and the object is let go.
// A stream just opened may take over a second to ask for its second buffer.
constexpr int kMixerStallMs = 3000;

// Queues a new object for the next mixed buffer. While the mixer runs, finished objects are
// released first (and queued ones that waited over kMixerStallMs). Any thread.
void vesk_audio_mixer_add_object(vesk_audio_object *object);
// Running: releases the objects that finished, and the queued ones when the oldest of them has
// waited over kMixerStallMs (they would wait for as long as the output is away). Stopped:
// releases every object of every list. GUI thread.
void vesk_audio_mixer_release_finished();
// Releases every object of a list in list order, emptying it.
void vesk_audio_mixer_release_list(vesk_audio_object *&head);
// Releases what is left over, then marks the mixer running.
void vesk_audio_mixer_start();
// Marks the mixer stopped and releases every object, queued, playing or finished: all sound
// ends. Called by the disconnected screen.
void vesk_audio_mixer_stop();
int vesk_audio_mixer_is_running();

// The callback's body: moves new objects in, mixes frame_count stereo frames into output
// (interleaved left, right) and moves the finished objects to the done list.
void vesk_audio_mixer_mix_buffer(int16_t *output, unsigned long frame_count);
// One frame: the sum of every active object's sample, through the limiter. Callback thread,
// under the mix lock.
void vesk_audio_mixer_mix_frame(int16_t *left, int16_t *right);

// The fixed soft limiter: sums up to 16383 pass unchanged, louder sums are compressed in four
// steps of halving slope and anything above 262143 gives 32767 (the same for negative sums).
inline int16_t vesk_audio_mixer_soft_limit(int32_t sum) {
  int64_t m = sum < 0 ? -int64_t(sum) : int64_t(sum);
  int64_t r;
  if (m < 16384)
    r = m;
  else if (m < 32768)
    r = (m >> 2) + 12288;
  else if (m < 65536)
    r = (m >> 3) + 16384;
  else if (m < 131072)
    r = (m >> 4) + 20480;
  else if (m < 262144)
    r = (m >> 5) + 24576;
  else
    r = 32767;
  return int16_t(sum < 0 ? -r : r);
}

// Counts for tests and diagnostics: objects in each list (takes the locks).
struct vesk_audio_mixer_counts {
  int pending, active, finished, done;
};
vesk_audio_mixer_counts vesk_audio_mixer_count_objects();
