/*
 * Plays small generated Ogg files through vesk_file_playout_object and checks its fades, looping,
 * ending and error texts. The tests call the mixer's buffer function themselves, so they decide
 * exactly how many frames pass between two calls. Decoding runs on the playout's own thread, so
 * whatever depends on its progress is polled with a time limit. A playout is shared by reference
 * count between the test, the mixer and that thread, and the fixture's finish() brings the count
 * back to the test's own reference before discarding it. The setup tests need neither the mixer
 * nor a file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "foundation/string_buffer.h"
#include "sound/audio/audio_mixer.h"
#include "sound/audio/file_playout.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/notify_capture.h"
#include "tests/support/test_deadline.h"

namespace {

std::vector<int16_t> mix(int frames) {
  std::vector<int16_t> out(size_t(frames) * 2);
  vesk_audio_mixer_mix_buffer(out.data(), frames);
  return out;
}

// Tests the condition before each 5 ms sleep and once more after the limit, so a condition met
// during the last sleep still counts.
template <typename F>
int poll_until(F done, int timeout_ms = kTestWaitLimitMs) {
  for (test_deadline limit(timeout_ms); !limit.passed();) {
    if (done()) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

class FilePlayout : public ::testing::Test {
 protected:
  void SetUp() override {
    vesk_audio_mixer_start();
    ASSERT_TRUE(make_ogg(music, 44100, 2, 0.25, {"sine", "440", "sine", "550", "vol", "0.4"}));
    // Quiet enough that the mixer's limiter leaves the samples alone.
    ASSERT_TRUE(make_ogg(mono, 44100, 1, 0.1, {"sine", "330", "vol", "0.4"}));
  }
  void TearDown() override { vesk_audio_mixer_stop(); }

  // Ends a playout the way its channel does, waiting for its thread so nothing outlives the test.
  void finish(vesk_file_playout_object *p) {
    // The order matters: the stop marks the playout as ended, mixing one frame lets the mixer move
    // it to its done list, and releasing that list drops the mixer's reference. The thread's
    // reference goes last, at a time of its own, hence the poll.
    if (p->is_playing()) p->stop_playout_immediate();
    mix(1);
    vesk_audio_mixer_release_finished();
    // (The thread says it has ended, then lets its reference go.)
    EXPECT_TRUE(poll_until([&] { return !p->is_thread_running() && p->get_references() == 1; }));
    EXPECT_EQ(1, p->get_references());
    p->discard();
  }

  // Must stay declared before the two paths, whose initialisers call it.
  sound_scratch_dir dir;
  std::string music = dir.file("music.ogg");
  std::string mono = dir.file("mono.ogg");
};

TEST(FilePlayoutSetup, TinyRingIsRefusedAndReplaced) {
  notify_capture_clear();
  auto *p = new vesk_file_playout_object(10);
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_file_playout_object::vesk_file_playout_object(), incoming buffer size of 10 is too small."));
  EXPECT_EQ(32, p->get_ring_size());
  vesk_fixed_string error;
  // The refused size does not make the object unusable: it still answers with an ordinary error,
  // here for the lack of a file.
  EXPECT_EQ(0, p->start_hard(error));
  EXPECT_STREQ("nothing to play out, no filename set", error.data());
  p->discard();
}

TEST(FilePlayoutSetup, FadeSteps) {
  auto *p = new vesk_file_playout_object(100);
  // A step is 0x40000000 divided by the fade's length in samples at 44100 Hz: 1000 ms gives
  // 1073741824 / 44100 = 24347, and 1 ms counts as 44 samples. Zero and negative times give step
  // 0.
  const struct {
    int ms, step;
  } cases[] = {{1000, 24347}, {0, 0}, {-5, 0}, {1, 0x40000000 / 44}, {2000, 0x40000000 / 88200}};
  for (const auto &c : cases) {
    p->set_fadein_time(c.ms);
    p->set_fadeout_time(c.ms);
    EXPECT_EQ(c.step, p->get_fadein_step()) << c.ms;
    EXPECT_EQ(c.step, p->get_fadeout_step()) << c.ms;
  }
  notify_capture_clear();
  p->set_fadein_time(7200 * 1000 + 1);
  EXPECT_TRUE(notify_capture_contains("fade-in times exceeding two hours are not supported."));
  // The refused time leaves the step of the last accepted one, 2000 ms, in place.
  EXPECT_EQ(0x40000000 / 88200, p->get_fadein_step());
  p->discard();
}

// A 1000 ms fade-in reaches full level at its 43758th sample and stays there.
TEST(FilePlayoutSetup, FadeInOfOneSecond) {
  auto *p = new vesk_file_playout_object(100);
  p->set_fadein_time(1000);
  p->unsuspend_soft();  // fading in from silence
  int last = -1;
  int n = 0;
  int full_at = 0;
  // Full level comes 342 samples before the 44100 of a whole second. The cap of 50000 ends the
  // loop if it never comes; full_at then stays 0 and the check below fails.
  for (n = 1; n <= 50000 && !full_at; n++) {
    int m = p->gain_step();
    EXPECT_GE(m, last);
    last = m;
    if (m == vesk_file_playout_object::kUnityMultiplier) full_at = n;
  }
  EXPECT_EQ(43758, full_at);
  EXPECT_EQ(vesk_file_playout_object::kFullGain, p->get_gain());
  EXPECT_EQ(vesk_file_playout_object::kUnityMultiplier, p->gain_step());
  p->discard();
}

TEST_F(FilePlayout, HardStartPlaysTheFileAtFullLevel) {
  std::vector<int16_t> expected = stereo_decode(music);
  ASSERT_EQ(size_t(2 * 11025), expected.size());
  auto *p = new vesk_file_playout_object(88200);
  vesk_fixed_string error;
  ASSERT_TRUE(p->open_file(music.c_str(), error)) << error.data();
  // Without a fade-in the mixed samples can be compared with the decoded file one by one.
  p->set_fadein_time(0);
  ASSERT_TRUE(p->start_hard(error));
  EXPECT_EQ(1, p->is_playing());
  // The 100 frames beyond the file's 11025 run past its end, so the comparison takes only the
  // leading part.
  std::vector<int16_t> out = mix(11025 + 100);
  EXPECT_EQ(expected, std::vector<int16_t>(out.begin(), out.begin() + expected.size()));
  // The end of the file: once the decoder thread has found it, the playout drains and leaves
  // the mixer.
  EXPECT_TRUE(poll_until([&] { return p->is_drained(); }));
  mix(1);
  EXPECT_EQ(1, vesk_audio_mixer_count_objects().done);
  vesk_audio_mixer_release_finished();
  EXPECT_EQ(0, p->is_playing());
  finish(p);
}

TEST_F(FilePlayout, SoftSuspendFadesOutThenStaysSilentInTheMixer) {
  auto *p = new vesk_file_playout_object(88200);
  vesk_fixed_string error;
  ASSERT_TRUE(p->open_file(music.c_str(), error));
  p->set_fadein_time(10);
  p->set_fadeout_time(10);
  ASSERT_TRUE(p->start_soft(error));
  std::vector<int16_t> out = mix(1000);
  EXPECT_EQ(0, out[0]);  // fades in from silence
  p->suspend_soft();
  out = mix(1000);
  EXPECT_EQ(1, p->is_suspended());
  // 10 ms at 44100 Hz are 441 frames of two samples, so from index 882 on the output must be
  // silent, while the playout still counts as active.
  for (size_t i = 2 * 441; i < out.size(); i++) ASSERT_EQ(0, out[i]) << i;
  EXPECT_EQ(1, vesk_audio_mixer_count_objects().active);
  p->unsuspend_soft();
  out = mix(1000);
  EXPECT_EQ(0, p->is_suspended());
  EXPECT_EQ(vesk_file_playout_object::kFullGain, p->get_gain());
  EXPECT_NE(0, out[1998]);
  finish(p);
}

TEST_F(FilePlayout, LoopStartsTheFileAgainWithoutLeavingTheMixer) {
  std::vector<int16_t> once = stereo_decode(mono);
  ASSERT_EQ(size_t(2 * 4410), once.size());
  auto *p = new vesk_file_playout_object(88200);
  vesk_fixed_string error;
  ASSERT_TRUE(p->open_file(mono.c_str(), error));
  p->set_loop(1);
  ASSERT_TRUE(p->start_hard(error));
  // A second open shows that the decoder has gone back to the start, before the mix asks for two
  // whole passes of 4410 frames.
  ASSERT_TRUE(poll_until([&] { return p->get_open_count() >= 2; }));
  std::vector<int16_t> out = mix(2 * 4410);
  EXPECT_EQ(once, std::vector<int16_t>(out.begin(), out.begin() + once.size()));
  EXPECT_EQ(once, std::vector<int16_t>(out.begin() + once.size(), out.end()));
  EXPECT_EQ(0, vesk_audio_mixer_count_objects().done);
  EXPECT_EQ(1, vesk_audio_mixer_count_objects().active);
  finish(p);
}

TEST_F(FilePlayout, FadeOutStopEndsThePlayout) {
  auto *p = new vesk_file_playout_object(88200);
  vesk_fixed_string error;
  ASSERT_TRUE(p->open_file(music.c_str(), error));
  p->set_fadeout_time(5);
  ASSERT_TRUE(p->start_hard(error));
  mix(100);
  p->stop_playout_fadeout();
  // 5 ms are about 220 frames, so 400 frames cover the whole fade-out and end in silence.
  std::vector<int16_t> out = mix(400);
  EXPECT_EQ(1, p->is_finished());
  EXPECT_EQ(0, out[2 * 399]);
  EXPECT_EQ(1, vesk_audio_mixer_count_objects().done);
  finish(p);
}

TEST_F(FilePlayout, OpenFailureKeepsTheReason) {
  auto *p = new vesk_file_playout_object(88200);
  vesk_fixed_string error;
  EXPECT_EQ(0, p->open_file(dir.file("none.ogg").c_str(), error));
  EXPECT_STREQ("unable to open file", error.data());
  // Clearing the text first proves that the second message comes from the playout, which has kept
  // the reason of the failed open.
  error.clear();
  EXPECT_EQ(0, p->start_hard(error));
  EXPECT_STREQ("unable to open file", error.data());
  p->discard();
}

}  // namespace
