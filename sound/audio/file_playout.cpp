/*
 * Plays a decoded file through a ring with one writer and one reader: fill_ring decodes into it,
 * and get_sample takes out a frame at a time and applies the fade gain. A first start fills the
 * ring before the mixer gets the object; after that the decoder thread keeps it filled. A start
 * during playout only marks a restart, which release carries out. The owner, the mixer and the
 * thread each hold a reference, and the last drop_ref deletes the object. decoder_lock covers
 * decoding and ring writes, state_lock the thread's flags, ref_lock the count.
 */
#include "sound/audio/file_playout.h"

#include <chrono>
#include <cstdio>
#include <new>

#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "foundation/thread.h"
#include "sound/audio/audio_mixer.h"

// Indexed by gain >> 23. The curve is roughly exponential, with upper entries about 6% apart, so a
// steady gain step sounds like an even fade: gain 0x20000000 reads entry 64, which is 734, about
// 2% of full amplitude.
const int16_t playout_gain_table[128] = {
    0,     1,     2,     3,     4,     6,     7,     8,     10,    12,    13,    15,    17,
    19,    21,    24,    26,    29,    31,    34,    37,    41,    44,    48,    52,    56,
    61,    65,    71,    76,    82,    88,    94,    101,   108,   116,   124,   133,   142,
    152,   162,   173,   185,   197,   210,   224,   239,   255,   271,   289,   308,   328,
    349,   372,   396,   421,   448,   477,   508,   540,   574,   611,   650,   691,   734,
    781,   830,   882,   938,   997,   1059,  1126,  1196,  1271,  1351,  1435,  1525,  1620,
    1721,  1829,  1943,  2064,  2192,  2329,  2473,  2627,  2790,  2964,  3148,  3344,  3551,
    3771,  4005,  4254,  4518,  4798,  5095,  5411,  5746,  6102,  6480,  6882,  7308,  7761,
    8241,  8751,  9293,  9868,  10479, 11127, 11815, 12546, 13323, 14147, 15022, 15951, 16937,
    17985, 19097, 20278, 21532, 22863, 24276, 25777, 27371, 29063, 30859, 32767};

namespace {

constexpr int kMinimumRingFrames = 16;
// The highest gain that still reads the fade curve while fading in.
constexpr int kFadeInTableLimit = 0x3F7FFFFF;

void notify(const char *text, int level) {
  app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_CLIENT_AUDIO_PLAYOUT);
}

// The gain change per sample for a fade of the given length; 0 for no fade.
int fade_step(int64_t milliseconds) {
  // Samples times 1000, in 64 bits because long fades exceed an int. A fade of 1000 ms gives 44100
  // samples and a step of 0x40000000 / 44100 = 24347. Zero or negative times give 0, no fade.
  int64_t n = milliseconds * 44100;
  if (n < 997) return 0;
  if (n <= 1996) return 0x20000000;
  return int(0x40000000LL / (n / 1000));
}

}  // namespace

vesk_file_playout_object::vesk_file_playout_object(int ring_frames) {
  if (ring_frames < kMinimumRingFrames) {
    char text[160];
    snprintf(text, sizeof text,
             "Error in vesk_file_playout_object::vesk_file_playout_object(), incoming buffer size of %d is too small.",
             ring_frames);
    notify(text, NOTIFY_SOFTFAIL);
    ring_frames = kMinimumRingFrames;
  }
  ring = new (std::nothrow) int16_t[size_t(ring_frames) * 2];
  if (!ring) {
    // Short of memory: the smallest ring still plays.
    ring_frames = kMinimumRingFrames;
    ring = new int16_t[size_t(ring_frames) * 2];
  }
  ring_size = ring_frames * 2;
}

vesk_file_playout_object::~vesk_file_playout_object() {
  delete[] ring;
  stream.close();
}

void vesk_file_playout_object::add_ref() {
  std::lock_guard<std::mutex> hold(ref_lock);
  ref_count++;
}

void vesk_file_playout_object::drop_ref() {
  int left;
  {
    std::lock_guard<std::mutex> hold(ref_lock);
    left = --ref_count;
  }
  // Deleting waits until the lock's scope has ended, since ref_lock is a member of the object
  // being deleted.
  if (left == 0) delete this;
}

