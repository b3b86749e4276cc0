/*
 * Produces pseudo-random numbers and random text from a state of eight words, a carry and an
 * index. Integer seeds and entropy bytes enter that state through mix, and numbers are drawn from
 * it by next_uint32, which changes it, so the same seed and order of calls repeat the same
 * results. A second copy of the state can be saved and returned to. The free functions at the end
 * work on one shared instance under a mutex that is not recursive, so code holding it must call
 * the instance's methods, not those functions.
 */
#include "foundation/random_generator.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/base64.h"
#include "foundation/clock.h"
#include "foundation/library_notify.h"

namespace {

constexpr uint32_t LCG_MULTIPLIER = 1664525u;
constexpr uint32_t LCG_INCREMENT = 1013904223u;
constexpr uint32_t ALTERNATE_MULTIPLIER = 69069u;
constexpr uint32_t ALTERNATE_INCREMENT = 12345u;
constexpr int RANGE_REPORT_LIMIT = (1 << 30) - 1;
constexpr int ONE_STEP_RANGE_LIMIT = 10000;
constexpr int URANDOM_BYTES = 32;

}  // namespace

// Runs during static initialization, so static initializers in other source files cannot count on
// it having happened yet. The saved copy remains the fixed state, since mix_entropy does not save.
Random global_random = [] {
  Random r;
  r.mix_entropy();
  return r;
}();
std::mutex global_random_mutex;

// Writes the live and the saved copy alike, so restore_state has a defined state to return to even
// before any save_state.
void Random::fixed_state(uint32_t multiplier, uint32_t increment) {
  uint32_t x = STATE_SEED;
  for (int i = 0; i < LAG; i++) {
    state_[i] = x;
    saved_state_[i] = x;
    x = x * multiplier + increment;
  }
  index_ = saved_index_ = 0;
  carry_ = saved_carry_ = CARRY_SEED;
}

Random::Random() { fixed_state(LCG_MULTIPLIER, LCG_INCREMENT); }

Random::Random(uint32_t seed) : Random() {
  mix(seed);
  save_state();
}

Random::Random(uint32_t seed1, uint32_t seed2) : Random() {
  mix(seed1);
  mix(seed2);
  save_state();
}

Random::Random(uint32_t seed1, uint32_t seed2, uint32_t seed3) : Random() {
  mix(seed1);
  mix(seed2);
  mix(seed3);
  save_state();
}

// Byte i goes into word i % 8, and the high half of each product carries into the next byte's, so
// order matters. Null counts as empty text: only the closing mix applies then.
Random::Random(const char *text) : Random() {
  int c = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : ""); *p; p++) {
    uint64_t t = static_cast<uint64_t>(*p ^ state_[c]) * MULTIPLIER + carry_;
    state_[c] = static_cast<uint32_t>(t);
    carry_ = static_cast<uint32_t>(t >> 32);
    index_ = c;
    c = (c + 1) % LAG;
  }
  mix(TEXT_SEED_MIX);
  save_state();
}

void Random::reset_alternate() { fixed_state(ALTERNATE_MULTIPLIER, ALTERNATE_INCREMENT); }

void Random::reseed() {
  fixed_state(LCG_MULTIPLIER, LCG_INCREMENT);
  mix_entropy();
}

// The low half of the product replaces the word and the high half becomes the carry. The sum
// cannot overflow 64 bits, as even the largest word and carry give less than 2^32 * (MULTIPLIER +
// 1).
uint32_t Random::next_uint32() {
  uint64_t t = static_cast<uint64_t>(state_[index_]) * MULTIPLIER + carry_;
  uint32_t word = static_cast<uint32_t>(t);
  state_[index_] = word;
  carry_ = static_cast<uint32_t>(t >> 32);
  index_ = (index_ + 1) % LAG;
  return word;
}

