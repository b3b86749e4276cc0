// Test programs define the library hook to capture every diagnostic, so tests can assert the
// exact text, level bits and module id that a component reported.
#pragma once

#include <string>
#include <vector>

struct captured_notify {
  std::string text;
  int level;
  int module_id;
};

// Everything reported since the last clear, oldest first. Thread-safe.
std::vector<captured_notify> notify_captured();
void notify_capture_clear();
// 1 when some captured text contains the fragment.
int notify_capture_contains(const char *fragment);
// When set, captured diagnostics are also forwarded to the real log sink.
void notify_capture_forward(int on);
