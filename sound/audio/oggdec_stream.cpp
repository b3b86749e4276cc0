#include "sound/audio/oggdec_stream.h"

#include <cstdio>
#include <new>

#include "foundation/regular_file.h"
#include "foundation/string_buffer.h"
#include "sound/audio/oggdec_header_check.h"
#include "sound/audio/oggdec_read.h"

void vesk_oggdec_stream::init() {
  decoder = nullptr;
  total_samples = 0;
  position = 0;
  rate = 0;
  channels = 2;
  finished = 0;
  open_flag = 0;
}

// ov_clear closes the file that ov_open took; the state stays allocated for the next open.
void vesk_oggdec_stream::clear_decoder() {
  if (decoder && open_flag) ov_clear(decoder);
  open_flag = 0;
}

int vesk_oggdec_stream::open(const char *path, vesk_string_buffer &error) {
  finished = 0;
  clear_decoder();
  // Only a regular file is opened, without waiting: a named pipe put at a looping file's name
  // fails the reopen at once instead of holding the decoder thread (and its lock) for good.
  FILE *file = path ? vesk_fopen_regular_file(path, vesk_link_rule::follow_any) : nullptr;
  if (!file) {
    error.append("unable to open file");
    return 0;
  }
  if (!vesk_oggdec_codebooks_are_sound(file)) {
    fclose(file);
    error.append("file has a damaged codebook");
    return 0;
  }
  if (!decoder) {
    decoder = new (std::nothrow) OggVorbis_File;
    if (!decoder) {
      fclose(file);
      error.append("out of memory");
      return 0;
    }
  }
  if (ov_open(file, decoder, nullptr, 0) < 0) {
    fclose(file);
    error.append("file does not appear to contain an ogg bitstream");
    return 0;
  }
  ov_pcm_seek(decoder, 0);
  vorbis_info *info = ov_info(decoder, -1);
  if (!info) {
    ov_clear(decoder);
    error.append("unable to fetch vfile info from file");
    return 0;
  }
  // An unseekable or damaged file reports a negative length; it still plays to its end.
  int64_t frames = ov_pcm_total(decoder, -1);
  total_samples = frames > 0 ? frames * info->channels : 0;
  position = 0;
  rate = int(info->rate);
  channels = info->channels;
  finished = 0;
  open_flag = 1;
  return 1;
}

int vesk_oggdec_stream::after_read(int got) {
  if (got == 0) {
    clear_decoder();
    finished = 1;
  }
  position += got;
  return got;
}

int vesk_oggdec_stream::read_stereo(int16_t *destination, int count) {
  if (!open_flag) return 0;
  return after_read(vesk_oggdec_to_stereo_buffer(decoder, destination, count));
}

int vesk_oggdec_stream::read_mono(int16_t *destination, int count) {
  if (!open_flag) return 0;
  return after_read(vesk_oggdec_to_mono_buffer(decoder, destination, count));
}

void vesk_oggdec_stream::close() {
  clear_decoder();
  delete decoder;
  decoder = nullptr;
}
