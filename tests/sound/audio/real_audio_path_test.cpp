// Sound through the real output path: PortAudio, ALSA's pulse plugin and a private PulseAudio
// server whose null sink is recorded with parec. What was played must be in the recording,
// sample for sample.
#include <gtest/gtest.h>
#include <portaudio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "client_interface/vesk_soundpack_rpc.pb.h"
#include "foundation/string_buffer.h"
#include "sound/audio/audio_mixer.h"
#include "sound/audio/audio_output.h"
#include "sound/audio/oggdec_buffer.h"
#include "sound/audio/sound_effect.h"
#include "sound/audio/soundpack.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/notify_capture.h"
#include "tests/support/process_settings_holder.h"

namespace {

// The middle of a sound as the sink receives it (stereo; a mono sound on both channels): long
// enough to be unmistakable, clear of the edge fades.
std::vector<int16_t> stereo_probe(const int16_t *samples, int channels, int frames, int from, int count) {
  std::vector<int16_t> probe;
  for (int f = from; f < from + count && f < frames; f++) {
    probe.push_back(samples[f * channels]);
    probe.push_back(samples[f * channels + (channels > 1 ? 1 : 0)]);
  }
  return probe;
}

std::vector<int16_t> music_probe(const std::string &path, int from_frame, int frames) {
  std::vector<int16_t> all = stereo_decode(path);
  if (all.size() < size_t(2 * (from_frame + frames))) return {};
  return std::vector<int16_t>(all.begin() + 2 * from_frame, all.begin() + 2 * (from_frame + frames));
}

vesk_soundpack_rpc::music_playout_data music(const char *channel, int op, const char *file = "", int loop = 0) {
  vesk_soundpack_rpc::music_playout_data m;
  m.set_channel_name(channel);
  m.set_op(vesk_soundpack_rpc::music_playout_op(op));
  m.set_filename(file);
  m.set_loop(loop);
  return m;
}

class RealAudioPath : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pulse.ready()) << "private PulseAudio did not start";
    mkdir(dir.file("soundpack").c_str(), 0700);
    ASSERT_TRUE(make_ogg(dir.file("soundpack/beep.ogg"), 44100, 1, 0.3, {"sine", "880", "vol", "0.4"}));
    ASSERT_TRUE(make_ogg(dir.file("soundpack/theme.ogg"), 44100, 2, 3.0,
                         {"sine", "300-600", "sine", "450-200", "vol", "0.4"}));
    pack.set_paths(dir.path().c_str(), nullptr);
  }
  void TearDown() override {
    if (is_audio_enabled()) stop_portaudio();
  }

  // Opening the stream (ALSA's pulse plugin behind the audio library) blocks SIGPIPE in the
  // calling thread, and nothing unblocks it again.
  process_settings_holder settings;
  sound_scratch_dir dir;
  private_pulseaudio pulse;
  vesk_soundpack pack;
};

TEST_F(RealAudioPath, BeepIsInTheRecording) {
  ASSERT_TRUE(pulse.start_recording());
  notify_capture_clear();
  ASSERT_EQ(1, start_portaudio());
  EXPECT_TRUE(notify_capture_contains("vesk_portaudio_driver_start() - got audio device index"));
  EXPECT_FALSE(notify_capture_contains("interrupt handler did not start"));
  // A second start is refused and leaves the first stream running.
  EXPECT_EQ(0, start_portaudio());
  EXPECT_TRUE(notify_capture_contains("Error in start_portaudio(), audio already enabled."));
  EXPECT_EQ(1, is_audio_enabled());

  ASSERT_EQ(1, pack.try_play_sound("beep"));
  vesk_sound_effect *beep = pack.get_sound_data("beep");
  ASSERT_NE(nullptr, beep);
  const vesk_oggdec_buffer *b = beep->buffer;
  std::vector<int16_t> probe = stereo_probe(b->samples, b->channels, b->sample_count / b->channels, 2000, 4000);
  ASSERT_EQ(8000u, probe.size());
  EXPECT_TRUE(pulse.wait_for_samples(probe, kTestWaitLimitMs));
  stop_portaudio();
  EXPECT_EQ(0, is_audio_enabled());
}

