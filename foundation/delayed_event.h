// Delayed events and timers: any thread may post a callback to run later on the main-loop
// thread; the main loop runs everything due once per pass (vesk_run_events_and_timers).
//
// Ordering callers rely on: events posted since the previous pass run newest first and before
// older events that are also due; an event posted while events run (from a callback or another
// thread) runs in a later pass at the earliest, whatever its delay; a delay of 0 means "in the
// next pass".
#pragma once

#include <cstdint>
#include <mutex>

// An event carries a callback and its arguments; dispatch calls the callback with exactly the
// stored arguments. After dispatch the service deletes the event.
class vesk_event_base {
 public:
  vesk_event_base() = default;
  vesk_event_base(const vesk_event_base &) = delete;
  vesk_event_base &operator=(const vesk_event_base &) = delete;
  virtual void dispatch() = 0;
  virtual ~vesk_event_base() = default;

  vesk_event_base *next = nullptr;
  int64_t due_time = 0;  // microseconds since the epoch
};

class vesk_event_null : public vesk_event_base {
 public:
  explicit vesk_event_null(void (*callback)()) : callback_(callback) {}
  void dispatch() override;

 private:
  void (*callback_)();
};

class vesk_event_v1 : public vesk_event_base {
 public:
  vesk_event_v1(void (*callback)(void *), void *pointer) : callback_(callback), pointer_(pointer) {}
  void dispatch() override;

 private:
  void (*callback_)(void *);
  void *pointer_;
};

// The text carriers keep heap copies of their texts (null stays null) and free them at the end.
class vesk_event_c1 : public vesk_event_base {
 public:
  vesk_event_c1(void (*callback)(const char *), const char *text);
  ~vesk_event_c1() override;
  void dispatch() override;

 private:
  void (*callback_)(const char *);
  char *text_;
};

class vesk_event_c1_c2 : public vesk_event_base {
 public:
  vesk_event_c1_c2(void (*callback)(const char *, const char *), const char *text1,
                   const char *text2);
  ~vesk_event_c1_c2() override;
  void dispatch() override;

 private:
  void (*callback_)(const char *, const char *);
  char *text1_;
  char *text2_;
};

class vesk_event_c1_i1_i2 : public vesk_event_base {
 public:
  vesk_event_c1_i1_i2(void (*callback)(const char *, int, int), const char *text, int i1, int i2);
  ~vesk_event_c1_i1_i2() override;
  void dispatch() override;

 private:
  void (*callback_)(const char *, int, int);
  char *text_;
  int i1_;
  int i2_;
};

class vesk_event_i1 : public vesk_event_base {
 public:
  vesk_event_i1(void (*callback)(int), int i1) : callback_(callback), i1_(i1) {}
  void dispatch() override;

 private:
  void (*callback_)(int);
  int i1_;
};

class vesk_timer_service;

// A repeating or one-shot timer. Mode 1: one-shot (stays listed, inactive, after firing);
// mode 2: re-armed from the firing time; any other mode: fixed rate (keeps its phase, and one
// that fell behind fires once per pass until it catches up).
class vesk_timer {
 public:
  vesk_timer(int mode, int64_t interval_ms, void (*callback)(vesk_timer *, void *), void *argument);
  // Removes the timer from its service, if it has one.
  ~vesk_timer();
  vesk_timer(const vesk_timer &) = delete;
  vesk_timer &operator=(const vesk_timer &) = delete;

  void fire(int64_t now_us);
  // Due one interval from now, active.
  void restart();
  // Inactive; stays in its list.
  void stop() { active = 0; }

  vesk_timer *next = nullptr;
  vesk_timer_service *owner = nullptr;
  int64_t due_time;  // microseconds
  int64_t interval;  // microseconds
  int active = 1;
  int mode;
  void (*callback)(vesk_timer *, void *);
  void *argument;
};

// Lock order: pending before incoming, active before add-list; never both pairs at once.
// Event callbacks run holding the pending mutex: they may post, never run events. Timer
// callbacks run holding the active mutex: they may add timers, never remove or delete one.
class vesk_timer_service {
 public:
  vesk_timer_service() = default;
  // Deletes the active timers and pending events (not those still being added or posted).
  ~vesk_timer_service();
  vesk_timer_service(const vesk_timer_service &) = delete;
  vesk_timer_service &operator=(const vesk_timer_service &) = delete;

  // Any thread; takes ownership of the event.
  void post_event(vesk_event_base *event, int64_t delay_ms);
  // Main-loop thread. Allocates nothing.
  void run_events();
  void add_timer(vesk_timer *timer);
  // 1 found and unlinked, 0 not in any list.
  int remove_timer(vesk_timer *timer);
  void run_timers();
  void run_events_and_timers() {
    run_events();
    run_timers();
  }

 private:
  vesk_timer *active_timers_ = nullptr;
  std::mutex active_mutex_;
  vesk_timer *added_head_ = nullptr;
  vesk_timer *added_tail_ = nullptr;
  std::mutex add_mutex_;
  vesk_event_base *pending_events_ = nullptr;
  std::mutex pending_mutex_;
  vesk_event_base *incoming_head_ = nullptr;
  vesk_event_base *incoming_tail_ = nullptr;
  std::mutex incoming_mutex_;
};

// The process-wide service, created once on first use (thread-safe) and never destroyed.
vesk_timer_service *global_timer_service();

void vesk_post_delayed_event(vesk_event_base *event, int64_t delay_ms);
void vesk_run_events_and_timers();
void vesk_add_timer(vesk_timer *timer);
int vesk_remove_timer(vesk_timer *timer);
