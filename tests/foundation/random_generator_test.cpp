/*
 * Checks the random generator against an independent model of its arithmetic, then checks the
 * ranges, seeding, saved state and text helpers built on it. The exact tests give the generator
 * and the model the same eight words, carry and index and advance both together, so one extra or
 * missing draw on either side shows up in the later comparisons. The other tests check properties
 * that hold whatever the draws are. The free functions at the end share one global generator,
 * which is reset before its output is compared with a new instance.
 */
#include "foundation/random_generator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "foundation/library_notify.h"
#include "tests/support/notify_capture.h"

namespace {

// The generator's arithmetic written out independently: one lag-8 multiply-with-carry step.
struct reference_mwc {
  // Eight words used in turn as a ring; index, kept in 0 to 7, is the one the next step replaces.
  uint32_t w[8];
  uint32_t carry;
  int index;
  // The product plus carry fits in 64 bits: the low half becomes both the new word and the output,
  // the high half the next carry. With word 2 and carry 12345, t is 1618873665, so that is the
  // output and the new carry is 0.
  uint32_t step() {
    uint64_t t = uint64_t{w[index]} * 809430660u + carry;
    w[index] = static_cast<uint32_t>(t);
    carry = static_cast<uint32_t>(t >> 32);
    uint32_t out = w[index];
    index = (index + 1) & 7;
    return out;
  }
};

// Small and very large words together make steps with a zero carry as well as steps with a big
// one.
const uint32_t kWords[8] = {0x12345678, 0x9abcdef0, 0x0fedcba9, 0x87654321, 1, 2, 0xffffffff, 0x80000000};

TEST(random_generator, StepsFollowTheArithmetic) {
  Random r;
  // Starting at index 5 makes the ring wrap after three steps; after 100 steps both indexes stand
  // at 1.
  r.set_state(kWords, 12345, 5);
  reference_mwc ref;
  memcpy(ref.w, kWords, sizeof kWords);
  ref.carry = 12345;
  ref.index = 5;
  for (int i = 0; i < 100; i++) ASSERT_EQ(r.next_uint32(), ref.step()) << i;
  EXPECT_EQ(r.carry(), ref.carry);
  EXPECT_EQ(r.index(), ref.index);
}

TEST(random_generator, FixedInitialState) {
  Random r;
  // Word 0 is the seed itself, and each later word comes from the one before, modulo 2^32. The
  // alternate reset starts from the same seed with another multiplier and increment.
  uint32_t x = Random::STATE_SEED;
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(r.state_word(i), x);
    x = x * 1664525u + 1013904223u;
  }
  EXPECT_EQ(r.carry(), Random::CARRY_SEED);
  EXPECT_EQ(r.index(), 0);
  Random alt;
  alt.reset_alternate();
  x = Random::STATE_SEED;
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(alt.state_word(i), x);
    x = x * 69069u + 12345u;
  }
}

TEST(random_generator, RndFormulas) {
  Random r;
  r.set_state(kWords, 77, 2);
  reference_mwc ref;
  memcpy(ref.w, kWords, sizeof kWords);
  ref.carry = 77;
  ref.index = 2;
  // Up to 10000 one step is enough: its top 16 bits are scaled to the range. For range 6, a top
  // half of 32768 gives 32768 * 6 / 65536 = 3, plus 1, so 4.
  for (int range : {2, 6, 100, 10000}) {
    uint32_t h = ref.step() >> 16;
    EXPECT_EQ(r.rnd(range), static_cast<int>(h * static_cast<uint32_t>(range) / 65536u) + 1) << range;
  }
  // Above 10000 two steps are used, the top half of the first mixed into the whole second word.
  // The first must be drawn in its own statement, because the order decides the result.
  for (int range : {10001, 20000, 1000000}) {
    uint32_t h = ref.step() >> 16;
    uint32_t v = h ^ ref.step();
    EXPECT_EQ(r.rnd(range), static_cast<int>(static_cast<double>(v) * range / 4294967296.0) + 1) << range;
  }
  EXPECT_EQ(r.index(), ref.index);
  // fraction: the word shifted right by one, over 2^31.
  EXPECT_DOUBLE_EQ(r.fraction(), (ref.step() >> 1) / 2147483648.0);
}

// A range of 1 or less has one possible answer, so it must leave the sequence untouched;
// rnd(20000) then moves the index by exactly two.
TEST(random_generator, SmallRangesTakeNoStep) {
  Random r(99);
  int index = r.index();
  uint32_t carry = r.carry();
  EXPECT_EQ(r.rnd(1), 1);
  EXPECT_EQ(r.rnd(0), 1);
  EXPECT_EQ(r.rnd(-5), 1);
  EXPECT_EQ(r.index(), index);
  EXPECT_EQ(r.carry(), carry);
  r.rnd(20000);
  EXPECT_EQ(r.index(), (index + 2) % 8);
}

TEST(random_generator, RangesAndDice) {
  Random r(4);
  std::set<int> seen;
  for (int i = 0; i < 2000; i++) {
    int v = r.rnd(6);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 6);
    seen.insert(v);
    // The bounds may come in either order; both ends can be returned.
    int b = r.rnd_between(10, -3);
    ASSERT_GE(b, -3);
    ASSERT_LE(b, 10);
    double f = r.fraction();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
  }
  // The seed is fixed, so whether all six faces turn up is the same on every run.
  EXPECT_EQ(seen.size(), 6u);
  // No dice, or more than the accepted number, gives 0, a total that real dice cannot reach.
  EXPECT_EQ(r.dice(0, 6), 0);
  EXPECT_EQ(r.dice(501, 6), 0);
  int d = r.dice(3, 6);
  EXPECT_GE(d, 3);
  EXPECT_LE(d, 18);
}

