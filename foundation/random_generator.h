// The system's pseudo-random generator: multiply-with-carry of lag 8 with 32-bit words. Each
// instance starts from one fixed state, so instances seeded from chosen values repeat their
// sequence; global_random is stirred with the clock and /dev/urandom at load.
//
// A Random instance is not locked. global_random is shared by threads: use the random_*
// functions below, each of which holds global_random_mutex for its whole run.
#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/string_buffer.h"

class Random {
 public:
  static constexpr uint32_t MULTIPLIER = 809430660u;
  static constexpr int LAG = 8;
  // Constants of the system: the same everywhere, so seeded sequences repeat across builds.
  static constexpr uint32_t STATE_SEED = 0x2F6B1C35u;
  static constexpr uint32_t CARRY_SEED = 0x1D3A7F11u;
  static constexpr uint32_t TEXT_SEED_MIX = 0x6A09E667u;

  // The fixed initial state.
  Random();
  // Fixed state, each seed mixed in order, then saved.
  explicit Random(uint32_t seed);
  Random(uint32_t seed1, uint32_t seed2);
  Random(uint32_t seed1, uint32_t seed2, uint32_t seed3);
  // Fixed state, the text's bytes folded into the state words, a fixed mix, then saved.
  explicit Random(const char *text);

  // The fixed state with the words drawn by another recurrence.
  void reset_alternate();
  // Fixed state, then mix_entropy.
  void reseed();

  // One step: the new state word.
  uint32_t next_uint32();
  // Uniform in 1..range; a range below 2 gives 1 without a step. A range above 2^30 - 1 is
  // reported (sanity, module 100) and used anyway. Ranges above 10000 take two steps.
  int rnd(int range);
  // Between the two bounds, both included.
  int rnd_between(int a, int b);
  // [0, 1).
  double fraction();
  // Sum of count rolls of rnd(sides) for count 1..500, else 0.
  int dice(int count, int sides);
  void mix(uint32_t value);
  // XORs value into the first state word, then 17 steps.
  void stir(uint32_t value);
  // The clock's bytes, 8 bytes of the monotonic clock, and 32 bytes of /dev/urandom (bytes the
  // read did not fill mix as zero).
  void mix_entropy();
  void save_state();
  void restore_state();
  // n characters of '0'..'9', 'a'..'v'; characters without room are dropped.
  void append_base32_chars(vesk_string_buffer &buffer, int n);

  // Inspection and set-up of the raw state (tests and replays).
  uint32_t state_word(int i) const { return state_[i]; }
  uint32_t carry() const { return carry_; }
  int index() const { return index_; }
  void set_state(const uint32_t words[LAG], uint32_t carry, int index);

 private:
  void fixed_state(uint32_t multiplier, uint32_t increment);
  // Mixes one byte as a signed 8-bit value widened to int.
  void mix_signed_byte(unsigned char byte) { mix(static_cast<uint32_t>(static_cast<int>(static_cast<int8_t>(byte)))); }

  int index_;
  int saved_index_;
  uint32_t saved_state_[LAG];
  uint32_t state_[LAG];
  uint32_t saved_carry_;
  uint32_t carry_;
};

extern Random global_random;
extern std::mutex global_random_mutex;

// Operations on global_random, each under global_random_mutex.
uint32_t random_uint32();
double random_fraction();
// n below 1 counts as 1.
int random_number(int n);
int random_between(int a, int b);
int random_dice(int count, int sides);
void random_base32_chars(vesk_string_buffer &buffer, int n);
// '0'..'9', 'a'..'f'.
void random_hex_chars(vesk_string_buffer &buffer, int n);
void random_base64_chars(vesk_string_buffer &buffer, int n);
// '0'..'9' and letters without 'h', 'j', 's' and without "gg": texts a person can read back.
void random_id_chars(vesk_string_buffer &buffer, int n);
// global_random back to the fixed initial state.
void global_random_reset();