int Random::rnd(int range) {
  if (range < 2) return 1;
  if (range > RANGE_REPORT_LIMIT) {
    char message[160];
    snprintf(message, sizeof message,
             "Error in Random::rnd(sint31 range), range %u was greater than 1<<30, probable negative input value.",
             static_cast<unsigned>(range));
    app_hook_library_notify(message, NOTIFY_SANITY, NOTIFY_MODULE_VESK_CORE);
  }
  // The upper 16 bits are scaled to the range: for range 6, h = 65535 gives 393210 / 65536 = 5, so
  // 6, and h = 0 gives 1. Up to 10000 the product stays well within 32 bits.
  uint32_t h = next_uint32() >> 16;
  if (range <= ONE_STEP_RANGE_LIMIT) return static_cast<int>((h * static_cast<uint32_t>(range)) / 65536u) + 1;
  // Sixteen bits are too coarse for larger ranges, so a second step fills all 32. v / 2^32 stays
  // below 1, which keeps the result within range.
  uint32_t v = h ^ next_uint32();
  return static_cast<int>(static_cast<double>(v) * static_cast<double>(range) * (1.0 / 4294967296.0)) + 1;
}

// The bounds may come in either order: 5 and 3 give low 3 and span 3, so 3..5. Equal bounds return
// that value without a step. The 64-bit arithmetic keeps the span of distant bounds from
// overflowing before it is capped to what rnd accepts.
int Random::rnd_between(int a, int b) {
  int64_t low = a < b ? a : b, high = a < b ? b : a;
  int64_t span = high - low + 1;
  if (span > 0x7fffffff) span = 0x7fffffff;
  return static_cast<int>(low + rnd(static_cast<int>(span)) - 1);
}

// Dropping one bit leaves at most 2^31 - 1, so the quotient stays below 1.
double Random::fraction() { return static_cast<double>(next_uint32() >> 1) * (1.0 / 2147483648.0); }

int Random::dice(int count, int sides) {
  if (count < 1 || count > 500) return 0;
  // 500 rolls of a large die exceed 32 bits, so the sum is kept in 64 and capped on return.
  int64_t sum = 0;
  for (int i = 0; i < count; i++) sum += rnd(sides);
  return sum > 0x7fffffff ? 0x7fffffff : static_cast<int>(sum);
}

// Spreads x over all eight words by a recurrence, so even 0 alters the state. The eight steps then
// pass once through each word and leave the index where it was.
void Random::mix(uint32_t x) {
  for (int i = 0; i < LAG; i++) {
    x = x * LCG_MULTIPLIER + LCG_INCREMENT;
    state_[i] ^= x;
  }
  for (int i = 0; i < LAG; i++) next_uint32();
}

// Seventeen steps are two full rounds and one more, so the index ends one place further on.
void Random::stir(uint32_t value) {
  state_[0] ^= value;
  for (int i = 0; i < 17; i++) next_uint32();
}

// Every byte costs a full mix, and the saved copy is left alone. Without /dev/urandom the two
// clocks are the only input.
void Random::mix_entropy() {
  uint64_t now = static_cast<uint64_t>(vesk_gettimeofday_useconds());
  for (int i = 0; i < 8; i++) mix_signed_byte(static_cast<unsigned char>(now >> (8 * i)));
  struct timespec mono = {0, 0};
  clock_gettime(CLOCK_MONOTONIC, &mono);
  uint64_t ticks = static_cast<uint64_t>(mono.tv_sec) * 1000000000u + static_cast<uint64_t>(mono.tv_nsec);
  for (int i = 0; i < 8; i++) mix_signed_byte(static_cast<unsigned char>(ticks >> (8 * i)));

  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  // Bytes a short or failed read left unfilled mix as zero, never as stack leftovers.
  unsigned char bytes[URANDOM_BYTES] = {};
  size_t got = 0;
  // A read may return fewer bytes than asked or be interrupted by a signal; both continue the
  // loop, while end of file or another error ends it.
  while (got < sizeof bytes) {
    ssize_t r = read(fd, bytes + got, sizeof bytes - got);
    if (r > 0)
      got += static_cast<size_t>(r);
    else if (!(r < 0 && errno == EINTR))
      break;
  }
  close(fd);
  for (unsigned char b : bytes) mix_signed_byte(b);
}