TEST(random_generator, HugeRangeIsReportedAndUsed) {
  notify_capture_clear();
  Random r(1);
  // The range is reported, yet a usable roll still comes back.
  int v = r.rnd(1 << 30);
  EXPECT_GE(v, 1);
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text,
            "Error in Random::rnd(sint31 range), range 1073741824 was greater than 1<<30, probable negative input value.");
  EXPECT_EQ(log[0].level, NOTIFY_SANITY);
  EXPECT_EQ(log[0].module_id, NOTIFY_MODULE_VESK_CORE);
}

TEST(random_generator, SeededSequencesRepeat) {
  Random a(42), b(42), c(43);
  Random t1("hello"), t2("hello"), t3("hellp");
  bool differs = false, text_differs = false;
  for (int i = 0; i < 50; i++) {
    uint32_t x = a.next_uint32();
    EXPECT_EQ(x, b.next_uint32());
    // |= does not short-circuit, so c is drawn every time and stays in step with a. A single
    // chance match between different seeds does no harm.
    differs |= x != c.next_uint32();
    uint32_t y = t1.next_uint32();
    EXPECT_EQ(y, t2.next_uint32());
    text_differs |= y != t3.next_uint32();
  }
  EXPECT_TRUE(differs);
  EXPECT_TRUE(text_differs);
  Random m(1, 2), n(1, 2);
  EXPECT_EQ(m.next_uint32(), n.next_uint32());
}

TEST(random_generator, SaveAndRestoreReplay) {
  Random r(7);
  // Moves off the seeded state first, so a restore that merely reseeded would not replay these
  // values.
  r.next_uint32();
  r.save_state();
  std::vector<uint32_t> first;
  for (int i = 0; i < 20; i++) first.push_back(r.next_uint32());
  r.restore_state();
  for (int i = 0; i < 20; i++) EXPECT_EQ(r.next_uint32(), first[static_cast<size_t>(i)]);
}

TEST(random_generator, MixAndStirArithmetic) {
  Random r;
  r.set_state(kWords, 5, 3);
  reference_mwc ref;
  memcpy(ref.w, kWords, sizeof kWords);
  ref.carry = 5;
  ref.index = 3;
  uint32_t x = 0xCAFEF00D;
  // The mixing words start one step past the given value and go into words 0 to 7 in place,
  // whatever the index is; eight steps then pass over the whole ring.
  for (int i = 0; i < 8; i++) {
    x = x * 1664525u + 1013904223u;
    ref.w[i] ^= x;
  }
  for (int i = 0; i < 8; i++) ref.step();
  r.mix(0xCAFEF00D);
  for (int i = 0; i < 8; i++) EXPECT_EQ(r.state_word(i), ref.w[i]);
  // The index is 3 here, yet stir changes word 0. Seventeen steps follow, two full rounds and one
  // more.
  ref.w[0] ^= 0x55;
  for (int i = 0; i < 17; i++) ref.step();
  r.stir(0x55);
  for (int i = 0; i < 8; i++) EXPECT_EQ(r.state_word(i), ref.w[i]);
  EXPECT_EQ(r.carry(), ref.carry);
}

// Two default instances start out identical, so only reseed() can make them differ.
TEST(random_generator, EntropyMakesInstancesDiffer) {
  Random a, b;
  a.reseed();
  b.reseed();
  EXPECT_NE(a.next_uint32() ^ (uint64_t{a.next_uint32()} << 1), b.next_uint32() ^ (uint64_t{b.next_uint32()} << 1));
}

TEST(random_generator, CharacterSets) {
  vesk_fixed_string b32, hex, id, b64;
  random_base32_chars(b32, 2000);
  random_hex_chars(hex, 2000);
  random_id_chars(id, 3000);
  random_base64_chars(b64, 2000);
  for (int i = 0; i < b32.length(); i++) {
    char c = b32.data()[i];
    ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'v')) << c;
  }
  for (int i = 0; i < hex.length(); i++) ASSERT_TRUE(isxdigit(hex.data()[i]) && !isupper(hex.data()[i]));
  // The id alphabet leaves out h, j and s, and two g's never stand side by side.
  for (int i = 0; i < id.length(); i++) {
    char c = id.data()[i];
    ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'));
    ASSERT_TRUE(c != 'h' && c != 'j' && c != 's') << c;
    if (i) {
      ASSERT_FALSE(c == 'g' && id.data()[i - 1] == 'g');
    }
  }
  for (int i = 0; i < b64.length(); i++) ASSERT_NE(b64.data()[i], '=');
  EXPECT_EQ(b32.length(), 2000);
}

TEST(random_generator, Base32DropsWhatDoesNotFit) {
  // Room for 20 with 4 already used: 16 of the 32 characters fit and the rest are dropped.
  vesk_string_buffer b(20);
  b.set_no_overflow_warning(1);
  b.append("abcd");
  random_base32_chars(b, 32);
  EXPECT_EQ(b.length(), 20);
}

TEST(random_generator, GlobalOperationsFromThreads) {
  EXPECT_EQ(random_number(0), 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([] {
      for (int i = 0; i < 1000; i++) {
        int v = random_number(10);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 10);
        random_uint32();
      }
    });
  // All threads must have finished before the reset, or a late draw would move the global
  // generator off its initial state.
  for (auto &t : threads) t.join();
  global_random_reset();
  Random fresh;
  EXPECT_EQ(random_uint32(), fresh.next_uint32());
}

}  // namespace
