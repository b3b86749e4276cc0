/*
 * Drives the map state without a window, feeding it sample map text and ticking its animation by
 * hand. A subclass overrides the virtual hooks to count calls and to note the room id in the
 * player's cell at each repaint, so a test can tell which map was shown and in what order. A
 * submitted map is shown at once when nothing scrolls or waits and is queued otherwise;
 * animation_tick() advances the scroll or zoom and takes the next queued map when that ends. The
 * tests therefore submit, tick, then compare offsets, counters and the recorded lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/library_notify.h"
#include "panels/automap/automap_state.h"
#include "tests/panels/automap/automap_sample_map.h"
#include "tests/support/log_capture.h"

namespace {

// Records the hooks the window would act on.
class recording_state : public vesk_automap_state {
 public:
  explicit recording_state(int stored) : vesk_automap_state(stored) {}
  // Storing the scale at the time of the call shows both how often a rebuild was asked for and at
  // which size.
  void rebuild_map_bitmap() override { rebuilds.push_back(scale); }
  void repaint_map() override {
    vesk_automap_state::repaint_map();
    repaints++;
    // The id in the player's cell identifies the map on show, because map_with_player_id() can
    // give each map a different one.
    shown_room_ids.push_back(cells(11, 11).room_id);
  }
  void refresh_view() override { refreshes++; }
  void play_wall_bump() override { bumps++; }

  // Ticks until the animation rests; returns the ticks taken.
  int run_out(int limit = 1000) {
    // The tick that returns 0 is not counted, and the limit ends the loop if the animation never
    // comes to rest.
    int ticks = 0;
    while (animation_tick() && ticks < limit) ticks++;
    return ticks;
  }

  std::vector<int> rebuilds;
  std::vector<int> shown_room_ids;
  int repaints = 0;
  int refreshes = 0;
  int bumps = 0;
};

// A map whose player room has the given id (one character: id + 64).
std::string map_with_player_id(char direction, int id) {
  std::string text = automap_sample_map(direction, 0);
  // Section 3 row 5 starts after 1 + 12*12 + 11*13 + 12*13*2 + 5*45 characters; room 5 of it.
  size_t pos = 1 + 12 * 12 + 11 * 13 + 12 * 13 * 2 + 5 * 45 + 5 * 4 + 2;
  // The offset comes to 847, the third of the room's four characters (terrain, marks, id,
  // symbols); id 1 is written as 'A'. A change to the sample map's layout has to be carried over
  // to this sum.
  text[pos] = static_cast<char>(64 + id);
  return text;
}

// The constructor clamps to 5..400 and keeps an even 8, while set_scale() also makes the value
// odd: 8 becomes 9 and 6 becomes 7. The two step operations then move by 2.
TEST(AutomapState, ScaleFromSettingsAndItsOperations) {
  struct {
    int stored;
    int expected;
  } starts[] = {{4, 5}, {8, 8}, {9, 9}, {400, 400}, {-3, 5}, {100000, 400}};
  for (auto &c : starts) EXPECT_EQ(recording_state(c.stored).scale, c.expected) << c.stored;

  recording_state s(8);
  s.set_scale(8);
  EXPECT_EQ(s.scale, 9);
  EXPECT_EQ(s.view_size, 18 * 9 + 3);
  EXPECT_EQ(s.map_size, 23 * 9);
  s.increase_scale();
  EXPECT_EQ(s.scale, 11);
  EXPECT_EQ(s.view_size, 201);
  s.set_scale(6);
  s.decrease_scale();
  EXPECT_EQ(s.scale, 5);
  s.decrease_scale();
  EXPECT_EQ(s.scale, 5);
  // Five calls give five entries: the last decrease finds the scale already at 5 and still
  // rebuilds and repaints.
  EXPECT_EQ(s.rebuilds, (std::vector<int>{9, 11, 7, 5, 5}));
  EXPECT_EQ(s.repaints, 5);
  EXPECT_EQ(s.animating, 1);
}

// The operations stop at 399, the largest odd value below 400. A stored 400 is left as it is, and
// increasing it neither raises it nor drops it to 399.
TEST(AutomapState, ScaleCeilingKeepsSizesSmall) {
  recording_state s(397);
  s.increase_scale();
  EXPECT_EQ(s.scale, 399);
  s.increase_scale();
  EXPECT_EQ(s.scale, 399);
  s.set_scale(100000);
  EXPECT_EQ(s.scale, 399);
  s.set_scale(2147483647);
  EXPECT_EQ(s.scale, 399);
  s.set_scale(1);
  EXPECT_EQ(s.scale, 5);
  recording_state top(400);
  top.increase_scale();
  EXPECT_EQ(top.scale, 400);
  EXPECT_EQ(top.map_size, 9200);
  EXPECT_EQ(top.view_size, 7203);
}

// At scale 9 a scroll starts 2 * 9 = 18 pixels off on each axis it moves along. A lone letter
// without any sections is still taken as a map and repaints once.
TEST(AutomapState, DirectionLetterStartsTheScroll) {
  struct {
    char letter;
    int x, y;
  } cases[] = {{'A', 0, 18},   {'B', -18, 0},  {'C', 0, -18},  {'D', 18, 0}, {'E', -18, 18},
               {'F', -18, -18}, {'G', 18, -18}, {'H', 18, 18}, {'I', 0, 0},  {'@', 0, 0}};
  for (auto &c : cases) {
    recording_state s(9);
    s.submit_socket_data(&c.letter, 1);
    EXPECT_EQ(s.offset_x, c.x) << c.letter;
    EXPECT_EQ(s.offset_y, c.y) << c.letter;
    EXPECT_EQ(s.repaints, 1);
  }
}

TEST(AutomapState, ScrollRunsOutWithoutOvershoot) {
  recording_state s(9);  // every step is (9 + r - 1) / 3 = 3
  std::string text = automap_sample_map('D', 0);
  s.submit_socket_data(text.data(), static_cast<int>(text.size()));
  std::vector<int> offsets;
  while (s.offset_x) {
    // The tick that takes the offset from 3 to 0 still returns 1; the one after it, with nothing
    // left to do, returns 0.
    EXPECT_EQ(s.animation_tick(), 1);
    offsets.push_back(s.offset_x);
  }
  EXPECT_EQ(offsets, (std::vector<int>{15, 12, 9, 6, 3, 0}));
  EXPECT_EQ(s.animating, 0);  // the tick that reached 0 found the queue empty
  EXPECT_EQ(s.animation_tick(), 0);
  EXPECT_EQ(s.refreshes, 6);
}

TEST(AutomapState, ZoomFrames) {
  recording_state grow(9);
  std::string text = automap_sample_map('X', 'A');
  grow.submit_socket_data(text.data(), static_cast<int>(text.size()));
  // The starting value is recorded before any tick, and the tick that puts the counter back to 0
  // ends the loop unrecorded, which leaves nine frames.
  std::vector<int> counters{grow.zoom_counter};
  while (grow.animation_tick() && grow.zoom_counter) counters.push_back(grow.zoom_counter);
  EXPECT_EQ(counters, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

  recording_state shrink(9);
  text = automap_sample_map('X', 'B');
  shrink.submit_socket_data(text.data(), static_cast<int>(text.size()));
  counters = {shrink.zoom_counter};
  while (shrink.animation_tick() && shrink.zoom_counter) counters.push_back(shrink.zoom_counter);
  EXPECT_EQ(counters, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1}));

  recording_state none(9);
  text = automap_sample_map('X', 'C');
  none.submit_socket_data(text.data(), static_cast<int>(text.size()));
  // 'C' is stored as mode 3 but leaves the counter at 0, so no zoom frames run.
  EXPECT_EQ(none.zoom_mode, 3);
  EXPECT_EQ(none.zoom_counter, 0);
}

TEST(AutomapState, MapsAreShownInArrivalOrder) {
  recording_state s(9);
  // The first map has no scroll: nothing animates, yet the queue decides the order.
  std::string first = map_with_player_id('A', 1);
  s.submit_socket_data(first.data(), static_cast<int>(first.size()));
  for (int id = 2; id <= 4; id++) {
    std::string next = map_with_player_id(id == 2 ? 'X' : 'A', id);
    s.submit_socket_data(next.data(), static_cast<int>(next.size()));
  }
  // Map 1's letter 'A' starts a scroll of (0, 18), so maps 2, 3 and 4 arrive while it moves and
  // have to wait.
  EXPECT_EQ(s.pending_count(), 3);
  // Map 2 has no scroll: when it is shown nothing animates, but map 3 still waits, so map 5
  // must queue behind it instead of overtaking.
  while (s.shown_room_ids.size() < 2) s.animation_tick();
  ASSERT_EQ(s.is_animating(), 0);
  std::string late = map_with_player_id('X', 5);
  s.submit_socket_data(late.data(), static_cast<int>(late.size()));
  // Maps 3, 4 and 5 wait now: being at rest is not enough for a new map to be shown at once, the
  // queue must be empty too.
  EXPECT_EQ(s.pending_count(), 3);
  s.run_out();
  EXPECT_EQ(s.shown_room_ids, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(AutomapState, MapArrivingWhileNothingWaitsIsShownAtOnce) {
  recording_state s(9);
  std::string text = map_with_player_id('X', 3);
  s.submit_socket_data(text.data(), static_cast<int>(text.size()));
  EXPECT_EQ(s.pending_count(), 0);
  EXPECT_EQ(s.shown_room_ids, (std::vector<int>{3}));
}

TEST(AutomapState, SpeedBonusFollowsTheQueue) {
  recording_state s(9);
  std::string scroll = map_with_player_id('A', 1);
  s.submit_socket_data(scroll.data(), static_cast<int>(scroll.size()));
  for (int i = 0; i < 3; i++) s.submit_socket_data(scroll.data(), static_cast<int>(scroll.size()));
  EXPECT_EQ(s.pending_count(), 3);
  std::vector<int> bonus_after_parse;
  // A sample is taken when a map leaves the queue or the animation ends, so the four values belong
  // to 2, 1 and 0 waiting maps and to the final rest.
  int waiting = s.pending_count();
  while (s.animation_tick())
    if (s.pending_count() != waiting || s.animating == 0) {
      waiting = s.pending_count();
      bonus_after_parse.push_back(s.speed_bonus);
      if (s.animating == 0) break;
    }
  // Two waiting: +1; one waiting: down only from above 1; none: kept; empty queue: -1.
  EXPECT_EQ(bonus_after_parse, (std::vector<int>{1, 1, 1, 0}));

  recording_state fast(9);
  fast.submit_socket_data(scroll.data(), static_cast<int>(scroll.size()));
  fast.submit_socket_data(scroll.data(), static_cast<int>(scroll.size()));
  fast.submit_socket_data(scroll.data(), static_cast<int>(scroll.size()));
  // One map is on show and two wait, so taking the next leaves one waiting and lowers the bonus
  // from 3 to 2.
  fast.speed_bonus = 3;
  while (fast.pending_count() == 2) fast.animation_tick();
  EXPECT_EQ(fast.speed_bonus, 2);
}

TEST(AutomapState, TooLongTextIsCutWhenQueued) {
  int saved = debug_level;
  debug_level = 2;
  log_capture log;
  recording_state s(9);
  std::string scroll = automap_sample_map('A', 0);
  // The scroll has to be running first, so that the long text goes into the queue instead of being
  // shown directly.
  s.submit_socket_data(scroll.data(), static_cast<int>(scroll.size()));
  std::string huge(5000, '\n');
  s.submit_socket_data(huge.data(), static_cast<int>(huge.size()));
  // The level is a global, so it is put back before the checks and does not carry over into other
  // tests.
  debug_level = saved;
  EXPECT_NE(log.text().find("queue_socket_data() - automap too big, got len 5000.\n"),
            std::string::npos);
  EXPECT_EQ(s.pending_count(), 1);
}

TEST(AutomapState, ResetStopsEverything) {
  recording_state s(9);
  std::string scroll = automap_sample_map('A', 'A');
  s.submit_socket_data(scroll.data(), static_cast<int>(scroll.size()));
  s.submit_socket_data(scroll.data(), static_cast<int>(scroll.size()));
  s.speed_bonus = 3;
  s.reset();
  EXPECT_EQ(s.offset_y, 0);
  EXPECT_EQ(s.zoom_counter, 0);
  EXPECT_EQ(s.pending_count(), 0);
  EXPECT_EQ(s.speed_bonus, 0);
  EXPECT_EQ(s.cells(11, 11).room_id, 0);
  // After a reset the flag is still 1 although no offset, zoom or queued map is left; it takes
  // ticking to bring it to 0.
  EXPECT_EQ(s.animating, 1);
  s.run_out();
  EXPECT_EQ(s.animating, 0);
}

// At scale 9 a bump starts 6 pixels off, on both axes for the diagonal directions 4 to 7. Numbers
// outside 0..7 are refused.
TEST(AutomapState, WallBump) {
  struct {
    int direction, x, y;
  } cases[] = {{0, 0, -6}, {1, 6, 0},  {2, 0, 6},  {3, -6, 0},
               {4, 6, -6}, {5, 6, 6},  {6, -6, 6}, {7, -6, -6}};
  for (auto &c : cases) {
    recording_state s(9);
    EXPECT_EQ(s.start_wall_bump(c.direction), 1);
    EXPECT_EQ(s.offset_x, c.x);
    EXPECT_EQ(s.offset_y, c.y);
    EXPECT_EQ(s.bumps, 1);
    EXPECT_EQ(s.animating, 1);
    s.run_out();
    EXPECT_EQ(s.offset_x, 0);
  }
  recording_state s(9);
  EXPECT_EQ(s.start_wall_bump(8), 0);
  EXPECT_EQ(s.start_wall_bump(-1), 0);
  s.submit_socket_data("A", 1);
  EXPECT_EQ(s.start_wall_bump(0), 0);  // during a scroll: no bump, no sound
  EXPECT_EQ(s.bumps, 0);
}

// Up to 10 pixels from the centre on both axes is the player's own room: (92, 92) gives 0 and (93,
// 82) gives 1. The down and up corners need both coordinates in range, so (150, 82) is still east,
// and the left side has no such corners.
TEST(AutomapState, HitTestAndCommands) {
  recording_state s(9);  // view 165: centre 82, corners from 138 and up to 26
  struct {
    int x, y, code;
    const char *command;
  } cases[] = {
      {82, 82, 0, nullptr},       {92, 92, 0, nullptr},      {72, 72, 0, nullptr},
      {93, 82, 1, "east"},        {150, 82, 1, "east"},      {130, 130, 2, "southeast"},
      {82, 150, 3, "south"},      {30, 130, 4, "southwest"}, {10, 82, 5, "west"},
      {20, 20, 6, "northwest"},   {82, 10, 7, "north"},      {120, 40, 8, "northeast"},
      {160, 160, 9, "down"},      {138, 138, 9, "down"},     {160, 5, 10, "up"},
      {138, 26, 10, "up"},        {137, 82, 1, "east"},
  };
  for (auto &c : cases) {
    int code = s.hit_test(c.x, c.y);
    EXPECT_EQ(code, c.code) << c.x << "," << c.y;
    const char *command = automap_command_for_code(code);
    if (c.command)
      EXPECT_STREQ(command, c.command);
    else
      EXPECT_EQ(command, nullptr);
  }
}

}  // namespace
