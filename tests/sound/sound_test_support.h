// Fixtures of the sound tests: scratch directories, Ogg files made at test time with sox and
// oggenc, reference decodes by oggdec, and a private PulseAudio server with a null sink whose
// monitor parec records (the real output path: PortAudio, ALSA's pulse plugin, PulseAudio).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_deadline.h"

class sound_scratch_dir {
 public:
  sound_scratch_dir();
  ~sound_scratch_dir();
  sound_scratch_dir(const sound_scratch_dir &) = delete;
  sound_scratch_dir &operator=(const sound_scratch_dir &) = delete;
  const std::string &path() const { return dir; }
  std::string file(const std::string &name) const { return dir + "/" + name; }

 private:
  std::string dir;
};

// Makes path the working directory while it lives, as the client's configuration directory is
// its working directory; the one before comes back with its end.
class working_directory {
 public:
  explicit working_directory(const std::string &path);
  ~working_directory();
  working_directory(const working_directory &) = delete;
  working_directory &operator=(const working_directory &) = delete;
  int ok() const { return changed; }

 private:
  std::string saved;
  int changed = 0;
};

// Runs argv to its end with stdout and stderr into /dev/null (or into out_path); exit code,
// -1 when it could not run.
int run_program(const std::vector<std::string> &argv, const std::string &out_path = "");

// A sox synth effect list (e.g. {"sine", "440"}) of the given length written as Ogg Vorbis at
// rate and channels, the same samples in every run (a noise too); 1/0.
int make_ogg(const std::string &path, int rate, int channels, double seconds,
             const std::vector<std::string> &synth, int quality = 4);
// The samples oggdec decodes from path (16-bit signed little-endian raw).
std::vector<int16_t> oggdec_samples(const std::string &path);
std::vector<int16_t> read_samples(const std::string &path);
// Our own stereo decode of a file, as a music playout's ring receives it (empty when the file
// does not open).
std::vector<int16_t> stereo_decode(const std::string &path);
void write_bytes(const std::string &path, const std::string &bytes);
std::string read_bytes(const std::string &path);

// The integer decoder and oggdec's floating-point one round differently: the same length, and no
// sample further apart than this.
constexpr int kDecoderRoundingTolerance = 1;
// Largest |a[i] - b[i]|, or -1 when the lengths differ.
int max_sample_difference(const std::vector<int16_t> &a, const std::vector<int16_t> &b);

// Index of the first occurrence of needle in hay, or -1.
int64_t find_samples(const std::vector<int16_t> &hay, const std::vector<int16_t> &needle);

// A PulseAudio server of our own: private runtime directory, no autospawn, one null sink at
// 44100 Hz s16le stereo as the default sink. The process environment points libpulse (and so
// ALSA's default device) at it while the object lives. Everything it starts ends with it.
class private_pulseaudio {
 public:
  private_pulseaudio();
  ~private_pulseaudio();
  private_pulseaudio(const private_pulseaudio &) = delete;
  private_pulseaudio &operator=(const private_pulseaudio &) = delete;
  int ready() const { return is_ready; }

  // Starts recording the sink's monitor into a raw file afresh (ending a recording that runs);
  // stop_recording ends parec and gives the samples (interleaved stereo).
  int start_recording();
  std::vector<int16_t> stop_recording();
  // Polls the recording until needle appears in it (1) or timeout_ms passed (0).
  // each_poll runs before every look (the per-second work of the main loop, say).
  int wait_for_samples(const std::vector<int16_t> &needle, int timeout_ms,
                       const std::function<void()> &each_poll = nullptr);

  // A sound server in trouble. freeze stops the server (SIGSTOP; 1 once it is stopped) and thaw
  // lets it go on; the end of the object lets it go on in any case. kill_server kills it with
  // no word to its clients (and ends the recording); start_server starts a new one on the same
  // socket (1 once it answers).
  int freeze();
  void thaw();
  void kill_server();
  int start_server();
  // The server process itself (its timeout wrapper's child), 0 when there is none.
  pid_t server_process() const;

 private:
  sound_scratch_dir scratch;
  pid_t server = -1;
  pid_t recorder = -1;
  pid_t frozen = 0;
  int is_ready = 0;
  std::vector<std::pair<std::string, std::string>> saved_env;
};

// Points ALSA at a configuration without any usable card, so PortAudio sees no output device.
class no_audio_devices {
 public:
  no_audio_devices();
  ~no_audio_devices();

 private:
  sound_scratch_dir scratch;
  std::string saved;
  int had = 0;
};
