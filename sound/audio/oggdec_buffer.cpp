/*
 * Decodes a whole Ogg Vorbis file through Tremor into one block of 16-bit samples, and shapes and
 * shares that block. The decode checks the size limit, the codebooks, the headers and the claimed
 * length in that order before it allocates, then reads in small pieces and hands the block to a
 * new buffer with one reference. The caller's previous buffer is released only once decoding has
 * succeeded, so an earlier failure leaves it in place. Each exit closes the file, by fclose until
 * ov_open succeeds and by ov_clear afterwards.
 */
#include "sound/audio/oggdec_buffer.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <tremor/ivorbisfile.h>

#include "foundation/library_notify.h"
#include "foundation/regular_file.h"
#include "sound/audio/oggdec_header_check.h"

namespace {

// The smallest limit a caller may set: anything below it is a caller's mistake.
constexpr int64_t kMinimumMaxBytes = 1024;
constexpr int kReadBytes = 4096;

void notify(const char *text, int level) {
  app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_OGGDEC);
}

}  // namespace

vesk_oggdec_buffer::vesk_oggdec_buffer(int rate_, int channels_, int sample_count_, int16_t *samples_)
    : samples(samples_), sample_count(sample_count_), channels(channels_), rate(rate_) {}

vesk_oggdec_buffer::vesk_oggdec_buffer(int rate_, int channels_, int sample_count_)
    : channels(channels_), rate(rate_) {
  // The count is set only once the memory exists, so sample_count never promises samples that are
  // not there.
  if (sample_count_ > 0) {
    samples = static_cast<int16_t *>(calloc(size_t(sample_count_), sizeof(int16_t)));
    if (samples) sample_count = sample_count_;
  }
}

vesk_oggdec_buffer::~vesk_oggdec_buffer() { free(samples); }

void vesk_oggdec_buffer::add_ref() {
  std::lock_guard<std::mutex> hold(lock);
  ref_count++;
}

void vesk_oggdec_buffer::release() {
  int left;
  {
    std::lock_guard<std::mutex> hold(lock);
    left = --ref_count;
  }
  // The delete comes after the inner block has unlocked, because the mutex is a member and must
  // not be destroyed while held. The decision uses the local copy, as the object may already be
  // gone once another holder releases.
  if (left < 1) delete this;
}

void vesk_oggdec_buffer::release(vesk_oggdec_buffer *&holder) {
  if (holder) holder->release();
  holder = nullptr;
}

int vesk_oggdec_buffer::references() const {
  std::lock_guard<std::mutex> hold(lock);
  return ref_count;
}

// Scales frame i, counted from the start or from the end, by i / n, with all channels of a frame
// getting the same factor. At 44100 Hz, 10 ms gives n = 441: frame 0 is silent, frame 220 is at
// about 0.499 and frame 441 is the first left untouched. With fewer frames than n, the ramp stops
// before it reaches full level.
void vesk_oggdec_buffer::apply_fade(int milliseconds, int from_end) {
  int64_t n = int64_t(milliseconds) * rate / 1000;
  if (n < 1 || channels <= 0) return;
  int64_t frames = sample_count / channels;
  for (int64_t i = 0; i < n && i < frames; i++) {
    int64_t frame = from_end ? frames - 1 - i : i;
    double scale = double(i) / double(n);
    int16_t *s = samples + frame * channels;
    // Adding 0.5 before floor rounds to the nearest value, with halves going up: 2.5 becomes 3 and
    // -2.5 becomes -2.
    for (int c = 0; c < channels; c++) s[c] = int16_t(std::floor(scale * s[c] + 0.5));
  }
}

void vesk_oggdec_buffer::apply_fade_in(int milliseconds) { apply_fade(milliseconds, 0); }
void vesk_oggdec_buffer::apply_fade_out(int milliseconds) { apply_fade(milliseconds, 1); }

int vesk_oggdec_buffer::decode_from_file(vesk_oggdec_buffer *&holder, const char *path,
                                         int64_t max_bytes) {
  // Tested before opening, so a wrong limit is reported without touching the file.
  if (max_bytes < kMinimumMaxBytes) {
    notify("vesk_oggdec_buffer::decode_from_file() - max size smaller than 1024 bytes.", NOTIFY_SOFTFAIL);
    return OGGDEC_TOO_LARGE;
  }
  // Only a regular file is opened, without waiting: a named pipe at the name fails at once.
  FILE *file = path ? vesk_fopen_regular_file(path, vesk_link_rule::follow_any) : nullptr;
  if (!file) {
    char text[6200];
    snprintf(text, sizeof text, "Warning in vesk_oggdec_buffer::decode_from_file() - unable to open file '%s'.",
             path ? path : "(null)");
    notify(text, NOTIFY_PERR);
    return OGGDEC_CANNOT_OPEN;
  }
  return decode_from_open_file(holder, file, max_bytes);
}

