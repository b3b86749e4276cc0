/*
 * Collects the library's diagnostics in one list, which the other functions copy, clear or search
 * under the same mutex.
 */
#include "tests/support/notify_capture.h"

#include <mutex>

#include "foundation/library_notify.h"

namespace {
std::mutex capture_mutex;
std::vector<captured_notify> capture_log;
int capture_forward;
}  // namespace

void app_hook_library_notify(const char *text, int level, int module_id) {
  {
    // The inner block frees the lock before forwarding, so a diagnostic raised there can enter the
    // hook again.
    std::lock_guard<std::mutex> lock(capture_mutex);
    capture_log.push_back({text ? text : "(null)", level, module_id});
  }
  if (capture_forward) library_code_notify(text, level, module_id);
}

std::vector<captured_notify> notify_captured() {
  std::lock_guard<std::mutex> lock(capture_mutex);
  // The copy is made before the lock goes, so callers can walk it while reports continue.
  return capture_log;
}

void notify_capture_clear() {
  std::lock_guard<std::mutex> lock(capture_mutex);
  capture_log.clear();
}

int notify_capture_contains(const char *fragment) {
  std::lock_guard<std::mutex> lock(capture_mutex);
  for (const auto &entry : capture_log)
    if (entry.text.find(fragment) != std::string::npos) return 1;
  return 0;
}

void notify_capture_forward(int on) { capture_forward = on; }
