// A streaming reader of one Ogg Vorbis file at a time: open, then read interleaved stereo (or
// mono) pieces until the end. Used by the decoder thread of a music playout, which owns it.
#pragma once

#include <atomic>
#include <cstdint>

#include <tremor/ivorbisfile.h>

class vesk_string_buffer;

class vesk_oggdec_stream {
 public:
  vesk_oggdec_stream() { init(); }
  ~vesk_oggdec_stream() { close(); }
  vesk_oggdec_stream(const vesk_oggdec_stream &) = delete;
  vesk_oggdec_stream &operator=(const vesk_oggdec_stream &) = delete;

  // Forgets everything without freeing (for a freshly made object).
  void init();
  // 1 open and positioned at the start; 0 with the reason appended to error ("unable to open
  // file", "file does not appear to contain an ogg bitstream", "unable to fetch vfile info from
  // file"). A previous file is closed either way.
  int open(const char *path, vesk_string_buffer &error);
  // Samples written; 0 means the end of the file (the file is closed, finished set).
  int read_stereo(int16_t *destination, int count);
  int read_mono(int16_t *destination, int count);
  // Closes the file and frees the decoder state.
  void close();

  OggVorbis_File *decoder;
  int64_t total_samples;  // all channels
  int64_t position;       // samples delivered
  int rate;
  int channels;
  // Read by other threads (a playout asks whether its file has ended), hence atomic.
  std::atomic<int> finished;
  std::atomic<int> open_flag;  // a file is open and readable

 private:
  void clear_decoder();
  int after_read(int got);
};