void Random::save_state() {
  memcpy(saved_state_, state_, sizeof state_);
  saved_index_ = index_;
  saved_carry_ = carry_;
}

void Random::restore_state() {
  memcpy(state_, saved_state_, sizeof state_);
  index_ = saved_index_;
  carry_ = saved_carry_;
}

void Random::set_state(const uint32_t words[LAG], uint32_t carry, int index) {
  memcpy(state_, words, sizeof state_);
  carry_ = carry;
  // Brings any index into 0..7, as next_uint32 uses it unchecked: -1 becomes 7 and 8 becomes 0.
  index_ = ((index % LAG) + LAG) % LAG;
}

void Random::append_base32_chars(vesk_string_buffer &buffer, int n) {
  for (int i = 0; i < n; i++) {
    int r = rnd(32);
    // r = 10 gives '9', 11 gives 'a' and 32 gives 'v'.
    buffer.append_char(static_cast<char>(r <= 10 ? r - 1 + '0' : r - 11 + 'a'));
  }
}

// ---- global_random ----

uint32_t random_uint32() {
  std::lock_guard<std::mutex> lock(global_random_mutex);
  return global_random.next_uint32();
}

double random_fraction() {
  std::lock_guard<std::mutex> lock(global_random_mutex);
  return global_random.fraction();
}

int random_number(int n) {
  std::lock_guard<std::mutex> lock(global_random_mutex);
  return global_random.rnd(n < 1 ? 1 : n);
}

int random_between(int a, int b) {
  std::lock_guard<std::mutex> lock(global_random_mutex);
  return global_random.rnd_between(a, b);
}

int random_dice(int count, int sides) {
  std::lock_guard<std::mutex> lock(global_random_mutex);
  return global_random.dice(count, sides);
}

void random_base32_chars(vesk_string_buffer &buffer, int n) {
  std::lock_guard<std::mutex> lock(global_random_mutex);
  global_random.append_base32_chars(buffer, n);
}

void random_hex_chars(vesk_string_buffer &buffer, int n) {
  std::lock_guard<std::mutex> lock(global_random_mutex);
  for (int i = 0; i < n; i++) {
    int r = global_random.rnd(16);
    buffer.append_char(static_cast<char>(r <= 10 ? r - 1 + '0' : r - 11 + 'a'));
  }
}

void random_base64_chars(vesk_string_buffer &buffer, int n) {
  std::lock_guard<std::mutex> lock(global_random_mutex);
  // rnd counts from 1, so 1 is taken off to get a value in 0..63.
  for (int i = 0; i < n; i++) buffer.append_char(base64_value_char(global_random.rnd(64) - 1));
}

void random_id_chars(vesk_string_buffer &buffer, int n) {
  std::lock_guard<std::mutex> lock(global_random_mutex);
  // Holds the character as written, after replacement, and starts anew with each call, so "gg" is
  // ruled out only within one call's output.
  char previous = 0;
  for (int i = 0; i < n; i++) {
    int r = global_random.rnd(36);
    char c;
    if (r <= 10) {
      c = static_cast<char>(r - 1 + '0');
    } else {
      c = static_cast<char>(r - 11 + 'a');
      // Replacing instead of drawing again keeps the cost at one step per character; 'i', 'k' and
      // 't' therefore come up twice as often as other letters.
      if (c == 'h') c = 'i';
      else if (c == 'j') c = 'k';
      else if (c == 's') c = 't';
      else if (c == 'g' && previous == 'g') c = 'l';
    }
    buffer.append_char(c);
    previous = c;
  }
}

void global_random_reset() {
  std::lock_guard<std::mutex> lock(global_random_mutex);
  // Replaces the saved copy too and mixes in no entropy, so the draws that follow repeat after
  // each reset.
  global_random = Random();
}