// The disconnected screen stops the mixer while the output keeps running; music sent by the
// next connection plays again.
TEST_F(RealAudioPath, MusicPlaysAgainAfterDisconnectAndReconnect) {
  ASSERT_EQ(1, start_portaudio());
  ASSERT_TRUE(pulse.start_recording());
  vesk_fixed_string error;
  ASSERT_EQ(1, pack.control_music_playout(music("bgm", 1), error)) << error.data();
  ASSERT_EQ(1, pack.control_music_playout(music("bgm", 10, "theme"), error)) << error.data();
  const std::string theme = dir.file("soundpack/theme.ogg");
  EXPECT_TRUE(pulse.wait_for_samples(music_probe(theme, 4410, 2000), kTestWaitLimitMs));

  vesk_audio_mixer_stop();  // the connection closed
  EXPECT_EQ(0, vesk_audio_mixer_is_running());
  ASSERT_TRUE(pulse.start_recording());

  // The next connection: the server sets its channel up again and starts the music.
  EXPECT_EQ(0, pack.control_music_playout(music("bgm", 1), error));
  error.clear();
  ASSERT_EQ(1, pack.control_music_playout(music("bgm", 10, "theme"), error)) << error.data();
  EXPECT_EQ(1, vesk_audio_mixer_is_running());
  ASSERT_EQ(1, pack.try_play_sound("beep"));
  // The main loop's per-second release runs meanwhile: a mixer left stopped would let go of
  // the new playout there.
  EXPECT_TRUE(pulse.wait_for_samples(music_probe(theme, 44100, 2000), kTestWaitLimitMs, vesk_audio_mixer_release_finished));
  vesk_fixed_string stop_error;
  pack.control_music_playout(music("bgm", 26), stop_error);
}

// A hard start of a name that is no file ends the music as a file that fails to open does: the
// looping music, which never pauses by itself, falls silent.
TEST_F(RealAudioPath, HardStartOfANameThatIsNoFileSilencesTheMusic) {
  working_directory here(dir.path());
  ASSERT_TRUE(here.ok());
  ASSERT_EQ(1, start_portaudio());
  ASSERT_TRUE(pulse.start_recording());
  vesk_fixed_string error;
  ASSERT_EQ(1, pack.control_music_playout(music("bgm", 1, "", 1), error)) << error.data();
  ASSERT_EQ(1, pack.control_music_playout(music("bgm", 11, "soundpack/theme.ogg"), error)) << error.data();
  EXPECT_TRUE(pulse.wait_for_samples(music_probe(dir.file("soundpack/theme.ogg"), 4410, 2000), kTestWaitLimitMs));

  EXPECT_EQ(0, pack.control_music_playout(music("bgm", 11, "soundpack"), error));
  EXPECT_STREQ("not a regular file", error.data());
  ASSERT_TRUE(pulse.start_recording());
  EXPECT_TRUE(pulse.wait_for_samples(std::vector<int16_t>(2 * 4410, 0), kTestWaitLimitMs))
      << "no tenth of a second of silence after the failed start";
}

// PortAudio's initialisation done ahead on a thread of its own: the output opened afterwards
// plays, and PortAudio holds one initialisation, as after a start without it.
TEST_F(RealAudioPath, StartAfterWarmUpPlaysAndKeepsOneInitialisation) {
  while (Pa_Terminate() == paNoError) {
  }
  portaudio_begin_warm_up();
  ASSERT_TRUE(pulse.start_recording());
  ASSERT_EQ(1, start_portaudio());
  ASSERT_EQ(1, pack.try_play_sound("beep"));
  const vesk_oggdec_buffer *b = pack.get_sound_data("beep")->buffer;
  EXPECT_TRUE(pulse.wait_for_samples(
      stereo_probe(b->samples, b->channels, b->sample_count / b->channels, 2000, 4000), kTestWaitLimitMs));
  stop_portaudio();
  EXPECT_EQ(paNoError, Pa_Terminate());
  EXPECT_EQ(paNotInitialized, Pa_Terminate());
}

class NoAudioDevice : public ::testing::Test {
 protected:
  // Opening the audio library's ALSA side blocks SIGPIPE in the calling thread, even when no
  // device is found, and nothing unblocks it again.
  process_settings_holder settings;
};

TEST_F(NoAudioDevice, FailedStartAfterWarmUpLeavesPortAudioTerminated) {
  while (Pa_Terminate() == paNoError) {
  }
  no_audio_devices none;
  notify_capture_clear();
  portaudio_begin_warm_up();
  EXPECT_EQ(0, start_portaudio());
  EXPECT_TRUE(notify_capture_contains("Warning in vesk_portaudio_driver_start() - no device available."));
  EXPECT_EQ(paNotInitialized, Pa_GetDeviceCount());
}

TEST_F(NoAudioDevice, StartFailsWithOneClearLine) {
  // PortAudio keeps its device list from its first initialisation until terminated; an
  // earlier test of this process may have left it initialised.
  while (Pa_Terminate() == paNoError) {
  }
  no_audio_devices none;
  notify_capture_clear();
  EXPECT_EQ(0, start_portaudio());
  EXPECT_EQ(0, is_audio_enabled());
  EXPECT_TRUE(notify_capture_contains("Warning in vesk_portaudio_driver_start() - no device available."));
  EXPECT_EQ(0, vesk_audio_mixer_is_running());
}

}  // namespace
