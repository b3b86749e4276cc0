#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "client_interface/vesk_soundpack_rpc.pb.h"
#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "sound/audio/audio_mixer.h"
#include "sound/audio/file_playout.h"
#include "sound/audio/music_channel.h"
#include "sound/audio/oggdec_buffer.h"
#include "sound/audio/sound_effect.h"
#include "sound/audio/soundpack.h"
#include "sound/audio/soundpack_names.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/stdout_log_holder.h"

namespace {

using vesk_soundpack_rpc::music_playout_data;
using vesk_soundpack_rpc::music_playout_op;

music_playout_data music(const char *channel, int op, const char *file = "", int fadein = 0, int fadeout = 0,
                         int loop = 0) {
  music_playout_data m;
  m.set_channel_name(channel);
  m.set_op(music_playout_op(op));
  m.set_filename(file);
  m.set_fadein(fadein);
  m.set_fadeout(fadeout);
  m.set_loop(loop);
  return m;
}

// A configuration directory with a soundpack and an override tree, files made at test time.
class Soundpack : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_debug_level = debug_level;
    mkdir(dir.file("soundpack").c_str(), 0700);
    mkdir(dir.file("soundpack/music").c_str(), 0700);
    mkdir(dir.file("soundpack_overrides").c_str(), 0700);
    ASSERT_TRUE(make_ogg(dir.file("soundpack/beep.ogg"), 44100, 1, 0.2, {"sine", "880", "vol", "0.4"}));
    ASSERT_TRUE(make_ogg(dir.file("soundpack/door.ogg"), 44100, 2, 0.2, {"sine", "200", "sine", "300"}));
    ASSERT_TRUE(make_ogg(dir.file("soundpack_overrides/door.ogg"), 44100, 1, 0.3, {"sine", "250"}));
    ASSERT_TRUE(make_ogg(dir.file("soundpack/wide.ogg"), 48000, 2, 0.2, {"sine", "440"}));
    // Quiet enough that the mixer's limiter leaves the samples alone.
    ASSERT_TRUE(make_ogg(dir.file("soundpack/music/theme.ogg"), 44100, 2, 0.5,
                         {"sine", "440", "sine", "550", "vol", "0.4"}));
    ASSERT_TRUE(make_ogg(dir.file("soundpack/music/other.ogg"), 44100, 2, 0.5,
                         {"sine", "220", "sine", "330", "vol", "0.4"}));
    // Outside the soundpack tree: must never be reached by a server's name.
    ASSERT_TRUE(make_ogg(dir.file("x.ogg"), 44100, 1, 0.2, {"sine", "100"}));
    write_bytes(dir.file("soundpack/broken.ogg"), "OggS but not really");
    pack.set_paths(dir.path().c_str(), nullptr);
    vesk_audio_mixer_start();
  }
  void TearDown() override {
    vesk_audio_mixer_stop();
    debug_level = saved_debug_level;
  }

  std::string control(const music_playout_data &m, int expect_result) {
    vesk_fixed_string error;
    EXPECT_EQ(expect_result, pack.control_music_playout(m, error)) << error.data();
    return error.data();
  }

  // The next frames as the audio callback takes them from the mixer.
  static std::vector<int16_t> mix(int frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    vesk_audio_mixer_mix_buffer(out.data(), frames);
    return out;
  }

  stdout_log_holder log;  // what the soundpack reports
  sound_scratch_dir dir;
  vesk_soundpack pack;
  int saved_debug_level = 1;
};

// Frames [from, from + count) of interleaved stereo samples.
std::vector<int16_t> frames(const std::vector<int16_t> &samples, int from, int count) {
  const size_t begin = std::min(samples.size(), size_t(from) * 2);
  const size_t end = std::min(samples.size(), size_t(from + count) * 2);
  return std::vector<int16_t>(samples.begin() + begin, samples.begin() + end);
}

bool silent(const std::vector<int16_t> &samples) {
  for (int16_t s : samples)
    if (s) return false;
  return true;
}

