/*
 * Runs callbacks on the main loop that other threads have handed over. Events and timers each have
 * an arrival list and a working list with separate mutexes: posting or adding touches only the
 * arrival list, and a pass moves that whole list to the front of the working list before walking
 * it. Callbacks can therefore post or add while the walk goes on, and what they add waits for a
 * later pass.
 */
#include "foundation/delayed_event.h"

#include <cstdlib>
#include <cstring>

#include "foundation/clock.h"

namespace {

char *copy_text(const char *text) { return text ? strdup(text) : nullptr; }

void free_text(char *&text) {
  free(text);
  text = nullptr;
}

// A negative reading becomes 0, and at 0 nothing with a later due time runs.
int64_t clock_reading() {
  int64_t now = vesk_gettimeofday_useconds();
  return now < 0 ? 0 : now;
}

}  // namespace

// ---- carriers ----

void vesk_event_null::dispatch() {
  if (callback_) callback_();
}
void vesk_event_v1::dispatch() {
  if (callback_) callback_(pointer_);
}
void vesk_event_i1::dispatch() {
  if (callback_) callback_(i1_);
}

// The text is copied because the caller's buffer may be gone by the time of dispatch. The callback
// receives the carrier's own copy, which is freed right after the call, so it must copy what it
// wants to keep.
vesk_event_c1::vesk_event_c1(void (*callback)(const char *), const char *text)
    : callback_(callback), text_(copy_text(text)) {}
vesk_event_c1::~vesk_event_c1() { free_text(text_); }
void vesk_event_c1::dispatch() {
  if (callback_) callback_(text_);
}

vesk_event_c1_c2::vesk_event_c1_c2(void (*callback)(const char *, const char *), const char *text1,
                                   const char *text2)
    : callback_(callback), text1_(copy_text(text1)), text2_(copy_text(text2)) {}
vesk_event_c1_c2::~vesk_event_c1_c2() {
  free_text(text1_);
  free_text(text2_);
}
void vesk_event_c1_c2::dispatch() {
  if (callback_) callback_(text1_, text2_);
}

vesk_event_c1_i1_i2::vesk_event_c1_i1_i2(void (*callback)(const char *, int, int), const char *text,
                                         int i1, int i2)
    : callback_(callback), text_(copy_text(text)), i1_(i1), i2_(i2) {}
vesk_event_c1_i1_i2::~vesk_event_c1_i1_i2() { free_text(text_); }
void vesk_event_c1_i1_i2::dispatch() {
  if (callback_) callback_(text_, i1_, i2_);
}

// ---- timers ----

vesk_timer::vesk_timer(int mode_, int64_t interval_ms, void (*callback_)(vesk_timer *, void *),
                       void *argument_)
    : due_time(0),
      interval(interval_ms * 1000),
      mode(mode_),
      callback(callback_),
      argument(argument_) {
  // The first interval counts from construction, not from add_timer.
  due_time = clock_reading() + interval;
}

vesk_timer::~vesk_timer() {
  if (owner) owner->remove_timer(this);
}

// The timer's state is updated before the callback, so a callback can override it with restart or
// stop. For an interval of 100 ms due at 1000 ms but fired at 1250, mode 2 is next due at 1350,
// while fixed rate moves to 1100 and is due again in the next pass.
void vesk_timer::fire(int64_t now_us) {
  if (mode == 1)
    active = 0;
  else if (mode == 2)
    due_time = now_us + interval;
  else
    due_time += interval;
  if (callback) callback(this, argument);
}

void vesk_timer::restart() {
  due_time = clock_reading() + interval;
  active = 1;
}

// ---- service ----

vesk_timer_service::~vesk_timer_service() {
  // No mutex is taken here, so no other thread may still be using the service.
  while (active_timers_) {
    vesk_timer *t = active_timers_;
    active_timers_ = t->next;
    t->next = nullptr;
    t->owner = nullptr;  // its destructor must not search the lists being torn down
    delete t;
  }
  while (pending_events_) {
    vesk_event_base *e = pending_events_;
    pending_events_ = e->next;
    delete e;
  }
}