int vesk_file_playout_object::get_references() {
  std::lock_guard<std::mutex> hold(ref_lock);
  return ref_count;
}

int vesk_file_playout_object::get_open_count() {
  std::lock_guard<std::mutex> hold(decoder_lock);
  return open_count;
}

int vesk_file_playout_object::is_thread_running() {
  std::lock_guard<std::mutex> hold(state_lock);
  return thread_running;
}

int vesk_file_playout_object::open_file(const char *path, vesk_string_buffer &error) {
  int ok;
  {
    std::lock_guard<std::mutex> hold(decoder_lock);
    // The name is kept because looping and a later start reopen the file by it.
    filename = path ? path : "";
    ok = stream.open(path, error);
    if (ok) open_count++;
  }
  if (playing) {
    stop_playout_immediate();
    if (ok) start_hard(error);
  }
  return ok;
}

void vesk_file_playout_object::set_fadein_time(int milliseconds) {
  if (milliseconds > kMaxFadeMs) {
    notify("Error in vesk_file_playout_object::set_fadein_time(), fade-in times exceeding two hours are not supported.",
           NOTIFY_SANITY);
    return;
  }
  int step = fade_step(milliseconds);
  fadein_step = step;
  // With a step of 0 a fade under way could never reach its end, so it is dropped and gain_step
  // goes straight to unity.
  if (!step) fading_in = 0;
}

void vesk_file_playout_object::set_fadeout_time(int milliseconds) {
  if (milliseconds > kMaxFadeMs) {
    notify("Error in vesk_file_playout_object::set_fadeout_time(), fade-out times exceeding two hours are not supported.",
           NOTIFY_SANITY);
    return;
  }
  int step = fade_step(milliseconds);
  fadeout_step = step;
  // Cancelling a fade-out here also cancels the stop or suspend that was to follow it; the sound
  // goes on at unity.
  if (!step) {
    fading_out = 0;
    suspend_after_fade = 0;
  }
}

void vesk_file_playout_object::request_stop() {
  std::lock_guard<std::mutex> hold(state_lock);
  if (thread_running) {
    stop_requested = 1;
    state_wake.notify_all();
  }
}

void vesk_file_playout_object::stop_playout_immediate() {
  fading_out = 0;
  gain = 0;
  fading_in = 0;
  if (!playing) {
    notify("Error in vesk_file_playout_object::stop_playout_immediate(), playout not running.", NOTIFY_INFO);
    return;
  }
  finished = 1;
  // Left set, this would make release start the playout again and keep the decoder thread from
  // obeying the stop.
  restart_pending = 0;
  request_stop();
}

void vesk_file_playout_object::stop_playout_fadeout() {
  // A suspended playout is silent already and takes no gain steps, so a fade would never end:
  // it would wait, stopped in name only, for an unsuspend to bring the music back.
  if (!fadeout_step || suspended) {
    stop_playout_immediate();
    return;
  }
  fading_in = 0;
  restart_pending = 0;
  suspend_after_fade = 0;
  if (playing) {
    fading_out = 1;
  } else {
    notify("Error in vesk_file_playout_object::stop_playout_fadeout(), playout not running.", NOTIFY_INFO);
    fading_out = 0;
    gain = 0;
  }
}

void vesk_file_playout_object::suspend_hard() {
  if (suspended || finished) return;
  suspended = 1;
  suspend_after_fade = 0;
  fading_in = 0;
  fading_out = 0;
  gain = 0;
}

void vesk_file_playout_object::suspend_soft() {
  if (suspended || finished) return;
  if (!fadeout_step) {
    // Without a fade-out the soft form is the hard one; a fade that never moves would keep
    // the music playing.
    suspend_hard();
    return;
  }
  suspend_after_fade = 1;
  fading_in = 0;
  fading_out = 1;
}

void vesk_file_playout_object::unsuspend_hard() {
  if (finished) {
    suspended = 0;
    return;
  }
  suspended = 0;
  suspend_after_fade = 0;
  fading_out = 0;
  gain = kFullGain;
  fading_in = 0;
}

