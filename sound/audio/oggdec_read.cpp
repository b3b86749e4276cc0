/*
 * Pulls 16-bit samples out of an Ogg Vorbis decoder and hands them on in the channel layout the
 * caller wants. The two converting functions ask the decoder for its channel count, pass a file
 * that already matches to vesk_oggdec_direct_write, and otherwise go through a scratch buffer on
 * the stack. The reading functions loop because the decoder may deliver less than was asked, and
 * return what was written so far when it ends or fails. vesk_oggdec_file_open prepares the state
 * they read from.
 */
#include "sound/audio/oggdec_read.h"

#include <cstdio>
#include <string>

#include "foundation/library_notify.h"
#include "foundation/regular_file.h"
#include "sound/audio/oggdec_header_check.h"

namespace {

void notify(const char *text, int level) {
  app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_OGGDEC);
}

constexpr const char *kNoInfo = "vesk_oggdec_to_mono_buffer() - unable to fetch vfile info from decoder";
constexpr const char *kConvertError = "Warning in vesk_oggdec_mono_to_stereo() - error in ogg bitstream.";
// Scratch for the converting reads: 2048 bytes.
constexpr int kScratchSamples = 1024;

// Bytes delivered, 0 at the end and negative on an error, as ov_read reports it; the number of the
// logical stream it also gives is dropped.
long read_bytes(OggVorbis_File *state, void *buffer, int bytes) {
  int current = 0;
  return ov_read(state, static_cast<char *>(buffer), bytes, &current);
}

void bad_channels(const char *function, int channels) {
  char text[160];
  snprintf(text, sizeof text, "Error in %s(), bad channel count %d.", function, channels);
  notify(text, NOTIFY_PERR);
}

}  // namespace

int vesk_oggdec_direct_write(OggVorbis_File *state, int16_t *destination, int count) {
  int done = 0;
  while (done < count) {
    long got = read_bytes(state, destination + done, (count - done) * 2);
    if (got == 0) break;
    // An error before any sample makes the result 0, which vesk_oggdec_stream takes for the end of
    // the file.
    if (got < 0) {
      notify("Warning in vesk_oggdec_direct_write() - error in ogg bitstream.", NOTIFY_PERR);
      break;
    }
    done += int(got / 2);
  }
  return done;
}

int vesk_oggdec_to_stereo_buffer(OggVorbis_File *state, int16_t *destination, int count) {
  if (count < 2) {
    notify("Error in vesk_oggdec_to_mono_buffer(), need buffer size of at least 2 for stereo data.",
           NOTIFY_SANITY);
    return 0;
  }
  vorbis_info *info = ov_info(state, -1);
  if (!info) {
    notify(kNoInfo, NOTIFY_PERR);
    return 0;
  }
  if (info->channels == 2) return vesk_oggdec_direct_write(state, destination, count);
  if (info->channels != 1) {
    bad_channels("vesk_oggdec_to_stereo_buffer", info->channels);
    return 0;
  }
  int16_t scratch[kScratchSamples];
  int done = 0;
  // An odd count leaves its last slot unwritten: with 7 left, 6 bytes are asked for, 3 mono
  // samples that fill 6 slots.
  while (count - done >= 2) {
    int bytes = (count - done) & ~1;  // half the output count in samples, as bytes
    if (bytes > kScratchSamples * 2) bytes = kScratchSamples * 2;
    long got = read_bytes(state, scratch, bytes);
    if (got == 0) break;
    if (got < 0) {
      notify(kConvertError, NOTIFY_PERR);
      break;
    }
    for (long i = 0; i < got / 2; i++) {
      destination[done++] = scratch[i];
      destination[done++] = scratch[i];
    }
  }
  return done;
}

int vesk_oggdec_to_mono_buffer(OggVorbis_File *state, int16_t *destination, int count) {
  vorbis_info *info = ov_info(state, -1);
  if (!info) {
    notify(kNoInfo, NOTIFY_PERR);
    return 0;
  }
  if (info->channels == 1) return vesk_oggdec_direct_write(state, destination, count);
  if (info->channels != 2) {
    bad_channels("vesk_oggdec_to_mono_buffer", info->channels);
    return 0;
  }
  int16_t scratch[kScratchSamples];
  int done = 0;
  while (done < count) {
    int frames = count - done;
    // A stereo frame takes two scratch samples, 4 bytes, so one pass is at most 512 frames.
    if (frames > kScratchSamples / 2) frames = kScratchSamples / 2;
    long got = read_bytes(state, scratch, frames * 4);
    if (got == 0) break;
    if (got < 0) {
      notify(kConvertError, NOTIFY_PERR);
      break;
    }
    // The sum is made in int, so two samples of 32767 do not overflow.
    for (long i = 0; i + 1 < got / 2; i += 2) destination[done++] = int16_t((scratch[i] + scratch[i + 1]) / 2);
  }
  return done;
}

int vesk_oggdec_file_open(OggVorbis_File *state, const char *path) {
  std::string shown = path ? path : "(null)";
  // Only a regular file is opened, without waiting: a named pipe at the name fails at once.
  FILE *file = path ? vesk_fopen_regular_file(path, vesk_link_rule::follow_any) : nullptr;
  if (!file) {
    notify(("Warning in vesk_oggdec_file_open() - unable to open file '" + shown + "'.").c_str(),
           NOTIFY_FERR);
    return 0;
  }
  // The check runs first and leaves the file at its start for ov_open. Until ov_open succeeds the
  // file is closed here; afterwards it belongs to state, and ov_clear closes it.
  if (!vesk_oggdec_codebooks_are_sound(file) || ov_open(file, state, nullptr, 0) < 0) {
    fclose(file);
    notify(("Warning in vesk_oggdec_file_open() - file '" + shown +
            "' didn't contain a valid ogg bitstream.").c_str(), NOTIFY_FERR);
    return 0;
  }
  ov_pcm_seek(state, 0);
  if (!ov_info(state, -1)) {
    ov_clear(state);
    notify(("Warning in vesk_oggdec_file_open() - file '" + shown + "' - unable to fetch vfile info.")
               .c_str(), NOTIFY_FERR);
    return 0;
  }
  return 1;
}
