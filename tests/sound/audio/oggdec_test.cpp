/*
 * Runs the Ogg Vorbis decoding code on generated sound files and compares the samples with a
 * reference decoder's, within a small rounding tolerance. It covers three ways in: a buffer that
 * holds a whole decoded file, a stream that hands out stereo pieces, and free functions working on
 * an OggVorbis_File. Missing, oversized, cut and damaged files must come back as result codes,
 * error texts or captured notices. The last tests build buffers directly, without a file, to check
 * fades and reference counting. Tests that look for a notice clear the capture first, so that an
 * older notice cannot satisfy them.
 */
#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/string_buffer.h"
#include "sound/audio/oggdec_buffer.h"
#include "sound/audio/oggdec_read.h"
#include "sound/audio/oggdec_stream.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/notify_capture.h"

namespace {

// Copies the samples, so the result stays valid after the buffer is released. sample_count counts
// single values over all channels, not frames.
std::vector<int16_t> buffer_samples(const vesk_oggdec_buffer *b) {
  return std::vector<int16_t>(b->samples, b->samples + b->sample_count);
}

struct decode_case {
  const char *name;
  int channels;
  std::vector<std::string> synth;
};

// Decoding must give exactly what the reference decoder gives, for the layouts the soundpack
// holds.
TEST(OggDecode, WholeFileEqualsOggdec) {
  sound_scratch_dir dir;
  // The stereo case has a different tone on each channel, so swapped channels would show as sample
  // differences.
  const decode_case cases[] = {
      {"stereo", 2, {"sine", "440", "sine", "660"}},
      {"mono", 1, {"pinknoise"}},
  };
  for (const decode_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(std::string(c.name) + ".ogg");
    ASSERT_TRUE(make_ogg(path, 44100, c.channels, 0.7, c.synth));
    // The reference is decoded from the same encoded file, so losses from the encoding play no
    // part in the comparison.
    std::vector<int16_t> reference = oggdec_samples(path);
    // 0.7 s at 44100 Hz is about 30870 values in mono and twice that in stereo; a nearly empty
    // reference would make the comparison prove little.
    ASSERT_GT(reference.size(), 20000u);
    vesk_oggdec_buffer *b = nullptr;
    ASSERT_EQ(OGGDEC_OK, vesk_oggdec_buffer::decode_from_file(b, path.c_str(), 10000000));
    EXPECT_EQ(c.channels, b->channels);
    EXPECT_EQ(44100, b->rate);
    int diff = max_sample_difference(reference, buffer_samples(b));
    // Differing lengths give a negative result, which would pass the upper bound alone, so both
    // bounds are needed.
    EXPECT_GE(diff, 0) << "lengths differ";
    EXPECT_LE(diff, kDecoderRoundingTolerance);
    printf("%s: %zu samples, largest difference from oggdec %d\n", c.name, reference.size(), diff);
    vesk_oggdec_buffer::release(b);
    EXPECT_EQ(nullptr, b);
  }
}

// The streaming reader gives stereo for either layout: a stereo file as it is, a mono file
// with every sample twice.
TEST(OggDecode, StreamReadsStereoPiecesEqualToOggdec) {
  sound_scratch_dir dir;
  for (int channels : {2, 1}) {
    SCOPED_TRACE(channels);
    std::string path = dir.file("s" + std::to_string(channels) + ".ogg");
    ASSERT_TRUE(make_ogg(path, 44100, channels, 0.5, {"sine", "300"}));
    std::vector<int16_t> reference = oggdec_samples(path);
    std::vector<int16_t> expected;
    for (int16_t s : reference) {
      expected.push_back(s);
      if (channels == 1) expected.push_back(s);
    }
    vesk_oggdec_stream stream;
    vesk_fixed_string error;
    ASSERT_TRUE(stream.open(path.c_str(), error)) << error.data();
    // total_samples counts the file's own values, so half a second of mono is about 22050 although
    // the reader hands out 44100.
    EXPECT_EQ(int64_t(reference.size()), stream.total_samples);
    EXPECT_EQ(channels, stream.channels);
    std::vector<int16_t> got;
    int16_t piece[1000];
    // read_stereo returns the number of values written, not frames, and 0 at the end.
    for (;;) {
      int n = stream.read_stereo(piece, 999);  // odd counts must still give whole frames
      if (n == 0) break;
      got.insert(got.end(), piece, piece + n);
    }
    int diff = max_sample_difference(expected, got);
    EXPECT_GE(diff, 0) << "lengths differ";
    EXPECT_LE(diff, kDecoderRoundingTolerance);
    // Reaching the end sets finished and clears open_flag without a close from the caller.
    EXPECT_EQ(1, stream.finished.load());
    EXPECT_EQ(0, stream.open_flag.load());
    EXPECT_EQ(int64_t(expected.size()), stream.position);
  }
}

TEST(OggDecode, StreamOpenFailuresNameTheReason) {
  sound_scratch_dir dir;
  write_bytes(dir.file("junk.ogg"), std::string(5000, 'x'));
  struct {
    const char *path;
    const char *text;
  } cases[] = {
      {nullptr, "unable to open file"},
      {"/nonexistent/file.ogg", "unable to open file"},
      {"junk.ogg", "file does not appear to contain an ogg bitstream"},
  };
  // One stream serves all the cases, so a failed open must leave it fit for another try, neither
  // open nor finished.
  vesk_oggdec_stream stream;
  for (const auto &c : cases) {
    std::string path = c.path ? (c.path[0] == '/' ? c.path : dir.file(c.path)) : "";
    vesk_fixed_string error;
    EXPECT_EQ(0, stream.open(c.path ? path.c_str() : nullptr, error));
    EXPECT_STREQ(c.text, error.data());
    EXPECT_EQ(0, stream.open_flag.load());
    EXPECT_EQ(0, stream.finished.load());
  }
}

TEST(OggDecode, ConversionsBetweenMonoAndStereo) {
  sound_scratch_dir dir;
  std::string mono = dir.file("m.ogg");
  std::string stereo = dir.file("st.ogg");
  ASSERT_TRUE(make_ogg(mono, 44100, 1, 0.2, {"sine", "500"}));
  ASSERT_TRUE(make_ogg(stereo, 44100, 2, 0.2, {"sine", "500", "sine", "700"}));
  std::vector<int16_t> mono_ref = oggdec_samples(mono);
  std::vector<int16_t> stereo_ref = oggdec_samples(stereo);

  OggVorbis_File state;
  ASSERT_TRUE(vesk_oggdec_file_open(&state, mono.c_str()));
  int16_t out[10];
  // Ten stereo values take only five mono samples, each written to left and right.
  ASSERT_EQ(10, vesk_oggdec_to_stereo_buffer(&state, out, 10));
  for (int i = 0; i < 5; i++) {
    EXPECT_NEAR(mono_ref[i], out[2 * i], kDecoderRoundingTolerance);
    EXPECT_EQ(out[2 * i], out[2 * i + 1]);
  }
  notify_capture_clear();
  EXPECT_EQ(0, vesk_oggdec_to_stereo_buffer(&state, out, 1));
  EXPECT_TRUE(notify_capture_contains("need buffer size of at least 2 for stereo data."));
  // The state is cleared before the next open reuses the same variable.
  ov_clear(&state);

  ASSERT_TRUE(vesk_oggdec_file_open(&state, stereo.c_str()));
  std::vector<int16_t> mono_out(3000);
  ASSERT_EQ(3000, vesk_oggdec_to_mono_buffer(&state, mono_out.data(), 3000));
  // 3000 mono values use up 6000 stereo ones, within the roughly 17640 that 0.2 s holds. The sum
  // is computed as int, so two loud samples such as 30000 and 30000 do not overflow before the
  // halving.
  for (int i = 0; i < 3000; i++)
    ASSERT_NEAR((stereo_ref[2 * i] + stereo_ref[2 * i + 1]) / 2, mono_out[i], kDecoderRoundingTolerance) << i;
  ov_clear(&state);


  notify_capture_clear();
  EXPECT_EQ(0, vesk_oggdec_file_open(&state, dir.file("missing.ogg").c_str()));
  EXPECT_TRUE(notify_capture_contains("Warning in vesk_oggdec_file_open() - unable to open file '"));
}

TEST(OggDecode, SizeLimitIsExactAndCheckedFirst) {
  sound_scratch_dir dir;
  std::string path = dir.file("one-second.ogg");
  ASSERT_TRUE(make_ogg(path, 44100, 2, 1.0, {"sine", "440"}));
  vesk_oggdec_buffer *b = nullptr;
  notify_capture_clear();
  // The path does not exist, yet the answer is "too large" and not "cannot open": the limit is
  // checked before the file is opened.
  EXPECT_EQ(OGGDEC_TOO_LARGE, vesk_oggdec_buffer::decode_from_file(b, "/nonexistent", 1023));
  EXPECT_TRUE(notify_capture_contains("max size smaller than 1024 bytes."));
  // One second takes 44100 frames * 2 channels * 2 bytes = 176400 bytes. One byte less is refused,
  // and exactly that size is accepted below.
  EXPECT_EQ(OGGDEC_TOO_LARGE, vesk_oggdec_buffer::decode_from_file(b, path.c_str(), 176399));
  EXPECT_TRUE(notify_capture_contains("file is too large for constraint, estimated size 176400."));
  EXPECT_EQ(nullptr, b);
  EXPECT_EQ(OGGDEC_OK, vesk_oggdec_buffer::decode_from_file(b, path.c_str(), 176400));
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(88200, b->sample_count);
  vesk_oggdec_buffer::release(b);
}

TEST(OggDecode, BrokenInputGivesTheResultCodes) {
  sound_scratch_dir dir;
  std::string good = dir.file("good.ogg");
  ASSERT_TRUE(make_ogg(good, 44100, 2, 0.5, {"sine", "440"}));
  std::string bytes = read_bytes(good);
  write_bytes(dir.file("text.ogg"), "not an ogg file at all");
  write_bytes(dir.file("cut.ogg"), bytes.substr(0, bytes.size() / 2));
  std::string damaged = bytes;
  // The checksums are left as they were, so the changed bytes no longer match them.
  for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; i++) damaged[i] = char(damaged[i] ^ 0x5A);
  write_bytes(dir.file("damaged.ogg"), damaged);