TEST(SoundpackNames, OnlyRelativeNamesInsideTheTree) {
  const struct {
    const char *name;
    int safe;
    const char *reason;
  } cases[] = {
      {"beep", 1, ""},
      {"music/theme", 1, ""},
      {"a..b", 1, ""},
      {"..x", 1, ""},
      {"", 0, "empty name"},
      {"/etc/passwd", 0, "absolute path"},
      {"../x", 0, "'..' component"},
      {"music/../../x", 0, "'..' component"},
      {"music/..", 0, "'..' component"},
      {"..", 0, "'..' component"},
      {"be\x1b[2Jep", 0, "control character"},
      {"beep\x7f", 0, "control character"},
  };
  for (const auto &c : cases) {
    vesk_fixed_string reason;
    EXPECT_EQ(c.safe, vesk_soundpack_name_is_safe(c.name, reason)) << c.name;
    EXPECT_STREQ(c.reason, reason.data()) << c.name;
  }
  vesk_fixed_string shown;
  vesk_soundpack_append_printable(shown, "a\nb\x1b");
  EXPECT_STREQ("a\\x0Ab\\x1B", shown.data());
}

TEST_F(Soundpack, PlaysTheNamedSoundAtMostThreeTimesAtOnce) {
  EXPECT_EQ(1, pack.try_play_sound("beep and more words"));
  EXPECT_EQ(1, pack.try_play_sound("beep\tthen a tab"));
  EXPECT_EQ(1, pack.try_play_sound("beep\n"));
  EXPECT_EQ(0, pack.try_play_sound("beep"));  // three already run
  EXPECT_EQ(3, vesk_audio_mixer_count_objects().pending);
  vesk_sound_effect *effect = pack.get_sound_data("beep");
  ASSERT_NE(nullptr, effect);
  EXPECT_EQ(4, effect->buffer->references());
  EXPECT_EQ(dir.file("soundpack/beep.ogg"), effect->path);
  // Edge fades: the first and last frames are silent.
  EXPECT_EQ(0, effect->buffer->samples[0]);
  EXPECT_EQ(0, effect->buffer->samples[effect->buffer->sample_count - 1]);

  pack.mute_sound_effects();
  vesk_audio_mixer_stop();
  vesk_audio_mixer_start();
  EXPECT_EQ(1, effect->buffer->references());
  EXPECT_EQ(0, pack.try_play_sound("beep"));
  pack.unmute_sound_effects();
  EXPECT_EQ(1, pack.try_play_sound("beep"));
  EXPECT_EQ(0, pack.try_play_sound("nothing-of-that-name"));
  EXPECT_EQ(0, pack.try_play_sound(nullptr));
}

TEST_F(Soundpack, OverridesComeFirstAndBrokenFilesAreReported) {
  vesk_sound_effect *door = pack.get_sound_data("door");
  ASSERT_NE(nullptr, door);
  EXPECT_EQ(dir.file("soundpack_overrides/door.ogg"), door->path);
  EXPECT_EQ(1, door->buffer->channels);

  // A corrupt override is reported, and the default file is taken.
  ASSERT_TRUE(make_ogg(dir.file("soundpack/broken.ogg"), 44100, 1, 0.1, {"sine", "600"}));
  write_bytes(dir.file("soundpack_overrides/broken.ogg"), "not ogg");
  log_capture log;
  vesk_sound_effect *broken = pack.get_sound_data("broken");
  ASSERT_NE(nullptr, broken);
  EXPECT_EQ(dir.file("soundpack/broken.ogg"), broken->path);
  EXPECT_NE(std::string::npos, log.text().find("vesk_soundpack::file_load_to_memory() - failed to decode custom soundpack file '" +
                                               dir.file("soundpack_overrides/broken.ogg") + "'.\n"))
      << log.text();
}

