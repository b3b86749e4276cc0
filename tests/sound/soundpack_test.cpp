/*
 * Checks how names turn into sounds: a sound name or music command goes into the pack, and the
 * test then looks at the mixer's pending count, a buffer's references, a channel's fields or the
 * captured log. Fixture tests get a fresh directory tree and a fresh pack, but the mixer and
 * debug_level belong to the whole process, so SetUp starts the one and saves the other, and
 * TearDown undoes both. Music commands are built by music() and sent by control(), and operation 1
 * has to create a channel before another operation can use it. The name rules are tested without
 * the fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "client_interface/vesk_soundpack_rpc.pb.h"
#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "sound/audio_mixer.h"
#include "sound/file_playout.h"
#include "sound/music_channel.h"
#include "sound/oggdec_buffer.h"
#include "sound/sound_effect.h"
#include "sound/soundpack.h"
#include "sound/soundpack_names.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/log_capture.h"

namespace {

using vesk_soundpack_rpc::music_playout_data;
using vesk_soundpack_rpc::music_playout_op;

// The operation is a plain int, so tests can pass bare numbers. A later argument needs the earlier
// ones spelled out: music("m", 6, "", 0, 0, 1) sends loop 1 with both fades 0.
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
  // The level is saved first because TearDown also runs after a failed ASSERT in here, and would
  // otherwise write back the member's initial 1. The mixer starts last, once the files are there.
  void SetUp() override {
    saved_debug_level = debug_level;
    mkdir(dir.file("soundpack").c_str(), 0700);
    mkdir(dir.file("soundpack/music").c_str(), 0700);
    mkdir(dir.file("soundpack_overrides").c_str(), 0700);
    ASSERT_TRUE(make_ogg(dir.file("soundpack/beep.ogg"), 44100, 1, 0.2, {"sine", "880", "vol", "0.4"}));
    ASSERT_TRUE(make_ogg(dir.file("soundpack/door.ogg"), 44100, 2, 0.2, {"sine", "200", "sine", "300"}));
    ASSERT_TRUE(make_ogg(dir.file("soundpack_overrides/door.ogg"), 44100, 1, 0.3, {"sine", "250"}));
    ASSERT_TRUE(make_ogg(dir.file("soundpack/wide.ogg"), 48000, 2, 0.2, {"sine", "440"}));
    ASSERT_TRUE(make_ogg(dir.file("soundpack/music/theme.ogg"), 44100, 2, 0.5, {"sine", "440", "sine", "550"}));
    ASSERT_TRUE(make_ogg(dir.file("soundpack/music/other.ogg"), 44100, 2, 0.5, {"sine", "220", "sine", "330"}));
    // Outside the soundpack tree: must never be reached by a server's name.
    ASSERT_TRUE(make_ogg(dir.file("x.ogg"), 44100, 1, 0.2, {"sine", "100"}));
    write_bytes(dir.file("soundpack/broken.ogg"), "OggS but not really");
    // The pack gets the directory above soundpack and soundpack_overrides: "beep" is then found
    // below it as soundpack/beep.ogg.
    pack.set_paths(dir.path().c_str(), nullptr);
    vesk_audio_mixer_start();
  }
  // This runs before the members are destroyed, so the mixer stops while the pack and the buffers
  // its objects refer to still exist.
  void TearDown() override {
    vesk_audio_mixer_stop();
    debug_level = saved_debug_level;
  }

  // Checks the result and hands back the error text, so a test can compare both in one line.
  // Callers that expect 1 ignore the text.
  std::string control(const music_playout_data &m, int expect_result) {
    vesk_fixed_string error;
    EXPECT_EQ(expect_result, pack.control_music_playout(m, error)) << error.data();
    return error.data();
  }

  // Members are destroyed in reverse order, so the pack goes before the directory that holds its
  // files.
  sound_scratch_dir dir;
  vesk_soundpack pack;
  int saved_debug_level = 1;
};

// The '..' rule is about whole components between slashes, so "a..b" and "..x" pass. It does not
// resolve the path: "music/.." would still lie inside the tree and is refused all the same.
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
  // Control bytes become \x and two upper-case hex digits, so the newline (10) is shown as \x0A;
  // ordinary letters stay as they are.
  vesk_soundpack_append_printable(shown, "a\nb\x1b");
  EXPECT_STREQ("a\\x0Ab\\x1B", shown.data());
}

TEST_F(Soundpack, PlaysTheNamedSoundAtMostThreeTimesAtOnce) {
  // The name ends at the first blank, tab or newline, so these three requests all count against
  // the same "beep".
  EXPECT_EQ(1, pack.try_play_sound("beep and more words"));
  EXPECT_EQ(1, pack.try_play_sound("beep\tthen a tab"));
  EXPECT_EQ(1, pack.try_play_sound("beep\n"));
  EXPECT_EQ(0, pack.try_play_sound("beep"));  // three already run
  EXPECT_EQ(3, vesk_audio_mixer_count_objects().pending);
  vesk_sound_effect *effect = pack.get_sound_data("beep");
  ASSERT_NE(nullptr, effect);
  // One reference is the pack's own and three belong to the playing objects; the refused fourth
  // request left none behind.
  EXPECT_EQ(4, effect->buffer->references());
  EXPECT_EQ(dir.file("soundpack/beep.ogg"), effect->path);
  // Edge fades: the first and last frames are silent.
  EXPECT_EQ(0, effect->buffer->samples[0]);
  // beep.ogg is mono, so its last sample is also its last frame.
  EXPECT_EQ(0, effect->buffer->samples[effect->buffer->sample_count - 1]);

  pack.mute_sound_effects();
  // Restarting the mixer drops the three running objects. Without that, the refusal below could
  // come from the limit of three instead of the mute. The pack keeps its own reference, so effect
  // stays valid.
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
  // The override is mono and the default door.ogg is stereo, so the channel count proves which
  // file was decoded, besides the path.
  EXPECT_EQ(1, door->buffer->channels);

  // A corrupt override is reported, and the default file is taken.
  ASSERT_TRUE(make_ogg(dir.file("soundpack/broken.ogg"), 44100, 1, 0.1, {"sine", "600"}));
  write_bytes(dir.file("soundpack_overrides/broken.ogg"), "not ogg");
  // The capture has to start before the first request for "broken", as that request loads the file
  // and writes the message.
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
  EXPECT_EQ(0, pack.try_play_sound("wide"));
  EXPECT_EQ(0, pack.try_play_sound("wide"));
  const std::string line = "Error in vesk_sound_effect::load_from_ogg_file() - file '" +
                           dir.file("soundpack/wide.ogg") + "' had unusable sample rate 48000.\n";
  std::string text = log.text();
  // The second search starts at first + 1, so it cannot find the same line again: a match means
  // that the second request logged the error too.
  size_t first = text.find(line);
  ASSERT_NE(std::string::npos, first) << text;
  EXPECT_NE(std::string::npos, text.find(line, first + 1));  // retried from disk
  EXPECT_EQ(0, vesk_audio_mixer_count_objects().pending);
}

// Names from the server never reach outside the soundpack: nothing plays, nothing is opened,
// and the refusal is logged with the name made printable.
TEST_F(Soundpack, NamesOutsideTheTreeAreRefused) {
  log_capture log;
  // The last literal is split because a hex escape takes every hex digit that follows: in "\x1bep"
  // the 'e' would become part of the number.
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

  // The channel must exist first, or the commands below would fail for the missing channel before
  // their file names mattered.
  control(music("m", 1), 1);
  EXPECT_EQ("refused music file name", control(music("m", 10, "../x"), 0));
  EXPECT_EQ("refused music file name", control(music("m", 11, "/etc/passwd"), 0));
  // This name passes the name rules but is that of a directory made in SetUp, so the refusal is
  // about the kind of file.
  EXPECT_EQ("not a regular file", control(music("m", 11, "soundpack"), 0));
  EXPECT_EQ(0, pack.find_channel("m")->playout_count());
  EXPECT_EQ(0, vesk_audio_mixer_count_objects().pending);
}

TEST_F(Soundpack, MusicCommandErrorsUseTheirTexts) {
  EXPECT_EQ("arg 'channel' is required for all operations", control(music("", 1), 0));
  // The file music/theme.ogg does exist, so the missing channel is the one thing wrong here.
  EXPECT_EQ("channel 'm' does not exist", control(music("m", 10, "music/theme"), 0));
  control(music("m", 1, "", 100, 200, 1), 1);
  EXPECT_EQ("channel 'm' already exists", control(music("m", 1, "", 5, 5, 0), 0));
  // The pointer is kept across the commands that follow, which change the channel in place. It
  // must not be used once operation 2 has removed the channel.
  soundpack_music_channel *m = pack.find_channel("m");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(100, m->fadein);  // unchanged by the refused create
  EXPECT_EQ(200, m->fadeout);
  EXPECT_EQ(1, m->loop);
  EXPECT_EQ("operation 7 currently unimplemented", control(music("m", 7), 0));
  EXPECT_EQ("operation 0 currently unimplemented", control(music("m", 0), 0));
  // Operation 3 sets all three fields at once; the values differ from 100, 200 and 1, so each
  // change shows.
  control(music("m", 3, "", 1, 2, 0), 1);
  EXPECT_EQ(1, m->fadein);
  EXPECT_EQ(2, m->fadeout);
  EXPECT_EQ(0, m->loop);
  // Operations 4, 5 and 6 set one field each and leave the others alone: operation 5 also carries
  // fadein 0, yet fadein is still 7 afterwards.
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
  // The command names the file without folder or extension: "music/theme" opens
  // soundpack/music/theme.ogg.
  control(music("m", 10, "music/theme"), 1);
  ASSERT_EQ(1, m->playout_count());
  vesk_file_playout_object *theme = m->current;
  EXPECT_EQ(dir.file("soundpack/music/theme.ogg"), theme->get_filename());
  EXPECT_EQ(1, theme->is_playing());

  control(music("m", 10, "music/other"), 1);
  // From here on theme serves as an address to compare with; its playout is pruned, so it must not
  // be dereferenced.
  EXPECT_NE(theme, m->current);
  EXPECT_EQ(1, m->playout_count());  // no fade-out: suspended at once, then pruned

  vesk_file_playout_object *other = m->current;
  control(music("m", 10, "music/other"), 1);
  EXPECT_EQ(other, m->current);  // resumed, not opened again
  EXPECT_EQ(1, m->playout_count());

  // A name found nowhere suspends every playout.
  control(music("m", 10, "music/missing"), 1);
  // The command itself still gives 1: a missing file is treated as a request for silence, unlike a
  // refused name, which gives 0.
  EXPECT_EQ(nullptr, m->current);
  EXPECT_EQ(0, m->playout_count());

  // The music switch: new playouts start suspended while it is off.
  pack.music_try_suspend_all_channels();
  control(music("m", 10, "music/theme"), 1);
  // This suspended playout stays the channel's current one and is not pruned, so that switching
  // music on again can resume it.
  EXPECT_EQ(1, m->current->is_suspended());
  pack.music_try_resume_all_channels();
  EXPECT_EQ(0, m->current->is_suspended());
  control(music("m", 26), 1);
  // Operation 26 needs no file name. The channel's fade-out is 0, so its playout is gone at once.
  EXPECT_EQ(nullptr, m->current);
  EXPECT_EQ(0, m->playout_count());
}

}  // namespace