  vesk_oggdec_buffer *b = nullptr;
  EXPECT_EQ(OGGDEC_CANNOT_OPEN, vesk_oggdec_buffer::decode_from_file(b, dir.file("none.ogg").c_str(), 100000));
  EXPECT_EQ(OGGDEC_BAD_FORMAT, vesk_oggdec_buffer::decode_from_file(b, dir.file("text.ogg").c_str(), 100000));
  EXPECT_EQ(nullptr, b);
  // A cut or damaged file either decodes what it holds or fails cleanly; never more samples
  // than its header promised.
  for (const char *name : {"cut.ogg", "damaged.ogg"}) {
    int r = vesk_oggdec_buffer::decode_from_file(b, dir.file(name).c_str(), 1000000);
    EXPECT_TRUE(r == OGGDEC_OK || r == OGGDEC_BAD_FORMAT) << name << " " << r;
    if (b) {
      // Half a second of stereo is 22050 frames, or 44100 values.
      EXPECT_LE(b->sample_count, 44100);
    }
    // Brings b back to null, so the next round's check cannot see this round's buffer.
    vesk_oggdec_buffer::release(b);
  }
}

// Sets every page checksum right again after a test edited the bytes.
void fix_checksums(std::string &file) {
  // Expects whole pages: a 27-byte header whose last byte gives the number of segments, a table of
  // their sizes, then the body. With sizes 255 and 10, the header takes 29 bytes, the body 265,
  // and the next search starts 294 bytes on. Skipping the body keeps a chance "OggS" inside it
  // from being taken for a page.
  size_t at = 0;
  while ((at = file.find("OggS", at)) != std::string::npos && file.size() - at >= 27) {
    auto *base = reinterpret_cast<unsigned char *>(&file[at]);
    size_t segments = base[26], body = 0;
    for (size_t i = 0; i < segments; i++) body += base[27 + i];
    // The page points into the string itself, so the new checksum is written in place.
    ogg_page page{base, long(27 + segments), base + 27 + segments, long(body)};
    ogg_page_checksum_set(&page);
    at += 27 + segments + body;
  }
}