TEST_F(Soundpack, A48kHzEffectIsRefusedOnEveryRequest) {
  debug_level = 2;
  log_capture log;
  for (int i = 0; i < 200; i++) EXPECT_EQ(0, pack.try_play_sound("wide"));
  const std::string line = "Error in vesk_sound_effect::load_from_ogg_file() - file '" +
                           dir.file("soundpack/wide.ogg") + "' had unusable sample rate 48000.\n";
  std::string text = log.text();
  size_t first = text.find(line);
  ASSERT_NE(std::string::npos, first) << text;
  EXPECT_EQ(std::string::npos, text.find(line, first + 1)) << "looked into again while unchanged";
  EXPECT_EQ(0, vesk_audio_mixer_count_objects().pending);
  // Replaced by a file that can be played (another inode): it plays.
  ASSERT_TRUE(make_ogg(dir.file("soundpack/wide44.ogg"), 44100, 2, 0.2, {"sine", "440"}));
  ASSERT_EQ(0, rename(dir.file("soundpack/wide44.ogg").c_str(), dir.file("soundpack/wide.ogg").c_str()));
  EXPECT_EQ(1, pack.try_play_sound("wide"));
}

// Where the first audio page begins: after the identification page and the page(s) of the
// comment and setup headers, the third page.
size_t first_audio_page(const std::string &bytes) {
  size_t at = 0;
  for (int page = 0; page < 3; page++) {
    at = bytes.find("OggS", at + (page ? 1 : 0));
    if (at == std::string::npos) return 0;
  }
  return at;
}

// Effects that can never be played cost nothing to refuse: each is refused at every request,
// with its reason logged at the first, and not decoded again while its file is unchanged; a new
// modification time has it looked at again.
TEST_F(Soundpack, AnUnplayableEffectIsDecodedOnceWhileUnchanged) {
  const struct {
    const char *name;
    int rate;
    int channels;
    const char *reason;  // the log line's end
  } cases[] = {
      {"rate", 48000, 2, "' had unusable sample rate 48000.\n"},
      {"three", 44100, 3, "' had unusable channel count 3.\n"},
      {"cut", 44100, 1, "' holds no samples.\n"},
  };
  debug_level = 2;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(std::string("soundpack/") + c.name + ".ogg");
    ASSERT_TRUE(make_ogg(file, c.rate, c.channels, 0.3, {"sine", "440"}));
    if (std::string(c.name) == "cut") {
      std::string bytes = read_bytes(file);
      size_t audio = first_audio_page(bytes);
      ASSERT_NE(0u, audio);
      bytes.resize(audio + 40);
      write_bytes(file, bytes);
    }
    const std::string line = "Error in vesk_sound_effect::load_from_ogg_file() - file '" + file + c.reason;
    log_capture log;
    for (int i = 0; i < 3; i++) EXPECT_EQ(0, pack.try_play_sound(c.name));
    std::string text = log.text();
    size_t first = text.find(line);
    ASSERT_NE(std::string::npos, first) << text;
    EXPECT_EQ(std::string::npos, text.find(line, first + 1)) << "decoded again while unchanged";

    struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), later, 0));
    EXPECT_EQ(0, pack.try_play_sound(c.name));
    text = log.text();
    EXPECT_NE(std::string::npos, text.find(line, first + 1)) << "a changed file was not looked at again";
  }
  EXPECT_EQ(0, vesk_audio_mixer_count_objects().pending);
}