int vesk_oggdec_buffer::decode_from_open_file(vesk_oggdec_buffer *&holder, FILE *file,
                                              int64_t max_bytes, vesk_oggdec_playable *playable) {
  // Repeated because callers may come here directly; the file has been taken over by now, so even
  // this refusal closes it.
  if (max_bytes < kMinimumMaxBytes) {
    fclose(file);
    notify("vesk_oggdec_buffer::decode_from_file() - max size smaller than 1024 bytes.", NOTIFY_SOFTFAIL);
    return OGGDEC_TOO_LARGE;
  }
  // Runs ahead of ov_open, so a file it refuses never reaches Tremor's own header parsing.
  if (!vesk_oggdec_codebooks_are_sound(file)) {
    fclose(file);
    notify("Warning in vesk_oggdec_buffer::decode_from_file() - damaged codebook, file refused.", NOTIFY_PERR);
    return OGGDEC_BAD_FORMAT;
  }
  OggVorbis_File state;
  if (ov_open(file, &state, nullptr, 0) < 0) {
    // A failed ov_open leaves the file with the caller, hence fclose here and not ov_clear.
    fclose(file);
    notify("Warning in vesk_oggdec_buffer::decode_from_file() - not an Ogg bitstream?", NOTIFY_PERR);
    return OGGDEC_BAD_FORMAT;
  }
  // From here ov_clear closes the file.
  ov_pcm_seek(&state, 0);
  vorbis_info *info = ov_info(&state, -1);
  if (!info) {
    notify("Warning in vesk_oggdec_buffer::decode_from_file() - unable to fetch vfile info.", NOTIFY_PERR);
    ov_clear(&state);
    return OGGDEC_BAD_FORMAT;
  }
  const int channels = info->channels;
  const int rate = int(info->rate);
  // The found values are written before the test, so the caller can report them after a refusal.
  if (playable) {
    playable->found_rate = rate;
    playable->found_channels = channels;
    if (rate != playable->rate || channels < 1 || channels > playable->max_channels) {
      ov_clear(&state);
      return OGGDEC_UNPLAYABLE;
    }
  }
  // 64-bit all the way: a crafted header can claim any length, and a negative one is the
  // decoder's error code.
  int64_t frames = ov_pcm_total(&state, -1);
  if (frames < 0 || channels < 1) {
    char text[200];
    snprintf(text, sizeof text,
             "Warning in vesk_oggdec_buffer::decode_from_file() - bad stream length %" PRId64
             " or channel count %d.", frames, channels);
    notify(text, NOTIFY_PERR);
    ov_clear(&state);
    return OGGDEC_BAD_FORMAT;
  }
  // Dividing the limit first keeps the multiplication from overflowing; a length too big for it
  // stays at INT64_MAX and is refused below, whatever max_bytes is. One second of 44100 Hz stereo
  // gives 2 * 44100 * 2 = 176400 bytes. The channel count was checked above, so the division is
  // never by zero.
  int64_t expected = INT64_MAX;
  if (frames <= INT64_MAX / 2 / channels) expected = 2 * frames * channels;
  // The sample count is a 32-bit field whatever the caller's limit.
  if (expected > max_bytes || expected / 2 > INT32_MAX) {
    char text[200];
    snprintf(text, sizeof text,
             "Warning in vesk_oggdec_buffer::decode_from_file() - file is too large for constraint, "
             "estimated size %" PRId64 ".", expected);
    notify(text, NOTIFY_PERR);
    ov_clear(&state);
    return OGGDEC_TOO_LARGE;
  }
  // An empty stream still asks for 2 bytes, since malloc(0) may return null and would pass for a
  // lack of memory. Such a file yields a buffer with no samples.
  int16_t *block = static_cast<int16_t *>(malloc(size_t(expected > 0 ? expected : 2)));
  if (!block) {
    notify("Warning in vesk_oggdec_buffer::decode_from_file() - out of memory.", NOTIFY_PERR);
    ov_clear(&state);
    return OGGDEC_NO_MEMORY;
  }
  unsigned char scratch[kReadBytes];
  int64_t total = 0;
  int64_t stored = 0;  // samples
  while (total < expected) {
    int current = 0;
    long got = ov_read(&state, reinterpret_cast<char *>(scratch), kReadBytes, &current);
    // Zero is the end of the stream; coming before the expected size, it is no error and the
    // samples read so far are kept.
    if (got == 0) break;
    // Any negative result ends the decode, even one that only reports a gap in the data.
    if (got < 0) {
      notify("Warning in vesk_oggdec_buffer::decode_from_file() - error in ogg bitstream.", NOTIFY_PERR);
      ov_clear(&state);
      free(block);
      return OGGDEC_BAD_FORMAT;
    }
    int64_t keep = got;
    if (total + got > expected) {
      char text[200];
      snprintf(text, sizeof text,
               "Warning in vesk_oggdec_buffer::decode_from_file() - read data past end of buffer?  "
               "Got %" PRId64 ", expected %" PRId64 ".", total + got, expected);
      notify(text, NOTIFY_PWARN);
      // Cuts the last piece to the room left in the block, so the stores below stay inside it and
      // the loop then ends.
      keep = expected - total;
      if (keep < 2) break;
    }
    // Joins two bytes into a sample, low byte first: 0x34, 0x12 becomes 0x1234.
    for (int64_t i = 0; i + 1 < keep; i += 2)
      block[stored++] = int16_t(scratch[i] | (scratch[i + 1] << 8));
    total += keep;
  }
  // A mismatch is only logged: the buffer gets the count actually stored, so the unwritten rest of
  // the block is never taken for sound.
  if (total != expected) {
    char text[200];
    snprintf(text, sizeof text,
             "Warning in vesk_oggdec_buffer::decode_from_file() - done reading, total size %" PRId64
             ", expected %" PRId64 ".", total, expected);
    notify(text, NOTIFY_PWARN);
  }
  // The old buffer goes before the new one is made, so if that last allocation fails the holder is
  // left null.
  release(holder);
  holder = new (std::nothrow) vesk_oggdec_buffer(rate, channels, int(stored), block);
  ov_clear(&state);
  if (!holder) {
    // The buffer would have adopted the block; without one, it must be freed here.
    free(block);
    return OGGDEC_NO_MEMORY;
  }
  return OGGDEC_OK;
}
