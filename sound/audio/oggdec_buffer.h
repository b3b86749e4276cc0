// A reference-counted block of signed 16-bit PCM samples into which a whole short Ogg Vorbis
// file is decoded (the sound effects). The cache holds one reference and every running playout
// one more; the last release frees it.
//
// Threads: add_ref and release may run on any thread. The samples are written (decode, fades)
// only while a single holder owns the buffer, before it is shared.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>

// Results of decode_from_file.
enum vesk_oggdec_result {
  OGGDEC_OK = 0,
  OGGDEC_CANNOT_OPEN = 1,
  OGGDEC_BAD_FORMAT = 2,  // not Ogg Vorbis, a decoding error, or a length the decoder cannot give
  OGGDEC_TOO_LARGE = 3,   // over max_bytes, or max_bytes below 1024
  OGGDEC_NO_MEMORY = 4,   // the sample block could not be allocated
  OGGDEC_UNPLAYABLE = 5,  // a rate or channel count the caller cannot play (vesk_oggdec_playable)
};

// What a caller can play. Given to the decode, a file of another rate, or of no channels or
// more than max_channels, is refused from its headers, before a sample is decoded
// (OGGDEC_UNPLAYABLE, nothing logged); found_rate and found_channels are what the file has.
struct vesk_oggdec_playable {
  int rate = 0;
  int max_channels = 0;
  int found_rate = 0;
  int found_channels = 0;
};

class vesk_oggdec_buffer {
 public:
  // Adopts samples (allocated with malloc; freed with the buffer). One reference.
  vesk_oggdec_buffer(int rate, int channels, int sample_count, int16_t *samples);
  // Allocates sample_count zeroed samples (none for a count below 1, or when memory is short:
  // sample_count is then 0). One reference.
  vesk_oggdec_buffer(int rate, int channels, int sample_count);
  vesk_oggdec_buffer(const vesk_oggdec_buffer &) = delete;
  vesk_oggdec_buffer &operator=(const vesk_oggdec_buffer &) = delete;

  void add_ref();
  // Drops one reference; the one that leaves less than 1 deletes the buffer.
  void release();
  // Releases the held buffer, if any, and empties the holder.
  static void release(vesk_oggdec_buffer *&holder);
  // The current count (a snapshot: other threads may change it right after).
  int references() const;

  // Shape the first or last milliseconds of the samples in place: a linear ramp from silence
  // (fade-in: frame 0 silent; fade-out: the last frame silent). Nothing when the length rounds
  // to no frame.
  void apply_fade_in(int milliseconds);
  void apply_fade_out(int milliseconds);

  // Decodes a whole file into a new buffer placed in holder (whose previous buffer is
  // released). max_bytes bounds the decoded size. A vesk_oggdec_result; reasons are logged
  // (module 107).
  static int decode_from_file(vesk_oggdec_buffer *&holder, const char *path, int64_t max_bytes);
  // The same on a file already open for binary reading, which is taken over and closed; with
  // playable, only what the caller can play is decoded.
  static int decode_from_open_file(vesk_oggdec_buffer *&holder, FILE *file, int64_t max_bytes,
                                   vesk_oggdec_playable *playable = nullptr);

  int16_t *samples = nullptr;  // interleaved by channel
  int sample_count = 0;        // frames times channels
  int channels = 0;
  int rate = 0;

 private:
  ~vesk_oggdec_buffer();
  void apply_fade(int milliseconds, int from_end);

  mutable std::mutex lock;
  int ref_count = 1;
};
