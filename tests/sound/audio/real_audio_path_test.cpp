// Sound through the real output path: PortAudio, ALSA's pulse plugin and a private PulseAudio
// server whose null sink is recorded with parec. What was played must be in the recording,
// sample for sample.
#include <dirent.h>
#include <gtest/gtest.h>
#include <portaudio.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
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

// Open descriptors of this process.
int open_descriptors() {
  int n = 0;
  if (DIR *d = opendir("/proc/self/fd")) {
    while (readdir(d)) n++;
    closedir(d);
  }
  return n - 3;  // ".", ".." and the listing's own
}

// The main loop's per-second work: the output's watch (what it tells is counted and kept) and
// the mixer's release.
struct per_second_work {
  int told = 0;
  std::string notice;
  int none = 0;
  void operator()() {
    std::string text;
    int said = audio_output_watch(text);
    if (said == kAudioOutputStopped) {
      told++;
      notice = text;
    }
    if (said == kAudioOutputNone) none++;
    vesk_audio_mixer_release_finished();
  }
};

// Polls until done() holds, running each_poll before every look; 1, or 0 after the limit.
template <typename Done, typename Poll>
int poll_until(Done &&done, Poll &&each_poll) {
  for (test_deadline limit; !limit.passed(); std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    each_poll();
    if (done()) return 1;
  }
  return 0;
}