void vesk_file_playout_object::unsuspend_soft() {
  if (finished) {
    suspended = 0;
    return;
  }
  if (!fadein_step) {
    unsuspend_hard();
    return;
  }
  // The gain is left as it is: a hard suspend left 0, while a fade-out caught halfway turns round
  // from its present level without a jump.
  suspended = 0;
  suspend_after_fade = 0;
  fading_out = 0;
  fading_in = 1;
}

void vesk_file_playout_object::discard() {
  finished = 1;
  restart_pending = 0;
  suspended = 0;
  request_stop();
  // Gives up the owner's reference. The mixer and the decoder thread may still hold theirs, but
  // the caller must not use the object after this.
  drop_ref();
}

int vesk_file_playout_object::is_drained() const {
  if (finished && !restart_pending) return 1;
  return stream.finished && read_index.load(std::memory_order_acquire) == write_index.load(std::memory_order_acquire);
}

int vesk_file_playout_object::start(int hard, vesk_string_buffer &error) {
  // The mixer still holds the object, so it is not added twice. The finished flag makes get_sample
  // return 0, and release then calls start again with playing cleared.
  if (playing) {
    if (!finished) stop_playout_immediate();
    fading_out = 0;
    suspend_after_fade = 0;
    if (hard || !fadein_step) {
      fading_in = 0;
      gain = kFullGain;
    } else {
      fading_in = 1;
    }
    restart_soft = !hard;
    restart_pending = 1;
    return 1;
  }
  // A stream that is open and not at its end goes on from where it stands; otherwise the file is
  // opened from its name.
  if (!stream.open_flag || stream.finished) {
    if (filename.empty()) {
      error.append("nothing to play out, no filename set");
      return 0;
    }
    std::lock_guard<std::mutex> hold(decoder_lock);
    if (!stream.open(filename.c_str(), error)) return 0;
    open_count++;
  }
  fading_out = 0;
  suspend_after_fade = 0;
  if (hard || !fadein_step) {
    gain = kFullGain;
    fading_in = 0;
  } else {
    gain = 0;
    fading_in = 1;
  }
  add_ref();  // the mixer's
  {
    std::lock_guard<std::mutex> hold(decoder_lock);
    fill_ring(kFillSamples);
  }
  finished = 0;
  restart_pending = 0;
  start_thread();
  // Set before the mixer gets the object, because release clears it and may run as soon as the
  // mixer has it.
  playing = 1;
  vesk_audio_mixer_add_object(this);
  return 1;
}

// Call with decoder_lock held, as the ring allows one writer at a time. Indices count samples, two
// to a frame, and equal indices mean empty, so a fill stops one frame short of the reader. With
// ring_size 32, w 10 and r 4, n is at most 24: 22 samples go to the end and 2 to the start,
// leaving w at 2.
void vesk_file_playout_object::fill_ring(int max_samples) {
  const int r = read_index.load(std::memory_order_acquire);
  int w = write_index.load(std::memory_order_relaxed);
  if (w < r) {
    int n = std::min(max_samples, r - w - 2) & ~1;
    if (n < 2) return;
    int got = stream.read_stereo(ring + w, n);
    write_index.store(w + got, std::memory_order_release);
    return;
  }
  int n = std::min(max_samples, ring_size - w + r - 2) & ~1;
  if (n < 2) return;
  int first = std::min(n, ring_size - w);
  int got = stream.read_stereo(ring + w, first);
  w += got;
  if (w >= ring_size) w = 0;
  write_index.store(w, std::memory_order_release);
  // A short first read means the decoder had no more to give, so the part at the start is left
  // alone.
  if (got == first && n > first) {
    got = stream.read_stereo(ring, n - first);
    write_index.store(got, std::memory_order_release);
  }
}

void vesk_file_playout_object::start_thread() {
  std::lock_guard<std::mutex> hold(state_lock);
  // Cancels a stop the thread has not acted on yet. The thread checks it under the same lock, so
  // it either carries on or has already cleared thread_running, and then a new one is created.
  stop_requested = 0;
  if (thread_running) return;
  add_ref();  // the thread's
  if (vesk_thread_create("vesk_file_playout_object decoder", decoder_thread_main, this)) {
    thread_running = 1;
  } else {
    notify("Error in vesk_file_playout_object::start_thread(), unable to start decoder thread.", NOTIFY_SOFTFAIL);
    std::lock_guard<std::mutex> hold_ref(ref_lock);
    ref_count--;  // never the last: the caller holds the owner's
  }
}

