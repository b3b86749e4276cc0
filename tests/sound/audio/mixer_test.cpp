/*
 * Checks the mixer's limiter, its summing and the life of the objects it plays, then the wall
 * bump, buffer playouts and synthesised sounds built on it. Objects join the mixer when they are
 * made and wait as pending; mixing a buffer makes them active and moves those that end to the done
 * list. They are released later, by the release call, by the next object added or by stopping the
 * mixer. The tests mix on their own thread, so sample positions and counts are exact.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sound/audio/audio_buffer_playout.h"
#include "sound/audio/audio_mixer.h"
#include "sound/audio/audio_synth.h"
#include "sound/audio/audio_wall_bump.h"
#include "sound/audio/oggdec_buffer.h"

namespace {

// An object that plays a fixed list of samples and records its release.
class scripted_object : public vesk_audio_object {
 public:
  // Registers itself, so tests can create one with new and drop the pointer: the mixer gives up
  // the reference later.
  scripted_object(std::vector<int16_t> values, int *released) : values(std::move(values)), released(released) {
    vesk_audio_mixer_add_object(this);
  }
  void release() override {
    (*released)++;
    // The count alone is not enough; the base class still has to drop the reference.
    vesk_audio_object::release();
  }
  int get_sample(int16_t &left, int16_t &right) override {
    // Returning 0 tells the mixer that the object has ended, and the frame gets nothing from it.
    if (index >= values.size()) return 0;
    left = values[index];
    // The negated right channel makes swapped or merged channels visible.
    right = int16_t(-values[index]);
    index++;
    return 1;
  }

 private:
  std::vector<int16_t> values;
  size_t index = 0;
  int *released;
};

// Mixes frames straight through the callback's body, as PortAudio would.
std::vector<int16_t> mix(int frames) {
  // Prefilled with 777 so that a frame the mixer failed to write, or added to instead of
  // replacing, would show.
  std::vector<int16_t> out(size_t(frames) * 2, 777);
  vesk_audio_mixer_mix_buffer(out.data(), frames);
  return out;
}

std::vector<int16_t> left_channel(const std::vector<int16_t> &out) {
  std::vector<int16_t> left;
  for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  return left;
}

class Mixer : public ::testing::Test {
 protected:
  void SetUp() override { vesk_audio_mixer_start(); }
  void TearDown() override {
    vesk_audio_mixer_stop();
    vesk_audio_mixer_counts c = vesk_audio_mixer_count_objects();
    EXPECT_EQ(0, c.pending + c.active + c.finished + c.done);
  }
  // Objects still in the mixer are released in TearDown, so the count outlives the test body.
  int released = 0;
};

TEST(MixerLimiter, CurveValues) {
  // Sums up to 16384 pass unchanged; above that each doubling adds only 4096, up to 32767. For
  // -40000 the size lies 7232 above 32768, where the slope is 1/8: 20480 + 904 = 21384, with the
  // sign put back. INT32_MIN is listed because its negation does not fit an int32_t.
  const struct {
    int32_t sum;
    int16_t out;
  } cases[] = {
      {0, 0},         {16383, 16383},  {16384, 16384},   {32767, 20479},   {32768, 20480},
      {65535, 24575}, {65536, 24576},  {131071, 28671},  {131072, 28672},  {262143, 32767},
      {262144, 32767}, {-40000, -21384}, {-262143, -32767}, {-2000000, -32767}, {INT32_MIN, -32767},
  };
  for (const auto &c : cases) EXPECT_EQ(c.out, vesk_audio_mixer_soft_limit(c.sum)) << c.sum;
}

TEST_F(Mixer, SumsObjectsInOrderAndHandsFinishedOnesBack) {
  new scripted_object({1000, 2000, 3000}, &released);
  new scripted_object({10, 20}, &released);
  new scripted_object({}, &released);  // finishes at its first call, contributes nothing
  std::vector<int16_t> out = mix(4);
  EXPECT_EQ((std::vector<int16_t>{1010, -1010, 2020, -2020, 3000, -3000, 0, 0}), out);
  vesk_audio_mixer_counts c = vesk_audio_mixer_count_objects();
  EXPECT_EQ(0, c.active);
  EXPECT_EQ(3, c.done);
  // Mixing only sets ended objects aside; their release waits for the call below.
  EXPECT_EQ(0, released);
  vesk_audio_mixer_release_finished();  // the per-second hook
  EXPECT_EQ(3, released);
}

TEST_F(Mixer, LoudSumsAreLimited) {
  // Ten times 30000 is 300000, beyond the 262143 at which the curve reaches its top.
  for (int i = 0; i < 10; i++) new scripted_object({30000}, &released);
  std::vector<int16_t> out = mix(1);
  EXPECT_EQ(32767, out[0]);
  EXPECT_EQ(-32767, out[1]);
}

// A stopped mixer (the disconnected screen) releases everything: queued, playing and done.
TEST_F(Mixer, StopReleasesEveryObject) {
  new scripted_object(std::vector<int16_t>(100, 5), &released);
  new scripted_object({1}, &released);
  mix(10);
  EXPECT_EQ(1, vesk_audio_mixer_count_objects().done);
  new scripted_object({2}, &released);  // adding first releases the finished one
  EXPECT_EQ(1, released);
  new scripted_object({3}, &released);
  vesk_audio_mixer_counts c = vesk_audio_mixer_count_objects();
  // The two new objects stay pending until the next mix, while the 100-sample one is still active
  // after 10 frames.
  EXPECT_EQ(2, c.pending);
  EXPECT_EQ(1, c.active);
  EXPECT_EQ(0, c.done);
  vesk_audio_mixer_stop();
  EXPECT_EQ(4, released);
  EXPECT_EQ(0, vesk_audio_mixer_is_running());
}

TEST_F(Mixer, WallBumpIsATriangleOf660Samples) {
  vesk_audio_play_wall_bump();
  std::vector<int16_t> out = mix(700);
  std::vector<int16_t> left = left_channel(out);
  // The wave moves 74 per sample: 111 * 74 = 8214 is the first value past 8192, where it turns
  // back to 8140.
  EXPECT_EQ(74, left[0]);
  EXPECT_EQ(8214, left[110]);
  EXPECT_EQ(8140, left[111]);
  EXPECT_NE(0, left[659]);
  EXPECT_EQ(0, left[660]);
  for (size_t i = 0; i < out.size(); i += 2) EXPECT_EQ(out[i], out[i + 1]);
  int lowest = 0;
  for (int16_t s : left) lowest = std::min<int>(lowest, s);
  EXPECT_LE(lowest, -8192 + 74);
  EXPECT_EQ(1, vesk_audio_mixer_count_objects().done);
}

TEST_F(Mixer, BufferPlayoutsYieldEveryFrame) {
  vesk_oggdec_buffer *mono = new vesk_oggdec_buffer(44100, 1, 10);
  vesk_oggdec_buffer *stereo = new vesk_oggdec_buffer(44100, 2, 10);
  // A buffer with no channels must end at once without disturbing the others.
  vesk_oggdec_buffer *empty = new vesk_oggdec_buffer(44100, 0, 10);
  for (int i = 0; i < 10; i++) {
    mono->samples[i] = int16_t(100 * (i + 1));
    stereo->samples[i] = int16_t(i % 2 ? -(i + 1) : (i + 1));
  }
  new vesk_audio_playout_from_buffer(mono);
  // One reference is the test's, the other the playout's.
  EXPECT_EQ(2, mono->references());
  std::vector<int16_t> out = mix(12);
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(100 * (i + 1), out[2 * i]);
    EXPECT_EQ(100 * (i + 1), out[2 * i + 1]);
  }
  EXPECT_EQ(0, out[20]);

  new vesk_audio_playout_from_buffer(stereo);
  new vesk_audio_playout_from_buffer(empty);
  out = mix(6);
  // Ten stereo samples are five frames, so the sixth frame is silent.
  EXPECT_EQ((std::vector<int16_t>{1, -2, 3, -4, 5, -6, 7, -8, 9, -10, 0, 0}), out);
  vesk_audio_mixer_release_finished();
  // The playouts gave their references back.
  EXPECT_EQ(1, mono->references());
  EXPECT_EQ(1, stereo->references());
  EXPECT_EQ(1, empty->references());
  mono->release();
  stereo->release();
  empty->release();
}

TEST_F(Mixer, SynthesisedKindsCountTheirSamples) {
  new vesk_audio_sine_wave(1000, 32768, 441.0);
  std::vector<int16_t> left = left_channel(mix(44100));
  // At 441 Hz a period is 100 samples, so a sine still playing here would not be at a zero
  // crossing; the 0 means it has ended.
  EXPECT_EQ(0, left[44099]);  // one sample less than 44100
  EXPECT_NE(0, left[44098] | left[44097]);
  EXPECT_EQ(0, left[0]);
  // The peak reaches the mixer as 32767 and leaves the limiter as 20479.
  EXPECT_EQ(vesk_audio_mixer_soft_limit(32767), *std::max_element(left.begin(), left.end()));

  new vesk_audio_noise_tick();
  new vesk_audio_white_noise(10, 16384);
  std::vector<int16_t> out = mix(500);
  // 10 ms of noise are 441 samples, so frame 441 is the first silent one.
  EXPECT_EQ(0, out[2 * 441]);
  EXPECT_EQ(2, vesk_audio_mixer_count_objects().done);  // the sine was released by the adds
}

}  // namespace
