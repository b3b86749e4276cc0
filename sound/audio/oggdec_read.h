// Reading decoded samples from an open integer Ogg Vorbis decoder, converting between mono and
// stereo on the way. Counts are in 16-bit samples (frames times channels of the output). The
// decoder belongs to the calling thread. Reasons are logged (module 107).
#pragma once

#include <cstdint>

#include <tremor/ivorbisfile.h>

// Samples read straight into destination in the file's own layout, until count or the end of
// the file; a bitstream error stops with what was read before it.
int vesk_oggdec_direct_write(OggVorbis_File *state, int16_t *destination, int count);
// Interleaved stereo: a mono file's samples are each written twice. 0 at the end of the file,
// for a count below 2, and for files of other than 1 or 2 channels.
int vesk_oggdec_to_stereo_buffer(OggVorbis_File *state, int16_t *destination, int count);
// Mono: a stereo frame becomes (left + right) / 2, truncating toward zero.
int vesk_oggdec_to_mono_buffer(OggVorbis_File *state, int16_t *destination, int count);
// Opens path into an unused state and seeks to its start: 1 ready; 0 with the reason logged
// (the state is then unused again).
int vesk_oggdec_file_open(OggVorbis_File *state, const char *path);
