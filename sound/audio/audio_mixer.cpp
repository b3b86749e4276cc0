#include "sound/audio/audio_mixer.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "sound/audio/audio_object.h"

namespace {

std::atomic<int> mixer_running{0};

std::mutex pending_lock;
std::mutex mix_lock;
std::mutex done_lock;

vesk_audio_object *pending_objects = nullptr;   // newest first
int64_t pending_since_ms = 0;                   // when the oldest pending object came
vesk_audio_object *active_objects = nullptr;    // mixing order
vesk_audio_object *finished_objects = nullptr;  // finished in the current buffer
vesk_audio_object *done_objects = nullptr;      // waiting for the GUI thread

vesk_audio_object *take(std::mutex &lock, vesk_audio_object *&head) {
  std::lock_guard<std::mutex> hold(lock);
  vesk_audio_object *list = head;
  head = nullptr;
  return list;
}

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int count_list(const vesk_audio_object *o) {
  int n = 0;
  for (; o; o = o->next) n++;
  return n;
}

}  // namespace

void vesk_audio_mixer_release_list(vesk_audio_object *&head) {
  vesk_audio_object *o = head;
  head = nullptr;
  while (o) {
    vesk_audio_object *next = o->next;
    o->next = nullptr;
    o->release();
    o = next;
  }
}

void vesk_audio_mixer_add_object(vesk_audio_object *object) {
  if (!object) return;
  if (mixer_running) vesk_audio_mixer_release_finished();
  std::lock_guard<std::mutex> hold(pending_lock);
  if (!pending_objects) pending_since_ms = steady_ms();
  object->next = pending_objects;
  pending_objects = object;
}

void vesk_audio_mixer_release_finished() {
  if (mixer_running) {
    vesk_audio_object *done = take(done_lock, done_objects);
    vesk_audio_mixer_release_list(done);
    // An output that takes no sound (its server gone or frozen) would keep every new object,
    // with its file and its decoder, for as long as it lasts: what it has not taken in within
    // kMixerStallMs goes. What it was playing stays, to go on when the output does.
    vesk_audio_object *stale = nullptr;
    {
      std::lock_guard<std::mutex> hold(pending_lock);
      if (pending_objects && steady_ms() - pending_since_ms > kMixerStallMs) {
        stale = pending_objects;
        pending_objects = nullptr;
      }
    }
    vesk_audio_mixer_release_list(stale);
    return;
  }
  // Stopped: nothing may be mixed while the lists are emptied.
  std::lock_guard<std::mutex> hold(mix_lock);
  vesk_audio_mixer_release_list(active_objects);
  vesk_audio_mixer_release_list(finished_objects);
  vesk_audio_object *pending = take(pending_lock, pending_objects);
  vesk_audio_mixer_release_list(pending);
  vesk_audio_object *done = take(done_lock, done_objects);
  vesk_audio_mixer_release_list(done);
}

void vesk_audio_mixer_start() {
  vesk_audio_mixer_release_finished();
  mixer_running = 1;
}

void vesk_audio_mixer_stop() {
  mixer_running = 0;
  vesk_audio_mixer_release_finished();
}

int vesk_audio_mixer_is_running() { return mixer_running; }

void vesk_audio_mixer_mix_frame(int16_t *left, int16_t *right) {
  int32_t sum_left = 0;
  int32_t sum_right = 0;
  vesk_audio_object **link = &active_objects;
  while (vesk_audio_object *o = *link) {
    int16_t l = 0;
    int16_t r = 0;
    if (o->get_sample(l, r)) {
      sum_left += l;
      sum_right += r;
      link = &o->next;
    } else {
      *link = o->next;
      o->next = finished_objects;
      finished_objects = o;
    }
  }
  *left = vesk_audio_mixer_soft_limit(sum_left);
  *right = vesk_audio_mixer_soft_limit(sum_right);
}

void vesk_audio_mixer_mix_buffer(int16_t *output, unsigned long frame_count) {
  std::lock_guard<std::mutex> hold(mix_lock);
  {
    vesk_audio_object *taken = take(pending_lock, pending_objects);
    // Newest first in the pending list: reversed onto the front of the active list, so the
    // oldest plays first.
    vesk_audio_object *front = nullptr;
    vesk_audio_object *last = nullptr;
    while (taken) {
      vesk_audio_object *next = taken->next;
      taken->next = front;
      if (!front) last = taken;
      front = taken;
      taken = next;
    }
    if (last) {
      last->next = active_objects;
      active_objects = front;
    }
  }
  for (unsigned long i = 0; i < frame_count; i++)
    vesk_audio_mixer_mix_frame(&output[2 * i], &output[2 * i + 1]);
  if (finished_objects) {
    vesk_audio_object *tail = finished_objects;
    while (tail->next) tail = tail->next;
    std::lock_guard<std::mutex> hold_done(done_lock);
    tail->next = done_objects;
    done_objects = finished_objects;
    finished_objects = nullptr;
  }
}

vesk_audio_mixer_counts vesk_audio_mixer_count_objects() {
  vesk_audio_mixer_counts c{};
  std::lock_guard<std::mutex> hold(mix_lock);
  c.active = count_list(active_objects);
  c.finished = count_list(finished_objects);
  {
    std::lock_guard<std::mutex> hold_pending(pending_lock);
    c.pending = count_list(pending_objects);
  }
  std::lock_guard<std::mutex> hold_done(done_lock);
  c.done = count_list(done_objects);
  return c;
}
