#include "tools/x_wait_counter/x_wait_counter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <xcb/xcbext.h>
#include <X11/Xlibint.h>

#include <type_traits>

namespace {

struct counts {
  std::atomic<uint64_t> waits;
  std::atomic<uint64_t> nanoseconds;
};
static_assert(sizeof(counts) == 16, "two 64-bit words, as the file holds them");

counts *shared_counts() {
  static counts own{};
  static counts *where = [] {
    const char *path = std::getenv("QM_X_WAITS_FILE");
    if (!path || !*path) return &own;
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return &own;
    void *mapped = MAP_FAILED;
    if (ftruncate(fd, sizeof(counts)) == 0)
      mapped = mmap(nullptr, sizeof(counts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return mapped == MAP_FAILED ? &own : static_cast<counts *>(mapped);
  }();
  return where;
}

template <typename Function>
Function next(const char *name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void add_wait(std::chrono::steady_clock::duration spent) {
  counts *c = shared_counts();
  c->waits.fetch_add(1, std::memory_order_relaxed);
  c->nanoseconds.fetch_add(
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()),
      std::memory_order_relaxed);
}

// One call of the X library that may wait (a round trip, a wait for events) counts once, however
// many answers it waits for on the way (an earlier request's reply first, then its own).
thread_local int x_library_depth = 0;
thread_local bool x_library_blocked = false;

// Runs one blocking call of the connection library, counted and timed, unless ready says that
// what it waits for has already come: then ready's result stands and nothing was waited for.
template <typename Result, typename Ready, typename Call>
Result counted(Ready ready, Call call) {
  Result result{};
  if (ready(&result)) return result;
  if (x_library_depth > 0) {
    x_library_blocked = true;
    return call();
  }
  const auto start = std::chrono::steady_clock::now();
  result = call();
  add_wait(std::chrono::steady_clock::now() - start);
  return result;
}

// Runs a call of the X library; counted once when it blocked.
template <typename Call>
auto x_library(Call call) {
  const bool outer = x_library_depth++ == 0;
  if (outer) x_library_blocked = false;
  const auto start = std::chrono::steady_clock::now();
  auto finish = [&] {
    x_library_depth--;
    if (outer && x_library_blocked) add_wait(std::chrono::steady_clock::now() - start);
  };
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    finish();
  } else {
    auto result = call();
    finish();
    return result;
  }
}

}  // namespace

uint64_t x_wait_count() { return shared_counts()->waits.load(); }
uint64_t x_wait_nanoseconds() { return shared_counts()->nanoseconds.load(); }

extern "C" {

// Each asks first, without blocking, whether the answer is there already (the calls read what
// the connection holds): an answer that came on its own was no wait.

xcb_generic_event_t *xcb_wait_for_event(xcb_connection_t *c) {
  static auto real = next<xcb_generic_event_t *(*)(xcb_connection_t *)>("xcb_wait_for_event");
  return counted<xcb_generic_event_t *>(
      [&](xcb_generic_event_t **event) { return (*event = xcb_poll_for_event(c)) != nullptr; },
      [&] { return real(c); });
}

void *xcb_wait_for_reply(xcb_connection_t *c, unsigned int request, xcb_generic_error_t **e) {
  static auto real =
      next<void *(*)(xcb_connection_t *, unsigned int, xcb_generic_error_t **)>("xcb_wait_for_reply");
  return counted<void *>([&](void **reply) { return xcb_poll_for_reply(c, request, reply, e) != 0; },
                         [&] { return real(c, request, e); });
}

void *xcb_wait_for_reply64(xcb_connection_t *c, uint64_t request, xcb_generic_error_t **e) {
  static auto real =
      next<void *(*)(xcb_connection_t *, uint64_t, xcb_generic_error_t **)>("xcb_wait_for_reply64");
  return counted<void *>([&](void **reply) { return xcb_poll_for_reply64(c, request, reply, e) != 0; },
                         [&] { return real(c, request, e); });
}

xcb_generic_event_t *xcb_wait_for_special_event(xcb_connection_t *c, xcb_special_event_t *se) {
  static auto real = next<xcb_generic_event_t *(*)(xcb_connection_t *, xcb_special_event_t *)>(
      "xcb_wait_for_special_event");
  return counted<xcb_generic_event_t *>(
      [&](xcb_generic_event_t **event) { return (*event = xcb_poll_for_special_event(c, se)) != nullptr; },
      [&] { return real(c, se); });
}

Status _XReply(Display *display, xReply *reply, int extra, Bool discard) {
  static auto real = next<Status (*)(Display *, xReply *, int, Bool)>("_XReply");
  return x_library([&] { return real(display, reply, extra, discard); });
}

void _XReadEvents(Display *display) {
  static auto real = next<void (*)(Display *)>("_XReadEvents");
  x_library([&] { real(display); });
}

}  // extern "C"