// Names from the server never reach outside the soundpack: nothing plays, nothing is opened,
// and the refusal is logged with the name made printable.
TEST_F(Soundpack, NamesOutsideTheTreeAreRefused) {
  log_capture log;
  for (const char *name : {"../x", "/etc/passwd", "music/../../x", "be\x1b" "ep"}) {
    EXPECT_EQ(0, pack.try_play_sound(name)) << name;
  }
  EXPECT_EQ(0, vesk_audio_mixer_count_objects().pending);
  std::string text = log.text();
  EXPECT_NE(std::string::npos, text.find("Error in vesk_soundpack::try_play_sound() - refused name '../x': '..' component.\n"))
      << text;
  EXPECT_NE(std::string::npos, text.find("refused name 'be\\x1Bep': control character.\n"));

  // A FIFO in the tree is no sound file (opening it would wait for a writer).
  ASSERT_EQ(0, mkfifo(dir.file("soundpack/fifo.ogg").c_str(), 0600));
  EXPECT_EQ(0, pack.try_play_sound("fifo"));

  control(music("m", 1), 1);
  EXPECT_EQ("refused music file name", control(music("m", 10, "../x"), 0));
  EXPECT_EQ("refused music file name", control(music("m", 11, "/etc/passwd"), 0));
  EXPECT_EQ("not a regular file", control(music("m", 11, "soundpack"), 0));
  EXPECT_EQ(0, pack.find_channel("m")->playout_count());
  EXPECT_EQ(0, vesk_audio_mixer_count_objects().pending);
}

TEST_F(Soundpack, MusicCommandErrorsUseTheirTexts) {
  EXPECT_EQ("arg 'channel' is required for all operations", control(music("", 1), 0));
  EXPECT_EQ("channel 'm' does not exist", control(music("m", 10, "music/theme"), 0));
  control(music("m", 1, "", 100, 200, 1), 1);
  EXPECT_EQ("channel 'm' already exists", control(music("m", 1, "", 5, 5, 0), 0));
  soundpack_music_channel *m = pack.find_channel("m");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(100, m->fadein);  // unchanged by the refused create
  EXPECT_EQ(200, m->fadeout);
  EXPECT_EQ(1, m->loop);
  EXPECT_EQ("operation 7 currently unimplemented", control(music("m", 7), 0));
  EXPECT_EQ("operation 0 currently unimplemented", control(music("m", 0), 0));
  control(music("m", 3, "", 1, 2, 0), 1);
  EXPECT_EQ(1, m->fadein);
  EXPECT_EQ(2, m->fadeout);
  EXPECT_EQ(0, m->loop);
  control(music("m", 4, "", 7), 1);
  control(music("m", 5, "", 0, 8), 1);
  control(music("m", 6, "", 0, 0, 1), 1);
  EXPECT_EQ(7, m->fadein);
  EXPECT_EQ(8, m->fadeout);
  EXPECT_EQ(1, m->loop);
  control(music("m", 2), 1);
  EXPECT_EQ(nullptr, pack.find_channel("m"));
  EXPECT_EQ(0, pack.channel_count());
}

TEST_F(Soundpack, SoftStartResumesTheSameFileAndSuspendsTheOthers) {
  control(music("m", 1), 1);
  soundpack_music_channel *m = pack.find_channel("m");
  control(music("m", 10, "music/theme"), 1);
  ASSERT_EQ(1, m->playout_count());
  vesk_file_playout_object *theme = m->current;
  EXPECT_EQ(dir.file("soundpack/music/theme.ogg"), theme->get_filename());
  EXPECT_EQ(1, theme->is_playing());

  control(music("m", 10, "music/other"), 1);
  EXPECT_NE(theme, m->current);
  EXPECT_EQ(1, m->playout_count());  // no fade-out: suspended at once, then pruned

  vesk_file_playout_object *other = m->current;
  control(music("m", 10, "music/other"), 1);
  EXPECT_EQ(other, m->current);  // resumed, not opened again
  EXPECT_EQ(1, m->playout_count());

  // A name found nowhere suspends every playout.
  control(music("m", 10, "music/missing"), 1);
  EXPECT_EQ(nullptr, m->current);
  EXPECT_EQ(0, m->playout_count());

  // The music switch: new playouts start suspended while it is off.
  pack.music_try_suspend_all_channels();
  control(music("m", 10, "music/theme"), 1);
  EXPECT_EQ(1, m->current->is_suspended());
  pack.music_try_resume_all_channels();
  EXPECT_EQ(0, m->current->is_suspended());
  control(music("m", 26), 1);
  EXPECT_EQ(nullptr, m->current);
  EXPECT_EQ(0, m->playout_count());
}

