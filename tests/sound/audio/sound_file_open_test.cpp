// Sound files are opened only as regular files and without waiting: a named pipe at a sound
// effect's or a music file's name, put there before the open or swapped in between the look and
// the open, is refused at once, never holding the GUI thread that loads an effect or the
// decoder thread that reopens a looping file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/string_buffer.h"
#include "sound/audio/audio_mixer.h"
#include "sound/audio/file_playout.h"
#include "sound/audio/oggdec_buffer.h"
#include "sound/audio/oggdec_read.h"
#include "sound/audio/oggdec_stream.h"
#include "sound/audio/sound_effect.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/name_swapper.h"
#include "tests/support/notify_capture.h"
#include "tests/support/unblocked_call.h"

namespace {

class SoundFileOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(make_ogg(sound, 44100, 1, 0.05, {"sine", "330", "vol", "0.4"}));
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  }

  sound_scratch_dir dir;
  std::string sound = dir.file("sound.ogg");
  std::string fifo = dir.file("fifo.ogg");
};

// Each reader of sound files, given a named pipe: refused at once, as a file that is not there.
TEST_F(SoundFileOpen, ANamedPipeIsRefusedWithoutWaiting) {
  notify_capture_clear();
  const struct {
    const char *reader;
    std::function<int()> read;  // 1 when the file was taken
  } cases[] = {
      {"sound effect", [&] { vesk_sound_effect effect("fifo"); return effect.load_from_ogg_file(fifo.c_str()); }},
      {"whole decode",
       [&] {
         vesk_oggdec_buffer *decoded = nullptr;
         const int result = vesk_oggdec_buffer::decode_from_file(decoded, fifo.c_str(), 1 << 20);
         vesk_oggdec_buffer::release(decoded);
         return int(result != OGGDEC_CANNOT_OPEN);
       }},
      {"music stream",
       [&] {
         vesk_oggdec_stream stream;
         vesk_fixed_string error;
         const int opened = stream.open(fifo.c_str(), error);
         EXPECT_STREQ("unable to open file", error.data());
         return opened;
       }},
      {"decoder state",
       [&] {
         OggVorbis_File state;
         const int opened = vesk_oggdec_file_open(&state, fifo.c_str());
         if (opened) ov_clear(&state);
         return opened;
       }},
  };
  for (const auto &c : cases) {
    int taken = -1;
    EXPECT_TRUE(call_returns_unblocked(fifo, [&] { taken = c.read(); })) << c.reader;
    EXPECT_EQ(0, taken) << c.reader;
  }
}

// The name swapped, over and over, between the sound, a link to it, a folder and a named pipe
// while an effect loads and a music stream opens (40 tries each at least, and until both a
// taken and a refused open have been seen): every open returns at once, and what is taken is the
// sound itself.
TEST_F(SoundFileOpen, ANameSwappedUnderTheOpenNeverHoldsIt) {
  const std::string name = dir.file("swapped.ogg");
  ASSERT_EQ(0, link(sound.c_str(), name.c_str()));
  ASSERT_EQ(0, symlink(sound.c_str(), dir.file("link.ogg").c_str()));
  ASSERT_EQ(0, mkdir(dir.file("folder.ogg").c_str(), 0700));
  name_swapper swapper(name, {dir.file("link.ogg"), dir.file("folder.ogg"), fifo});
  int taken = 0, refused = 0;
  EXPECT_TRUE(call_returns_unblocked(name, [&] {
    for (int i = 0; i < 40 || !taken || !refused; i++) {
      vesk_sound_effect effect("swapped");
      const int loaded = effect.load_from_ogg_file(name.c_str());
      if (loaded) {
        EXPECT_EQ(SOUND_EFFECT_LOADED, effect.load_state);
      }
      vesk_oggdec_stream stream;
      vesk_fixed_string error;
      const int opened = stream.open(name.c_str(), error);
      (loaded ? taken : refused)++;
      (opened ? taken : refused)++;
    }
  }));
  swapper.stop();
  EXPECT_GT(swapper.swaps(), 0);
}

// A looping music file turned into a named pipe: the decoder thread's reopen at the file's end
// fails at once and the playout ends, instead of the thread waiting for a writer for good with
// its lock held. A writer's open that succeeds is a reader waiting on the pipe, which it lets go.
TEST_F(SoundFileOpen, ALoopingFileTurnedIntoANamedPipeEndsItsPlayout) {
  vesk_audio_mixer_start();
  const std::string music = dir.file("music.ogg");
  ASSERT_EQ(0, link(sound.c_str(), music.c_str()));
  auto *p = new vesk_file_playout_object(4410);
  vesk_fixed_string error;
  ASSERT_TRUE(p->open_file(music.c_str(), error));
  p->set_loop(1);
  ASSERT_TRUE(p->start_hard(error));
  ASSERT_EQ(0, rename(fifo.c_str(), music.c_str()));
  std::vector<int16_t> out(2 * 441);
  bool waited = false;
  for (test_deadline limit; p->is_thread_running() && !waited && !limit.passed();) {
    vesk_audio_mixer_mix_buffer(out.data(), 441);
    const int writer = open(music.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
      waited = true;
      close(writer);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(waited) << "the decoder thread waited on the named pipe";
  EXPECT_FALSE(p->is_thread_running());
  if (p->is_playing()) p->stop_playout_immediate();
  vesk_audio_mixer_mix_buffer(out.data(), 1);
  vesk_audio_mixer_release_finished();
  for (test_deadline limit; (p->is_thread_running() || p->get_references() != 1) && !limit.passed();)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  p->discard();
  vesk_audio_mixer_stop();
}

}  // namespace