void vesk_timer_service::post_event(vesk_event_base *event, int64_t delay_ms) {
  if (!event) return;
  event->due_time = clock_reading() + delay_ms * 1000;
  std::lock_guard<std::mutex> lock(incoming_mutex_);
  // Pushing at the front gives the newest-first order; the tail is remembered so that run_events
  // can join the lists without a walk.
  event->next = incoming_head_;
  incoming_head_ = event;
  if (!incoming_tail_) incoming_tail_ = event;
}

void vesk_timer_service::run_events() {
  int64_t now = clock_reading();
  std::lock_guard<std::mutex> lock(pending_mutex_);
  {
    std::lock_guard<std::mutex> in_lock(incoming_mutex_);
    if (incoming_head_) {
      // With C and B just posted, C last, and A already pending, the joined list is C, B, A.
      incoming_tail_->next = pending_events_;
      pending_events_ = incoming_head_;
      incoming_head_ = incoming_tail_ = nullptr;
    }
  }
  // link addresses the pointer that leads to the current event, so the head needs no special case.
  // After a removal it stays put, as it already leads to the next event.
  vesk_event_base **link = &pending_events_;
  while (*link) {
    vesk_event_base *e = *link;
    if (e->due_time <= now) {
      *link = e->next;
      e->next = nullptr;
      e->dispatch();
      delete e;
    } else {
      link = &e->next;
    }
  }
}

// The timer must not be in a list already, because its single next field is overwritten.
void vesk_timer_service::add_timer(vesk_timer *timer) {
  if (!timer) return;
  std::lock_guard<std::mutex> lock(add_mutex_);
  timer->owner = this;
  timer->next = added_head_;
  added_head_ = timer;
  if (!added_tail_) added_tail_ = timer;
}

int vesk_timer_service::remove_timer(vesk_timer *timer) {
  if (!timer) return 0;
  {
    std::lock_guard<std::mutex> lock(add_mutex_);
    vesk_timer *previous = nullptr;
    for (vesk_timer *t = added_head_; t; previous = t, t = t->next) {
      if (t != timer) continue;
      if (previous)
        previous->next = t->next;
      else
        added_head_ = t->next;
      // A stale tail would make run_timers join the lists through a timer that is no longer there.
      if (added_tail_ == t) added_tail_ = previous;
      t->next = nullptr;
      t->owner = nullptr;
      return 1;
    }
  }
  std::lock_guard<std::mutex> lock(active_mutex_);
  for (vesk_timer **link = &active_timers_; *link; link = &(*link)->next) {
    if (*link != timer) continue;
    *link = timer->next;
    timer->next = nullptr;
    timer->owner = nullptr;
    return 1;
  }
  timer->next = nullptr;
  return 0;
}

void vesk_timer_service::run_timers() {
  std::lock_guard<std::mutex> lock(active_mutex_);
  int64_t now = clock_reading();
  {
    std::lock_guard<std::mutex> add_lock(add_mutex_);
    if (added_head_) {
      added_tail_->next = active_timers_;
      active_timers_ = added_head_;
      added_head_ = added_tail_ = nullptr;
    }
  }
  // Stopped and fired one-shot timers stay in this list and are skipped until restart makes them
  // active again.
  for (vesk_timer *t = active_timers_; t; t = t->next)
    if (t->active && t->due_time <= now) t->fire(now);
}

// ---- the process-wide service ----

vesk_timer_service *global_timer_service() {
  static vesk_timer_service *service = new vesk_timer_service;
  return service;
}

void vesk_post_delayed_event(vesk_event_base *event, int64_t delay_ms) {
  global_timer_service()->post_event(event, delay_ms);
}
void vesk_run_events_and_timers() { global_timer_service()->run_events_and_timers(); }
void vesk_add_timer(vesk_timer *timer) { global_timer_service()->add_timer(timer); }
int vesk_remove_timer(vesk_timer *timer) { return global_timer_service()->remove_timer(timer); }