// A hard start opens the name as given, relative to the working directory (the configuration
// directory), and plays it at full level at once, whatever the channel's fades.
TEST_F(Soundpack, HardStartPlaysTheNamedFileAtFullLevelAtOnce) {
  working_directory here(dir.path());
  ASSERT_TRUE(here.ok());
  const std::vector<int16_t> theme = stereo_decode(dir.file("soundpack/music/theme.ogg"));
  const std::vector<int16_t> other = stereo_decode(dir.file("soundpack/music/other.ogg"));
  control(music("m", 1, "", 1000, 1000), 1);
  soundpack_music_channel *m = pack.find_channel("m");
  control(music("m", 11, "soundpack/music/theme.ogg"), 1);
  ASSERT_NE(nullptr, m->current);
  EXPECT_EQ("soundpack/music/theme.ogg", m->current->get_filename());
  EXPECT_EQ(frames(theme, 0, 500), mix(500));

  // Another file: the playing one is silenced at once, not faded, and let go of.
  control(music("m", 11, "soundpack/music/other.ogg"), 1);
  ASSERT_NE(nullptr, m->current);
  EXPECT_EQ("soundpack/music/other.ogg", m->current->get_filename());
  EXPECT_EQ(1, m->playout_count());
  EXPECT_EQ(frames(other, 0, 500), mix(500));

  // The file already playing goes on where it stands instead of being opened again.
  vesk_file_playout_object *playing = m->current;
  control(music("m", 11, "soundpack/music/other.ogg"), 1);
  EXPECT_EQ(playing, m->current);
  EXPECT_EQ(1, m->playout_count());
  EXPECT_EQ(frames(other, 500, 500), mix(500));
}

// A start of a name that cannot be played ends the channel's music as a file that fails to open
// does: nothing is current, every playout is let go of, and the output falls silent.
TEST_F(Soundpack, StartOfAnUnplayableNameSilencesTheChannel) {
  working_directory here(dir.path());
  ASSERT_TRUE(here.ok());
  ASSERT_EQ(0, mkfifo(dir.file("soundpack/music/fifo.ogg").c_str(), 0600));
  const struct {
    int op;
    const char *name;
    const char *reason;
  } cases[] = {
      {11, "../x.ogg", "refused music file name"},
      {11, "/etc/passwd", "refused music file name"},
      {11, "soundpack/music", "not a regular file"},
      {11, "soundpack/music/fifo.ogg", "not a regular file"},
      {11, "soundpack/music/missing.ogg", "not a regular file"},
      {11, "soundpack/broken.ogg", "file does not appear to contain an ogg bitstream"},  // the open fails
      {10, "../x", "refused music file name"},
  };
  control(music("m", 1, "", 0, 0, 1), 1);
  soundpack_music_channel *m = pack.find_channel("m");
  for (const auto &c : cases) {
    control(music("m", 11, "soundpack/music/theme.ogg"), 1);
    EXPECT_FALSE(silent(mix(200))) << c.name;
    EXPECT_EQ(c.reason, control(music("m", c.op, c.name), 0)) << c.name;
    EXPECT_EQ(nullptr, m->current) << c.name;
    EXPECT_EQ(0, m->playout_count()) << c.name;
    EXPECT_TRUE(silent(mix(200))) << c.name;
  }
}

