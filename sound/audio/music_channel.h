// A named music channel: the streaming playouts that the server's music commands started on
// it, the fades and looping that new playouts get, and the playout started most recently.
// Suspended and finished old playouts are discarded at the next operation on the channel.
// GUI thread only.
#pragma once

#include <string>

#include "foundation/pointer_array.h"

class vesk_file_playout_object;
class vesk_string_buffer;

// Ring of every music playout: 2 s of stereo.
constexpr int kMusicRingFrames = 88200;

class soundpack_music_channel {
 public:
  // A null name becomes "(no_channel_name)" (logged).
  soundpack_music_channel(const char *name, int fadein, int fadeout, int loop);
  // Discards every playout.
  ~soundpack_music_channel();
  soundpack_music_channel(const soundpack_music_channel &) = delete;
  soundpack_music_channel &operator=(const soundpack_music_channel &) = delete;

  // Starts file on the channel: the playout that already plays it is resumed (and every other
  // one suspended), else a new playout is opened and started. An empty file suspends every
  // playout. keep_suspended (music switched off) leaves the started playout suspended. 1/0,
  // the reason in error.
  int start_playout_soft(const char *file, vesk_string_buffer &error, int keep_suspended);
  int start_playout_hard(const char *file, vesk_string_buffer &error, int keep_suspended);
  // A start whose file cannot be played at all: as after a failed open, no playout is current
  // and every one is suspended (soft or hard) and pruned, so the channel falls silent instead of
  // keeping the old music. Always 0.
  int fail_start(int hard);
  void stop_all_soft();
  void stop_all_hard();
  void suspend_all_soft();
  void suspend_all_hard();
  void unsuspend_current_soft(int all_suspended);
  void unsuspend_current_hard(int all_suspended);
  // Discards every playout but the current one that has drained or is suspended.
  void prune();
  int is_idle() const;
  int is_current_suspended() const;
  int create_and_start_new_playout_object(const char *file, vesk_string_buffer &error, int hard,
                                          int keep_suspended);

  int playout_count() const { return playouts.count(); }
  vesk_file_playout_object *playout(int index) const;

  std::string name;
  int fadein;
  int fadeout;
  int loop;
  vesk_file_playout_object *current = nullptr;

 private:
  int start_playout(const char *file, vesk_string_buffer &error, int keep_suspended, int hard);

  vesk_pointer_array playouts;
};