// Runs step while the server stays frozen. A step that waits for the server would wait for
// ever: after the test's limit the server goes on, and the step's return counts as a failure.
int returns_while_frozen(private_pulseaudio &pulse, const std::function<void()> &step) {
  std::mutex lock;
  std::condition_variable returned;
  int done = 0;
  int let_go = 0;
  std::thread guard([&] {
    std::unique_lock<std::mutex> hold(lock);
    if (!returned.wait_for(hold, std::chrono::milliseconds(kTestWaitLimitMs), [&] { return done != 0; })) {
      let_go = 1;
      pulse.thaw();
    }
  });
  step();
  {
    std::lock_guard<std::mutex> hold(lock);
    done = 1;
    returned.notify_all();
  }
  guard.join();
  return !let_go;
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
  ASSERT_TRUE(audio_output_wait_settled(kTestWaitLimitMs));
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

std::vector<int16_t> beep_probe(vesk_soundpack &pack) {
  const vesk_oggdec_buffer *b = pack.get_sound_data("beep")->buffer;
  return stereo_probe(b->samples, b->channels, b->sample_count / b->channels, 2000, 4000);
}

// The sound server killed (no goodbye to its clients) and a new one started: the lost output is
// told once, nothing handed to the mixer meanwhile keeps a file or memory, and the output opens
// again by itself, with the player's switch (the output wanted) untouched.
TEST_F(RealAudioPath, OutputComesBackAfterItsServerIsKilledAndRestarted) {
  ASSERT_EQ(1, start_portaudio());
  ASSERT_TRUE(audio_output_wait_settled(kTestWaitLimitMs));
  ASSERT_EQ(1, pack.try_play_sound("beep"));
  const std::vector<int16_t> beep = beep_probe(pack);
  ASSERT_TRUE(pulse.start_recording());
  vesk_fixed_string error;
  ASSERT_EQ(1, pack.control_music_playout(music("bgm", 1, "", 1), error)) << error.data();
  ASSERT_EQ(1, pack.control_music_playout(music("bgm", 10, "theme"), error)) << error.data();
  EXPECT_TRUE(pulse.wait_for_samples(music_probe(dir.file("soundpack/theme.ogg"), 4410, 2000), kTestWaitLimitMs));

  notify_capture_clear();
  pulse.kill_server();
  per_second_work each_second;
  ASSERT_TRUE(poll_until([&] { return each_second.told > 0; }, each_second)) << "the lost output was never told";
  EXPECT_EQ(0u, each_second.notice.find("Sound output lost: ")) << each_second.notice;
  EXPECT_TRUE(notify_capture_contains("the output stopped"));
  EXPECT_EQ(1, is_audio_enabled());

  // Music started over and over while the server is away: what the mixer never took goes.
  const int descriptors = open_descriptors();
  for (int i = 0; i < 40; i++) {
    error.clear();
    pack.control_music_playout(music("bgm", 10, i % 2 ? "theme" : "beep"), error);
    if (i % 10 == 9) each_second();
  }
  EXPECT_TRUE(poll_until(
      [&] {
        vesk_audio_mixer_counts c = vesk_audio_mixer_count_objects();
        return c.pending == 0 && open_descriptors() <= descriptors + 1;
      },
      each_second))
      << "pending " << vesk_audio_mixer_count_objects().pending << ", descriptors " << open_descriptors()
      << " (were " << descriptors << ")";
  EXPECT_EQ(1, each_second.told) << "told more than once: " << each_second.notice;

  ASSERT_TRUE(pulse.start_server());
  ASSERT_TRUE(pulse.start_recording());
  ASSERT_TRUE(poll_until(audio_output_is_open, each_second)) << "the output did not open again";
  EXPECT_TRUE(notify_capture_contains("the output is back"));
  ASSERT_EQ(1, pack.try_play_sound("beep"));
  EXPECT_TRUE(pulse.wait_for_samples(beep, kTestWaitLimitMs, each_second)) << "no beep after the server came back";
  EXPECT_EQ(1, each_second.told);
  EXPECT_EQ(1, is_audio_enabled());
  vesk_fixed_string stop_error;
  pack.control_music_playout(music("bgm", 26), stop_error);
}

// A sound server that is there but answers nothing holds neither a start nor a stop, frozen
// before the output opens or while it plays; once it goes on, the output plays again.
TEST_F(RealAudioPath, FrozenServerHoldsNeitherStartNorStop) {
  const struct {
    const char *when;
    int playing;
  } cases[] = {{"before the output opens", 0}, {"while the output plays", 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.when);
    if (c.playing) {
      ASSERT_EQ(1, start_portaudio());
      ASSERT_TRUE(audio_output_wait_settled(kTestWaitLimitMs));
      ASSERT_EQ(1, pack.try_play_sound("beep"));
    }
    ASSERT_TRUE(pulse.freeze());
    per_second_work each_second;
    EXPECT_TRUE(returns_while_frozen(pulse, [&] {
      if (c.playing) {
        // Nothing taken for a while is told once; sounds asked for meanwhile are let go.
        for (int i = 0; i < 5; i++) pack.try_play_sound("beep");
        poll_until([&] { return each_second.told > 0 && vesk_audio_mixer_count_objects().pending == 0; },
                   each_second);
        stop_portaudio();
      }
      EXPECT_EQ(1, start_portaudio()) << "a frozen server is not a machine without sound";
      stop_portaudio();
      EXPECT_EQ(1, start_portaudio());
      each_second();
    })) << "start_portaudio or stop_portaudio waited for the frozen server";
    if (c.playing) {
      EXPECT_EQ(1, each_second.told) << "the stalled output was not told once";
      EXPECT_EQ(0u, each_second.notice.find("Sound output lost: ")) << each_second.notice;
    }
    EXPECT_EQ(0, each_second.none);
    EXPECT_EQ(1, is_audio_enabled());
    pulse.thaw();
    ASSERT_TRUE(pulse.start_recording());
    ASSERT_TRUE(poll_until(audio_output_is_open, each_second)) << "the output did not open after the server went on";
    ASSERT_EQ(1, pack.try_play_sound("beep"));
    EXPECT_TRUE(pulse.wait_for_samples(beep_probe(pack), kTestWaitLimitMs, each_second));
    stop_portaudio();
    ASSERT_TRUE(audio_output_wait_settled(kTestWaitLimitMs));
  }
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
