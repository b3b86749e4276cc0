// Everything the automap renderer knows apart from pixels: the lattice of the shown map, the
// queue of maps still to show, the scale, the scroll, zoom and bump animation, and the hit test
// that turns a point of the window into a movement command. The renderer window derives from it
// and paints through the hooks; on its own the class runs headless (tests, benchmarks).
//
// Maps are shown strictly in arrival order: a map that arrives while an animation runs, or while
// older maps still wait, is queued behind them; each tick that finds the animation at rest shows
// the next one.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "panels/automap/automap_map_text.h"

// Scale limits: below 5 a room has no room for its texture; above the settings loader's 400 the
// map bitmap would outgrow any screen (and, unchecked, 32-bit sizes).
constexpr int AUTOMAP_MIN_SCALE = 5;
constexpr int AUTOMAP_MAX_SCALE = 400;

// Exit bits of the player's room.
enum automap_exit_bits {
  AUTOMAP_EXIT_N = 0x1,
  AUTOMAP_EXIT_NE = 0x2,
  AUTOMAP_EXIT_E = 0x4,
  AUTOMAP_EXIT_SE = 0x8,
  AUTOMAP_EXIT_S = 0x10,
  AUTOMAP_EXIT_SW = 0x20,
  AUTOMAP_EXIT_W = 0x40,
  AUTOMAP_EXIT_NW = 0x80,
  AUTOMAP_EXIT_UP = 0x100,
  AUTOMAP_EXIT_DOWN = 0x200,
};

// Hit-test codes 1..10 and the command each sends ("east" .. "up"); 0 and others: null.
const char *automap_command_for_code(int code);

class vesk_automap_state {
 public:
  // scale := the larger of the stored scale and 5 (an even stored value stays even), capped at
  // 400. The hooks are not called from here: the deriving class sizes itself after construction.
  explicit vesk_automap_state(int stored_scale);
  virtual ~vesk_automap_state();
  vesk_automap_state(const vesk_automap_state &) = delete;
  vesk_automap_state &operator=(const vesk_automap_state &) = delete;

  // Scale operations; each then calls rebuild_map_bitmap and repaint_map.
  // n with its lowest bit set (an even value becomes the next odd one), within 5..399.
  void set_scale(int n);
  // Two larger, while that stays within 400.
  void increase_scale();
  // Two smaller, but not below 5.
  void decrease_scale();

  // One "map" item. Parsed at once while nothing animates and nothing waits; else queued.
  void submit_socket_data(const char *text, int length);
  // Appends a terminated copy of the first length characters (cut to 4079, reported at
  // debug_level above 1) to the queue.
  void queue_socket_data(const char *text, int length);
  // Parses one map text of at most length bytes (a NUL ends it earlier), repaints and starts
  // the scroll and zoom for its direction letter. Returns the rows reported as malformed.
  int display_socket_data(const char *text, int length);
  // Parses and frees the oldest queued map: 1, or 0 when none waits.
  int pop_pending_map();
  void clear_pending_maps();
  int pending_count() const { return pending_maps_count; }

  // Disconnect: animation stopped, lattice cleared, queue freed, repainted, speed bonus 0.
  void reset();
  // One 20 ms step; 0 when nothing was animating, else 1.
  int animation_tick();
  // Failed move in direction 0..7 (N, E, S, W, NE, SE, SW, NW): a short push toward the wall.
  // Ignored (0) during another animation or for other directions; else 1 after play_wall_bump.
  int start_wall_bump(int direction);
  // Code 0..10 of a point of the window: 0 the player's room, 1..8 the compass directions from
  // east clockwise, 9 down (lower-right corner), 10 up (upper-right corner).
  int hit_test(int x, int y) const;

  int is_animating() const { return offset_x != 0 || offset_y != 0 || zoom_counter != 0; }
  // Offsets and zoom 0, lattice cleared; nothing repainted, the queue kept.
  void stop_and_clear();

  // Hooks for the window. The base versions only keep the state consistent.
  // After a scale change: view_size and map_size are already set.
  virtual void rebuild_map_bitmap() {}
  // Paint the lattice; the base only sets animating.
  virtual void repaint_map();
  // The window should be redrawn (animation steps).
  virtual void refresh_view() {}
  // The bump sound.
  virtual void play_wall_bump() {}
  // An animation has begun (animating set): animation_tick has work from the next tick on.
  virtual void animation_started() {}

  int speed_bonus = 0;
  int scale = AUTOMAP_MIN_SCALE;
  int view_size = 0;  // 18 * scale + 3
  int map_size = 0;   // 23 * scale; the map bitmap is map_size + 1 square
  int animating = 0;
  int offset_x = 0;
  int offset_y = 0;
  int exit_mask = 0;
  int mouse_inside = 0;
  int hover_code = 0;
  int zoom_mode = 0;
  int zoom_counter = 0;
  automap_lattice cells;

 protected:
  // view_size and map_size from scale, then rebuild_map_bitmap and repaint_map.
  void scale_changed();
  void compute_sizes();

 private:
  struct pending_map {
    std::unique_ptr<pending_map> next;
    char text[AUTOMAP_MAX_TEXT + 1];
    int length;
  };
  std::unique_ptr<pending_map> pending_maps;  // head: the oldest
  pending_map *pending_tail = nullptr;
  int pending_maps_count = 0;
};