// The suspends act on every playout of the channel, the unsuspends on the current one; the soft
// forms fade over the channel's 10 ms (441 frames), the hard forms act at once, and neither
// unsuspend acts while the music switch is off.
TEST_F(Soundpack, SuspendAndUnsuspendSoftlyAndHard) {
  const std::vector<int16_t> theme = stereo_decode(dir.file("soundpack/music/theme.ogg"));
  control(music("m", 1, "", 10, 10), 1);
  soundpack_music_channel *m = pack.find_channel("m");
  control(music("m", 10, "music/theme"), 1);
  vesk_file_playout_object *p = m->current;
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(frames(theme, 500, 500), frames(mix(1000), 500, 500));  // faded in

  // Hard: silent at once, yet kept by the channel and the mixer, and back at full level at once
  // from where it stood.
  control(music("m", 16), 1);
  EXPECT_TRUE(silent(mix(300)));
  EXPECT_EQ(1, p->is_suspended());
  EXPECT_EQ(p, m->current);
  EXPECT_EQ(1, vesk_audio_mixer_count_objects().active);
  control(music("m", 21), 1);
  EXPECT_EQ(frames(theme, 1000, 300), mix(300));

  // Soft: fades out, then stays silent; fades back in from silence to full level.
  control(music("m", 15), 1);
  std::vector<int16_t> out = mix(600);
  EXPECT_FALSE(silent(frames(out, 0, 100)));
  EXPECT_TRUE(silent(frames(out, 450, 150)));
  EXPECT_EQ(1, p->is_suspended());
  EXPECT_EQ(p, m->current);
  control(music("m", 20), 1);
  out = mix(600);
  EXPECT_EQ(0, out[0]);
  EXPECT_EQ(0, p->is_suspended());
  EXPECT_LE(0, find_samples(theme, frames(out, 450, 150)));  // the file's own samples again

  // Every playout: the one a new start left fading out is suspended too, and let go of.
  control(music("m", 10, "music/other"), 1);
  EXPECT_EQ(2, m->playout_count());
  control(music("m", 16), 1);
  EXPECT_EQ(1, m->playout_count());
  EXPECT_EQ(dir.file("soundpack/music/other.ogg"), m->current->get_filename());
  EXPECT_TRUE(silent(mix(300)));
  control(music("m", 15), 1);
  EXPECT_TRUE(silent(mix(300)));

  // With the music switched off neither unsuspend brings the music back.
  pack.music_try_suspend_all_channels();
  control(music("m", 21), 1);
  control(music("m", 20), 1);
  EXPECT_EQ(1, m->current->is_suspended());
  EXPECT_TRUE(silent(mix(600)));
  pack.music_try_resume_all_channels();
  EXPECT_EQ(0, m->current->is_suspended());
  EXPECT_FALSE(silent(frames(mix(600), 450, 150)));
}

// A soft stop fades every playout out and ends it (the current one stays named until the next
// start); a start of the same file then plays it afresh from its beginning.
TEST_F(Soundpack, SoftStopFadesEveryPlayoutOutAndEndsIt) {
  const std::vector<int16_t> theme = stereo_decode(dir.file("soundpack/music/theme.ogg"));
  control(music("m", 1, "", 10, 10), 1);
  soundpack_music_channel *m = pack.find_channel("m");
  control(music("m", 10, "music/theme"), 1);
  mix(1000);
  control(music("m", 10, "music/other"), 1);  // the theme fades out while the other fades in
  ASSERT_EQ(2, m->playout_count());
  vesk_file_playout_object *first = m->playout(0), *second = m->playout(1);
  control(music("m", 25), 1);
  std::vector<int16_t> out = mix(600);
  EXPECT_FALSE(silent(frames(out, 0, 100)));
  EXPECT_TRUE(silent(frames(out, 450, 150)));
  EXPECT_EQ(1, first->is_finished());
  EXPECT_EQ(1, second->is_finished());
  EXPECT_EQ(0, vesk_audio_mixer_count_objects().active);

  control(music("m", 10, "music/theme"), 1);
  EXPECT_EQ(1, m->playout_count());
  EXPECT_EQ(0, m->current->is_finished());
  EXPECT_EQ(frames(theme, 500, 500), frames(mix(1000), 500, 500));

  // A playout that the music switch holds suspended ends too: switching the music back on
  // does not bring the stopped music back.
  pack.music_try_suspend_all_channels();
  mix(600);
  ASSERT_EQ(1, m->current->is_suspended());
  control(music("m", 25), 1);
  pack.music_try_resume_all_channels();
  EXPECT_TRUE(silent(mix(600)));
}

}  // namespace
