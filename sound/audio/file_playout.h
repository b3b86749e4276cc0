// Streaming playout of one Ogg Vorbis file of any length (music). A decoder thread of its own
// keeps a ring of stereo samples filled; the mixer takes samples out on the callback thread,
// scaled by a gain that fades in, fades out or stays at full level. The playout can loop, be
// suspended (silent but kept in the mixer) and unsuspended, stopped at once or after a
// fade-out, and restarted.
//
// Ownership: reference counted. The owner holds one reference from construction and lets go
// with discard(); the decoder thread holds one while it runs; the mixer holds one from a start
// until it hands the object back (release). The holder that drops the last reference deletes
// the object. Never delete it directly.
//
// Threads: every operation but get_sample runs on the GUI thread; get_sample on the callback
// thread; the ring is filled by the decoder thread (or by the GUI thread during a start).
// read_index is written only by the callback, write_index only by the filler; both are atomic,
// and a gap of two samples keeps a full ring distinct from an empty one. Lock order: state_lock
// before ref_lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "sound/audio/audio_object.h"
#include "sound/audio/oggdec_stream.h"

class vesk_string_buffer;

class vesk_file_playout_object : public vesk_audio_object {
 public:
  static constexpr int kFullGain = 0x3FFFFFFF;
  static constexpr int kUnityMultiplier = 0x8000;
  // Samples decoded per fill, and the pause between fills of the decoder thread.
  static constexpr int kFillSamples = 88200;
  static constexpr int kFillPauseMs = 250;
  // Longest fade accepted, in milliseconds (two hours).
  static constexpr int kMaxFadeMs = 7200 * 1000;

  // A ring of ring_frames stereo frames (below 16: refused with a log line, 16 frames used).
  // Not yet handed to the mixer.
  explicit vesk_file_playout_object(int ring_frames);

  // Opens path (replacing the file name); 1/0 with the reason appended to error. A playout that
  // is playing is stopped and, on success, restarted hard with the new file.
  int open_file(const char *path, vesk_string_buffer &error);
  // Starts playing: softly with the fade-in, or hard at full level. A running playout is
  // restarted from where its file stands once the mixer has let go of it. 1/0 (reason in error).
  int start_soft(vesk_string_buffer &error) { return start(0, error); }
  int start_hard(vesk_string_buffer &error) { return start(1, error); }
  // Fade lengths in milliseconds; 0 (or anything shorter than a sample) means no fade. Longer
  // than two hours is refused with a log line and leaves the fade as it was.
  void set_fadein_time(int milliseconds);
  void set_fadeout_time(int milliseconds);
  void set_loop(int value) { loop = value ? 1 : 0; }

  void stop_playout_immediate();
  // Fades out, then ends; at once without a fade-out, or when suspended (nothing to fade).
  void stop_playout_fadeout();
  void suspend_hard();
  void suspend_soft();
  void unsuspend_hard();
  void unsuspend_soft();
  // The owner lets go: the playout ends and the owner's reference is dropped.
  void discard();
  // Finished for good, or the file has ended and the ring is empty.
  int is_drained() const;

  void release() override;
  int get_sample(int16_t &left, int16_t &right) override;

  // Read-only views for the owner and tests.
  const std::string &get_filename() const { return filename; }
  int is_suspended() const { return suspended; }
  int is_playing() const { return playing; }
  int is_finished() const { return finished; }
  int get_gain() const { return gain; }
  int get_fadein_step() const { return fadein_step; }
  int get_fadeout_step() const { return fadeout_step; }
  int get_ring_size() const { return ring_size; }
  int get_open_count();
  int is_thread_running();
  int get_references();

  // Test seam: one gain step as the callback takes it; returns the multiplier.
  int gain_step();

 private:
  ~vesk_file_playout_object() override;
  int start(int hard, vesk_string_buffer &error);
  void add_ref();
  void drop_ref();
  void start_thread();
  void request_stop();
  // Under decoder_lock.
  void fill_ring(int max_samples);
  static void *decoder_thread_main(void *argument);
  void decoder_thread();

  std::mutex state_lock;
  std::condition_variable state_wake;
  int thread_running = 0;
  int stop_requested = 0;

  std::mutex ref_lock;
  int ref_count = 1;

  std::atomic<int> loop{0};
  std::atomic<int> fading_in{0};
  std::atomic<int> fadein_step{0};
  std::atomic<int> fading_out{0};
  std::atomic<int> fadeout_step{0};
  std::atomic<int> gain{0};
  int16_t *ring = nullptr;
  int ring_size = 0;
  std::atomic<int> read_index{0};
  std::atomic<int> write_index{0};
  std::atomic<int> suspended{0};
  std::atomic<int> suspend_after_fade{0};
  std::atomic<int> playing{0};
  std::atomic<int> finished{0};
  std::atomic<int> restart_pending{0};
  int restart_soft = 0;
  std::string filename;  // written by the GUI thread under decoder_lock

  std::mutex decoder_lock;
  vesk_oggdec_stream stream;
  int open_count = 0;
};

// The fade curve: 128 multipliers indexed by gain >> 23, roughly linear in decibels.
extern const int16_t playout_gain_table[128];
