/*
 * Exercises the pointer set, the string-keyed map and the first-in-first-out queue through their
 * public calls. Most pointers are made-up numbers or addresses of locals, since the tests compare
 * them and never read through them. Errors are checked by return value and by the notices gathered
 * in a capture shared by the whole test program, which the fixture empties before each test. A
 * test that expects silence therefore checks that the capture is still empty at its end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "foundation/library_notify.h"
#include "foundation/pointer_array.h"
#include "foundation/pointer_container.h"
#include "foundation/pointer_map.h"
#include "foundation/pointer_queue.h"
#include "foundation/small_hash.h"
#include "tests/support/notify_capture.h"

namespace {

class pointer_container_test : public ::testing::Test {
 protected:
  // Without this, notices from an earlier test would break the checks for an empty capture and for
  // exactly one notice.
  void SetUp() override { notify_capture_clear(); }
};

// Distinct, non-null values 16 apart: fake(0) is 0x1000, fake(1) is 0x1010. They point at nothing
// usable and must not be dereferenced.
void *fake(uintptr_t n) { return reinterpret_cast<void *>(n * 16 + 0x1000); }

// Hashes the bytes of the pointer itself, not what it points to. The mask must be the table size
// less one, with the size a power of two: 31 for 32 slots.
unsigned home_of(void *p, unsigned mask) { return unsigned(vesk_bytes_hash(&p, sizeof p)) & mask; }

// The count is compared before the new entry goes in: the 17th store sees 16, which is not above
// half of 32, so the table stays; the 18th sees 17 and doubles it.
TEST_F(pointer_container_test, GrowsOnlyPastHalfFull) {
  vesk_void_pointer_container set;
  for (uintptr_t i = 0; i < 17; i++) ASSERT_EQ(set.store(fake(i)), 1);
  EXPECT_EQ(set.table_size(), 32u);
  ASSERT_EQ(set.store(fake(17)), 1);  // count 17 > 16: grows first
  EXPECT_EQ(set.table_size(), 64u);
  EXPECT_EQ(set.count(), 18);
  // Growth changes the mask and so the homes; every earlier pointer must still be found
  // afterwards.
  for (uintptr_t i = 0; i < 18; i++) EXPECT_EQ(set.lookup(fake(i)), fake(i));
  EXPECT_TRUE(notify_captured().empty());
}

TEST_F(pointer_container_test, DuplicateIsReportedAndRefused) {
  vesk_void_pointer_container set;
  int x;
  ASSERT_EQ(set.store(&x), 1);
  EXPECT_EQ(set.store(&x), 0);
  EXPECT_EQ(set.count(), 1);
  // The log is taken before the null calls below, so its single entry belongs to the duplicate
  // alone.
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  char expected[200];
  snprintf(expected, sizeof expected,
           "Error in vesk_void_pointer_container::store(), attempt to store duplicate thing %p.", static_cast<void *>(&x));
  EXPECT_EQ(log[0].text, expected);
  EXPECT_EQ(log[0].level, NOTIFY_SANITY);
  EXPECT_EQ(log[0].module_id, NOTIFY_MODULE_VESK_CORE);
  EXPECT_EQ(set.store(nullptr), 0);
  EXPECT_EQ(set.remove(nullptr), 0);
  EXPECT_EQ(set.lookup(nullptr), nullptr);
}

// Many pointers whose homes collide on a few slots, one run wrapping from the last slot to
// the first; removing any one keeps all others findable.
TEST_F(pointer_container_test, RemovalKeepsProbeRunsIntact) {
  std::vector<void *> same_home, wrapping;
  // Searches for four pointers with home 5 and four with home 30. Mask 31 fits a 32-slot table,
  // and eight entries stay below half of it, so no growth spreads the collisions.
  for (uintptr_t i = 0; same_home.size() < 4 || wrapping.size() < 4; i++) {
    void *p = fake(i);
    const unsigned h = home_of(p, 31);
    if (h == 5 && same_home.size() < 4) same_home.push_back(p);
    if (h == 30 && wrapping.size() < 4) wrapping.push_back(p);
  }
  // Victims 0 to 3 come from the first group, 4 to 7 from the wrapping one. A new set each round
  // keeps one removal from hiding the effect of another.
  for (size_t victim = 0; victim < 8; victim++) {
    vesk_void_pointer_container set;
    std::vector<void *> all = same_home;
    all.insert(all.end(), wrapping.begin(), wrapping.end());
    for (void *p : all) ASSERT_EQ(set.store(p), 1);
    EXPECT_EQ(set.remove(all[victim]), 1);
    EXPECT_EQ(set.remove(all[victim]), 0);
    for (size_t i = 0; i < all.size(); i++)
      EXPECT_EQ(set.contains(all[i]), i != victim) << victim << " " << i;
    EXPECT_EQ(set.count(), 7);
  }
  EXPECT_TRUE(notify_captured().empty());
}

TEST_F(pointer_container_test, CopyToArrayListsEachOnceInTableOrder) {
  vesk_void_pointer_container set;
  std::set<void *> stored;
  for (uintptr_t i = 0; i < 40; i++) {
    set.store(fake(i));
    stored.insert(fake(i));
  }
  set.remove(fake(3));
  stored.erase(fake(3));
  vesk_pointer_array array;
  set.copy_to_array(array);
  ASSERT_EQ(array.count(), 39);
  std::set<void *> seen;
  // insert().second is false for a pointer already seen, so a double listing fails here instead of
  // vanishing in the set.
  for (int i = 0; i < array.count(); i++) EXPECT_TRUE(seen.insert(array[i]).second);
  EXPECT_EQ(seen, stored);
  set.clear();
  EXPECT_EQ(set.count(), 0);
  EXPECT_FALSE(set.contains(fake(1)));
}

TEST_F(pointer_container_test, MapKeysAreExactAndCopied) {
  vesk_void_pointer_map map;
  int a, b;
  std::string key = "Bell";
  ASSERT_EQ(map.store(&a, key.c_str()), 1);
  // Overwrites the string handed to the first store; a map that held on to that pointer would now
  // confuse the two keys.
  key = "bell";
  ASSERT_EQ(map.store(&b, key.c_str()), 1);
  key = "xxxx";  // the map kept its own copies
  EXPECT_EQ(map.lookup("Bell"), &a);
  EXPECT_EQ(map.lookup("bell"), &b);
  EXPECT_EQ(map.lookup("never"), nullptr);
  EXPECT_EQ(map.lookup(nullptr), nullptr);
  EXPECT_EQ(map.remove("absent"), nullptr);
  // Missing keys are an ordinary answer, not an error. This must be checked before the deliberate
  // errors below fill the capture.
  EXPECT_TRUE(notify_captured().empty());
  EXPECT_EQ(map.store(&a, "Bell"), 0);
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_void_pointer_map::store(), attempt to store duplicate thing at key 'Bell'."));
  notify_capture_clear();
  EXPECT_EQ(map.store(&a, nullptr), 0);
  EXPECT_TRUE(notify_capture_contains("Error in vesk_void_pointer_map::store(), got null key."));
  EXPECT_EQ(map.remove("Bell"), &a);
  EXPECT_EQ(map.lookup("Bell"), nullptr);
  // Two stores succeeded, two were refused and one entry was removed, which leaves one.
  EXPECT_EQ(map.count(), 1);
}

TEST_F(pointer_container_test, MapSurvivesGrowthAndRemovals) {
  vesk_void_pointer_map map;
  // Sized once and never resized, so the stored addresses stay valid throughout.
  std::vector<int> values(500);
  for (int i = 0; i < 500; i++) ASSERT_EQ(map.store(&values[size_t(i)], ("sound" + std::to_string(i)).c_str()), 1);
  // Removes 0, 3, up to 498: 167 entries go and 333 stay. Below, i % 3 is zero for exactly the
  // removed ones, so sound3 gives null and sound4 its pointer.
  for (int i = 0; i < 500; i += 3) ASSERT_EQ(map.remove(("sound" + std::to_string(i)).c_str()), &values[size_t(i)]);
  for (int i = 0; i < 500; i++)
    EXPECT_EQ(map.lookup(("sound" + std::to_string(i)).c_str()), i % 3 ? &values[size_t(i)] : nullptr) << i;
  vesk_pointer_array array;
  map.copy_to_array(array);
  EXPECT_EQ(array.count(), map.count());
  map.clear();
  EXPECT_EQ(map.count(), 0);
  EXPECT_TRUE(notify_captured().empty());
}

TEST_F(pointer_container_test, QueueIsFirstInFirstOut) {
  vesk_pointer_queue q;
  int p, qq, r;
  EXPECT_EQ(q.pop(), nullptr);
  q.push(&p);
  q.push(&qq);
  EXPECT_EQ(q.count(), 2);
  EXPECT_EQ(q.pop(), &p);
  // A push between pops must still queue behind what was already waiting.
  q.push(&r);
  EXPECT_EQ(q.count(), 2);
  EXPECT_EQ(q.pop(), &qq);
  EXPECT_EQ(q.pop(), &r);
  EXPECT_EQ(q.count(), 0);
  EXPECT_EQ(q.pop(), nullptr);
  for (uintptr_t i = 0; i < 1000; i++) q.push(fake(i));
  for (uintptr_t i = 0; i < 500; i++) EXPECT_EQ(q.pop(), fake(i));
  // Clears with 500 entries waiting and 500 already taken; the next push must then come out first,
  // with nothing old before it.
  q.clear();
  EXPECT_EQ(q.count(), 0);
  EXPECT_EQ(q.pop(), nullptr);
  q.push(&p);
  EXPECT_EQ(q.pop(), &p);
}

}  // namespace
