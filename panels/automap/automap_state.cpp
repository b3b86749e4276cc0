/*
 * Runs the queue of map texts and the animation between them. A text is parsed at once or queued;
 * parsing fills the lattice, repaints and sets the offsets or the zoom counter, which
 * animation_tick brings back to zero before it takes the next text. Motion is tracked twice:
 * is_animating() looks at offsets and zoom, while the animating flag stays set until a tick finds
 * both the motion and the queue finished.
 */
#include "panels/automap/automap_state.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/angle.h"
#include "foundation/library_notify.h"
#include "foundation/random_generator.h"

namespace {

constexpr int kViewCells = 18;  // view_size = 18 * scale + 3
constexpr int kViewMargin = 3;
constexpr int kMaxZoom = 9;

const char *const kCommands[] = {nullptr,     "east", "southeast", "south", "southwest",
                                 "west",      "northwest", "north", "northeast", "down",
                                 "up"};

// Start offsets of the scroll, in room steps (2 * scale), for the letters 'A'..'H'.
struct step {
  int x;
  int y;
};
constexpr step kScrollSteps[] = {{0, 1},  {-1, 0}, {0, -1}, {1, 0},
                                 {-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
// Bump offsets for the directions 0..7.
constexpr step kBumpSteps[] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0},
                               {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};

// Stops at zero instead of overshooting, so the scroll cannot swing back: 5 less 7 gives 0, and -5
// with 3 gives -2.
int toward_zero(int value, int amount) {
  if (value > 0) return std::max(0, value - amount);
  if (value < 0) return std::min(0, value + amount);
  return 0;
}

// Setting the lowest bit can pass the upper limit, which is even: 400 becomes 401 and is then cut
// to 399, so the result stays odd.
int odd_scale_within_limits(int n) {
  n |= 1;
  if (n < AUTOMAP_MIN_SCALE) n = AUTOMAP_MIN_SCALE;
  if (n > AUTOMAP_MAX_SCALE) n = AUTOMAP_MAX_SCALE - 1;
  return n;
}

}  // namespace

const char *automap_command_for_code(int code) {
  if (code < 1 || code > 10) return nullptr;
  return kCommands[code];
}

vesk_automap_state::vesk_automap_state(int stored_scale) {
  cells.clear();
  scale = std::min(std::max(stored_scale, AUTOMAP_MIN_SCALE), AUTOMAP_MAX_SCALE);
  compute_sizes();
}

vesk_automap_state::~vesk_automap_state() { clear_pending_maps(); }

void vesk_automap_state::compute_sizes() {
  // Computed wide: with the scale within 5..400 both fit an int with room to spare (the bitmap is
  // at most 9201 pixels square, 339 MB), and a scale that got past the limits cannot wrap.
  const int64_t s = std::min<int64_t>(std::max(scale, AUTOMAP_MIN_SCALE), AUTOMAP_MAX_SCALE);
  // At scale 21 the view is 18 * 21 + 3 = 381 pixels and the map 23 * 21 = 483.
  view_size = static_cast<int>(kViewCells * s + kViewMargin);
  map_size = static_cast<int>(AUTOMAP_SIDE * s);
}

// The order matters: the bitmap is made from the new map_size, and the lattice is then painted
// into that bitmap.
void vesk_automap_state::scale_changed() {
  compute_sizes();
  rebuild_map_bitmap();
  repaint_map();
}

void vesk_automap_state::set_scale(int n) {
  scale = odd_scale_within_limits(n);
  scale_changed();
}

void vesk_automap_state::increase_scale() {
  // Steps of two keep an odd scale odd. At 399 the next step would be 401, so the scale stays, but
  // the map is still rebuilt and repainted.
  if (scale + 2 <= AUTOMAP_MAX_SCALE) scale += 2;
  scale_changed();
}

void vesk_automap_state::decrease_scale() {
  scale = std::max(scale - 2, AUTOMAP_MIN_SCALE);
  scale_changed();
}

void vesk_automap_state::submit_socket_data(const char *text, int length) {
  // The queue is checked as well as the motion, because stop_and_clear can end the motion while
  // older maps still wait; a new one must not overtake them.
  if (is_animating() || pending_maps) {
    queue_socket_data(text, length);
    return;
  }
  // The item's text is not terminated: parse a terminated copy, cut like a queued one.
  int kept = std::min(std::max(length, 0), AUTOMAP_MAX_TEXT);
  std::string copy(text ? text : "", text ? kept : 0);
  display_socket_data(copy.c_str(), static_cast<int>(copy.size()));
}

void vesk_automap_state::queue_socket_data(const char *text, int length) {
  if (length > AUTOMAP_MAX_TEXT) {
    if (debug_level > 1) debug_printf("queue_socket_data() - automap too big, got len %d.\n", length);
    length = AUTOMAP_MAX_TEXT;
  }
  // After both cuts the length is within 0..AUTOMAP_MAX_TEXT, so the terminator fits in the
  // record's extra byte.
  if (length < 0 || !text) length = 0;
  auto record = std::make_unique<pending_map>();
  std::memcpy(record->text, text ? text : "", static_cast<size_t>(length));
  record->text[length] = '\0';
  record->length = length;
  // The list owns its records through the next pointers; pending_tail only points at the last one,
  // so appending needs no walk. It must be null whenever the queue is empty.
  pending_map *raw = record.get();
  if (pending_tail)
    pending_tail->next = std::move(record);
  else
    pending_maps = std::move(record);
  pending_tail = raw;
  pending_maps_count++;
}

int vesk_automap_state::display_socket_data(const char *text, int length) {
  offset_x = 0;
  offset_y = 0;
  zoom_counter = 0;
  cells.clear();
  automap_parsed_header header =
      automap_parse_map_text(text, static_cast<size_t>(std::max(length, 0)), cells);
  zoom_mode = header.zoom_mode;
  zoom_counter = zoom_mode == 1 ? 1 : zoom_mode == 2 ? kMaxZoom : 0;
  // Sets animating even when no scroll or zoom follows, so that one more tick runs and looks in
  // the queue.
  repaint_map();
  int letter = header.direction_letter - 'A';
  // Other letters leave the offsets at 0 and the map appears in place. At scale 21 the letter 'A'
  // gives offset_y = 1 * 2 * 21 = 42.
  if (letter >= 0 && letter < 8) {
    offset_x = kScrollSteps[letter].x * 2 * scale;
    offset_y = kScrollSteps[letter].y * 2 * scale;
  }
  return header.faults;
}

int vesk_automap_state::pop_pending_map() {
  if (!pending_maps) return 0;
  // The record is unlinked before it is parsed, so the queue is already consistent when the hooks
  // run, and its text lives until this method returns.
  std::unique_ptr<pending_map> head = std::move(pending_maps);
  pending_maps = std::move(head->next);
  if (!pending_maps) pending_tail = nullptr;
  pending_maps_count--;
  display_socket_data(head->text, head->length);
  return 1;
}

void vesk_automap_state::clear_pending_maps() {
  // Unlinked one by one: a long queue must not free itself recursively.
  while (pending_maps) pending_maps = std::move(pending_maps->next);
  pending_tail = nullptr;
  pending_maps_count = 0;
}

void vesk_automap_state::reset() {
  offset_x = 0;
  offset_y = 0;
  zoom_counter = 0;
  cells.clear();
  clear_pending_maps();
  // Sets animating again although nothing moves; the next tick finds motion and queue empty and
  // clears it.
  repaint_map();
  speed_bonus = 0;
}

// Leaves animating as it is, so a tick still due finds everything at rest and shows the next
// queued map.
void vesk_automap_state::stop_and_clear() {
  offset_x = 0;
  offset_y = 0;
  zoom_counter = 0;
  cells.clear();
}

void vesk_automap_state::repaint_map() {
  animating = 1;
  animation_started();
}

int vesk_automap_state::animation_tick() {
  if (animating != 1) return 0;
  // Roughly a third of the scale per tick: a scroll of two scales takes about six ticks without a
  // bonus. The step is at least 1, or the scroll might never end.
  int step = (scale + random_number(3) - 1) / 3 + speed_bonus;
  if (step < 1) step = 1;
  offset_x = toward_zero(offset_x, step);
  offset_y = toward_zero(offset_y, step);
  if (zoom_counter != 0) {
    int zoom_step = speed_bonus > 0 ? speed_bonus : 1;
    // Mode 1 counts up from 1 and drops to 0 once past 9; mode 2 counts down from 9. Either takes
    // nine ticks without a bonus.
    if (zoom_mode == 1) {
      zoom_counter += zoom_step;
      if (zoom_counter > kMaxZoom) zoom_counter = 0;
    } else if (zoom_mode == 2) {
      zoom_counter = std::max(0, zoom_counter - zoom_step);
    }
  }
  refresh_view();
  if (is_animating()) return 1;
  if (pop_pending_map()) {
    // Catches up when maps pile up, judged by those left after this one was taken. With five
    // waiting and a bonus of 0, the bonus goes 1, 2, 3, then 2 with one left, stays 2 for the
    // last, and falls to 1 at the rest after it.
    if (pending_maps_count >= 2)
      speed_bonus++;
    else if (pending_maps_count == 1 && speed_bonus > 1)
      speed_bonus--;
  } else {
    if (speed_bonus > 0) speed_bonus--;
    animating = 0;
  }
  return 1;
}

int vesk_automap_state::start_wall_bump(int direction) {
  if (is_animating()) return 0;
  if (direction < 0 || direction > 7) return 0;
  // The push is a third of a normal scroll, 14 pixels at scale 21, and the ticks bring it back to
  // 0. The lattice is not repainted, as the room stays the same.
  int b = 2 * scale / 3;
  offset_x = kBumpSteps[direction].x * b;
  offset_y = kBumpSteps[direction].y * b;
  play_wall_bump();
  animating = 1;
  animation_started();
  return 1;
}

int vesk_automap_state::hit_test(int x, int y) const {
  const int v = view_size;
  // The corners are tested first, since they would otherwise count as southeast and northeast. In
  // a view of 381 pixels they begin at x = 320 and reach up from y = 320 or down to y = 60.
  if (x >= v * 84 / 100) {
    if (y >= v * 84 / 100) return 9;
    if (y <= v * 16 / 100) return 10;
  }
  int dx = x - v / 2;
  int dy = y - v / 2;
  int near = scale + 1;
  if (dx >= -near && dx <= near && dy >= -near && dy <= near) return 0;
  // Adding 22 centres each 45 degree sector on its direction: 22 still gives 1, 23 gives 45 / 45 +
  // 1 = 2. From 338 on the result is 9, which is east again.
  int code = (vesk_angle_degrees(dx, dy) + 22) / 45 + 1;
  return code == 9 ? 1 : code;
}