// A codebook of zero dimensions makes the integer decoder divide by zero in the middle of a
// read; such a file is refused before the decoder sees it, on every way in.
TEST(OggDecode, DamagedCodebookIsRefusedBeforeDecoding) {
  sound_scratch_dir dir;
  std::string file = read_bytes(QM_SOURCE_DIR "/tests/fuzz/seeds/ogg_input.ogg");
  write_bytes(dir.file("sound.ogg"), file);
  // Packet type 5 is the Vorbis setup header, which holds the codebooks. Searching for "BCV", the
  // mark that begins a codebook, only from here on avoids a chance match in the earlier headers.
  size_t setup = file.find("\x05vorbis");
  ASSERT_NE(std::string::npos, setup);
  size_t book = file.find("BCV", setup);
  ASSERT_NE(std::string::npos, book);
  file[book + 3] = 0;  // dimensions, 16 bits
  file[book + 4] = 0;
  // With stale checksums the Ogg layer would drop the page, and the codebook check would not be
  // what refuses the file.
  fix_checksums(file);
  write_bytes(dir.file("damaged.ogg"), file);

  vesk_oggdec_buffer *b = nullptr;
  // The unchanged copy must decode, which ties the refusal below to the two zeroed bytes.
  EXPECT_EQ(OGGDEC_OK, vesk_oggdec_buffer::decode_from_file(b, dir.file("sound.ogg").c_str(), 100000));
  vesk_oggdec_buffer::release(b);
  notify_capture_clear();
  EXPECT_EQ(OGGDEC_BAD_FORMAT, vesk_oggdec_buffer::decode_from_file(b, dir.file("damaged.ogg").c_str(), 100000));
  EXPECT_TRUE(notify_capture_contains("damaged codebook, file refused."));
  vesk_oggdec_stream stream;
  vesk_fixed_string error;
  EXPECT_EQ(0, stream.open(dir.file("damaged.ogg").c_str(), error));
  EXPECT_STREQ("file has a damaged codebook", error.data());
  OggVorbis_File state;
  EXPECT_EQ(0, vesk_oggdec_file_open(&state, dir.file("damaged.ogg").c_str()));
}

