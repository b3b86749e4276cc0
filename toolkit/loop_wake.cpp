#include "toolkit/loop_wake.h"

namespace {

struct wake_source {
  GSource base;
  vesk_loop_wake *owner;
};

}  // namespace

vesk_loop_wake::vesk_loop_wake() {
  // No prepare or check: the source is ready when a polled descriptor has input or its ready
  // time (wake_soon) has come.
  static GSourceFuncs functions = {nullptr, nullptr, &vesk_loop_wake::dispatch, nullptr,
                                   nullptr, nullptr};
  source = g_source_new(&functions, sizeof(wake_source));
  reinterpret_cast<wake_source *>(source)->owner = this;
  // The priority of the program's tick (and of the toolkit's timers), so that a wake keeps the
  // tick's place among the loop's sources.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_can_recurse(source, FALSE);
  g_source_attach(source, nullptr);
}

vesk_loop_wake::~vesk_loop_wake() {
  g_source_destroy(source);
  g_source_unref(source);
}

void vesk_loop_wake::poll_descriptors(int poll) {
  for (gpointer tag : polled) g_source_remove_unix_fd(source, tag);
  polled.clear();
  if (!poll) return;
  for (int fd : descriptors)
    polled.push_back(g_source_add_unix_fd(source, fd, static_cast<GIOCondition>(G_IO_IN)));
}

void vesk_loop_wake::watch(const std::vector<int> &list) {
  if (list == descriptors) return;
  descriptors = list;
  if (armed_) poll_descriptors(1);
}

void vesk_loop_wake::arm(int armed) {
  armed = armed ? 1 : 0;
  if (armed == armed_) return;
  armed_ = armed;
  poll_descriptors(armed);
}

void vesk_loop_wake::wake_soon() { g_source_set_ready_time(source, 0); }

void vesk_loop_wake::forget_wake() { g_source_set_ready_time(source, -1); }

int vesk_loop_wake::wake_asked() const { return g_source_get_ready_time(source) >= 0 ? 1 : 0; }

gboolean vesk_loop_wake::dispatch(GSource *source, GSourceFunc, gpointer) {
  vesk_loop_wake *self = reinterpret_cast<wake_source *>(source)->owner;
  self->forget_wake();
  self->arm(0);
  self->wake_count++;
  // Nothing of the wake's is read after the function: it may have destroyed it.
  if (self->wake) self->wake(self->context);
  return G_SOURCE_CONTINUE;
}
