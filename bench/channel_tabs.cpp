// The channel window at scale: 1,000 and then 3,000 more channels, each new name arriving with
// its first message, fed into a real vesk_channel_window the way the main window feeds it
// (clear_updated_flags, a line feed and the text through display_tilde_text,
// refresh_updated_displays) with one tick (the flush of the windows and the GUI events) after
// each message, the worst case: a burst of messages shares one tick. Measured twice: with the
// window hidden, as it receives text before the player logs in or while it is switched off,
// where no tab was ever shown; and with it shown, where every tab is in the row (from some
// hundreds on, tabs one pixel wide; once there are more tabs than pixels, all on one column,
// where only the last one is shown) and only the selected one's contents were ever shown.
//
// Prints, per tab, the process's CPU time for the first 1,000 tabs and for the 3,000 after them
// (aim: the later ones cost at most 1.5 times the earlier ones) and the memory a tab adds
// (resident set growth and heap in use, the larger; aim for a tab never shown: at most 32 KB).
// Ends with "ratio: earlier CPU per tab / later CPU per tab" of the window whose later tabs grew
// the most (aim at least 1 / 1.5). Needs a display (run under xvfb-run). Optional arguments:
// the two counts (default 1000 3000), then "hidden" or "shown" to measure only that one.
#include <malloc.h>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bench/support/gui_session.h"
#include "toolkit/channel_window.h"
#include "toolkit/embedded_window.h"

namespace {

constexpr double kCpuAim = 1.5;
constexpr double kMemoryAimKb = 32;

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double resident_kb() {
  long pages = 0, resident = 0;
  if (FILE *f = fopen("/proc/self/statm", "r")) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

double heap_kb() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / 1024.0;
}

// One pass of the client's tick: every window that asked renders, then the GUI's events.
void tick() {
  vesk_embedded_window::flush_pending();
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (loop.Pending()) loop.Dispatch();
  wxTheApp->ProcessPendingEvents();
}

void feed(vesk_channel_window &window, const std::string &channel, int serial) {
  char text[120];
  snprintf(text, sizeof text, "~2Bram~7 says, 'message %d on ~3%s~7: anyone for the crypt?'",
           serial, channel.c_str());
  window.clear_updated_flags();
  window.display_tilde_text(channel.c_str(), "\n", 1);
  window.display_tilde_text(channel.c_str(), text, static_cast<int>(strlen(text)));
  window.refresh_updated_displays();
  tick();
}

struct phase_figures {
  double cpu_per_tab_us = 0;
  double resident_per_tab_kb = 0;
  double heap_per_tab_kb = 0;
};

phase_figures add_channels(vesk_channel_window &window, const std::vector<std::string> &names,
                           size_t from, size_t to) {
  // Settle what earlier work left (malloc's free lists, pending events) before measuring.
  tick();
  const double heap0 = heap_kb(), resident0 = resident_kb(), cpu0 = cpu_seconds();
  for (size_t i = from; i < to; i++) feed(window, names[i], static_cast<int>(i));
  tick();
  const double cpu1 = cpu_seconds(), resident1 = resident_kb(), heap1 = heap_kb();
  const double n = static_cast<double>(to - from);
  phase_figures f;
  f.cpu_per_tab_us = (cpu1 - cpu0) * 1e6 / n;
  f.resident_per_tab_kb = (resident1 - resident0) / n;
  f.heap_per_tab_kb = (heap1 - heap0) / n;
  return f;
}

// Returns the later phase's CPU per tab over the earlier one's.
double run(const char *label, bool shown, int first, int second) {
  auto *frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1000, 800));
  frame->Show();
  auto *window = new vesk_channel_window(frame);
  window->set_position_and_size(0, 0, 880, 220);
  window->set_shown(shown ? 1 : 0);
  tick();
  // Names in an order that puts each new tab somewhere inside the row, as real names come.
  std::vector<std::string> names;
  for (int i = 0; i < first + second; i++) {
    char name[32];
    snprintf(name, sizeof name, "chan%05d", i);
    names.emplace_back(name);
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(20240611));
  const phase_figures a = add_channels(*window, names, 0, static_cast<size_t>(first));
  const phase_figures b =
      add_channels(*window, names, static_cast<size_t>(first), static_cast<size_t>(first + second));
  printf("%s: first %d tabs %8.1f us CPU per tab, %6.1f KB resident, %6.1f KB heap per tab\n",
         label, first, a.cpu_per_tab_us, a.resident_per_tab_kb, a.heap_per_tab_kb);
  printf("%s: next %5d tabs %8.1f us CPU per tab, %6.1f KB resident, %6.1f KB heap per tab\n",
         label, second, b.cpu_per_tab_us, b.resident_per_tab_kb, b.heap_per_tab_kb);
  const double ratio = a.cpu_per_tab_us > 0 ? b.cpu_per_tab_us / a.cpu_per_tab_us : -1;
  const double memory = std::max(b.resident_per_tab_kb, b.heap_per_tab_kb);
  printf("%s: later tabs cost %.2f x the earlier ones (aim at most %.1f): %s\n", label, ratio,
         kCpuAim, ratio <= kCpuAim ? "met" : "missed");
  if (shown)
    printf("%s: memory per tab shown in the row, contents never shown: %.1f KB\n", label, memory);
  else
    printf("%s: memory per tab never shown: %.1f KB (aim at most %.0f KB): %s\n", label, memory,
           kMemoryAimKb, memory <= kMemoryAimKb ? "met" : "missed");
  delete window;
  frame->Destroy();
  tick();
  return ratio;
}

}  // namespace

int main(int argc, char **argv) {
  const int first = argc > 1 ? atoi(argv[1]) : 1000;
  const int second = argc > 2 ? atoi(argv[2]) : 3000;
  if (first < 1 || second < 1) {
    printf("usage: bench_channel_tabs [first second] (both at least 1)\nratio: unavailable\n");
    return 1;
  }
  const std::string only = argc > 3 ? argv[3] : "";
  bench_gui_session gui("bench_channel_tabs");
  if (!gui.started()) return 1;
  const double hidden = only == "shown" ? 0 : run("hidden window", false, first, second);
  const double shown = only == "hidden" ? 0 : run("shown window ", true, first, second);
  // The window that grows the most speaks for both.
  const double worst = std::max(hidden, shown);
  if (worst <= 0) {
    printf("ratio: unavailable\n");
    return 0;
  }
  printf("earlier CPU per tab over later CPU per tab, the worse window (aim at least %.2f)\n",
         1 / kCpuAim);
  printf("ratio: %.2f\n", 1 / worst);
  return 0;
}