TEST(OggDecode, FadesShapeTheEdges) {
  // 10 ms at 1000 Hz: 10 frames of stereo.
  vesk_oggdec_buffer *b = new vesk_oggdec_buffer(1000, 2, 40);
  for (int i = 0; i < 40; i++) b->samples[i] = 1000;
  b->apply_fade_in(5);
  b->apply_fade_out(5);
  // The 40 values are 20 stereo frames, and 5 ms at 1000 Hz is 5 frames. Frame 1 gets 1000 * 1 / 5
  // = 200, and the fade out mirrors this, ending at 0 on the last frame.
  const int16_t expected[20] = {0, 200, 400, 600, 800, 1000, 1000, 1000, 1000, 1000,
                                1000, 1000, 1000, 1000, 1000, 800, 600, 400, 200, 0};
  for (int f = 0; f < 20; f++) {
    EXPECT_EQ(expected[f], b->samples[2 * f]) << f;
    EXPECT_EQ(expected[f], b->samples[2 * f + 1]) << f;
  }
  // A fade shorter than a frame changes nothing.
  b->apply_fade_in(0);
  EXPECT_EQ(1000, b->samples[12]);
  b->release();

  // 5 ms at 44100 Hz shapes 220 frames.
  vesk_oggdec_buffer *c = new vesk_oggdec_buffer(44100, 1, 500);
  for (int i = 0; i < 500; i++) c->samples[i] = 10000;
  c->apply_fade_in(5);
  EXPECT_EQ(0, c->samples[0]);
  // 44100 * 5 / 1000 is 220.5, cut to 220 frames. Frame 219 gets 10000 * 219 / 220 = 9954.5,
  // rounded to 9955; frame 220 is the first left alone.
  EXPECT_EQ(9955, c->samples[219]);
  EXPECT_EQ(10000, c->samples[220]);
  c->release();
}

TEST(OggDecode, ReferencesCountDownToTheLastHolder) {
  vesk_oggdec_buffer *b = new vesk_oggdec_buffer(44100, 2, 0);
  EXPECT_EQ(nullptr, b->samples);
  EXPECT_EQ(0, b->sample_count);
  b->add_ref();
  b->add_ref();
  // The creator holds the first reference, so two more make three.
  EXPECT_EQ(3, b->references());
  b->release();
  b->release();
  EXPECT_EQ(1, b->references());
  // Unlike the member call, the static form also sets the caller's pointer to null.
  vesk_oggdec_buffer::release(b);  // the last: freed (the sanitizer build checks)
  EXPECT_EQ(nullptr, b);
}

}  // namespace