void *vesk_file_playout_object::decoder_thread_main(void *argument) {
  static_cast<vesk_file_playout_object *>(argument)->decoder_thread();
  return nullptr;
}

void vesk_file_playout_object::decoder_thread() {
  for (;;) {
    if (!restart_pending) {
      std::unique_lock<std::mutex> hold(state_lock);
      if (stop_requested) {
        thread_running = 0;
        // Unlocked first, because drop_ref may delete the object and state_lock with it.
        hold.unlock();
        drop_ref();
        return;
      }
    }
    int ask_stop = 0;
    {
      std::lock_guard<std::mutex> hold(decoder_lock);
      fill_ring(kFillSamples);
      if (stream.finished) {
        // Refilling right after the reopen puts the file's beginning directly behind its last
        // samples in the ring, so the loop has no pause.
        if (loop) {
          vesk_fixed_string error;
          if (stream.open(filename.c_str(), error)) {
            open_count++;
            fill_ring(kFillSamples);
          } else {
            ask_stop = 1;
          }
        } else {
          ask_stop = 1;
        }
      }
    }
    std::unique_lock<std::mutex> hold(state_lock);
    // Ends only the decoding: samples already in the ring still play until is_drained finds it
    // empty.
    if (ask_stop && thread_running) stop_requested = 1;
    // A stop request wakes the pause early, so an ended playout lets go of its file at once.
    if (!stop_requested)
      state_wake.wait_for(hold, std::chrono::milliseconds(kFillPauseMs), [this] { return stop_requested != 0; });
  }
}

int vesk_file_playout_object::gain_step() {
  if (fading_in) {
    int g = gain + fadein_step;
    // Past the limit the fade is over and full gain takes over. From 0 with a step of 24347 that
    // happens at call 43758, just under a second.
    if (g <= kFadeInTableLimit && g >= 0) {
      gain = g;
      return playout_gain_table[g >> 23];
    }
    gain = kFullGain;
    fading_in = 0;
    return kUnityMultiplier;
  }
  if (fading_out) {
    int g = gain - fadeout_step;
    if (g > 0 && (g >> 23) > 0) {
      gain = g;
      return playout_gain_table[g >> 23];
    }
    fading_out = 0;
    gain = 0;
    // A suspended playout stays with the mixer as silence; otherwise the next get_sample returns 0
    // and ends it.
    if (suspend_after_fade) {
      suspended = 1;
      suspend_after_fade = 0;
    } else {
      suspended = 0;
      finished = 1;
      request_stop();
    }
    return 0;
  }
  return kUnityMultiplier;
}

int vesk_file_playout_object::get_sample(int16_t &left, int16_t &right) {
  if (finished) return 0;
  // The ring is not read here, so the music resumes at the same place.
  if (suspended) {
    left = right = 0;
    return 1;
  }
  if (is_drained()) return 0;
  const int m = gain_step();
  const int r = read_index.load(std::memory_order_relaxed);
  // An empty ring at this point means the decoder is behind, not that the file is over, so silence
  // bridges the gap.
  if (r != write_index.load(std::memory_order_acquire)) {
    left = int16_t((m * ring[r]) >> 15);
    right = int16_t((m * ring[r + 1]) >> 15);
    int next = r + 2;
    if (next >= ring_size) next = 0;
    // Stored after both samples are read, since it lets the decoder overwrite them.
    read_index.store(next, std::memory_order_release);
  } else {
    left = right = 0;
  }
  return 1;
}

void vesk_file_playout_object::release() {
  playing = 0;
  if (restart_pending) {
    restart_pending = 0;
    vesk_fixed_string error;
    // Takes a new mixer reference before the drop_ref below gives back the old one, so the count
    // cannot reach 0 in between.
    start(restart_soft ? 0 : 1, error);
  } else if (!finished) {
    // The mixer let go of a playout that had not ended (the mixer was stopped): it can no
    // longer be heard, so it ends here and its channel replaces it on the next start.
    finished = 1;
    request_stop();
  }
  drop_ref();
}
