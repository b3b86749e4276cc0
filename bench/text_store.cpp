// Appending ANSI game text to the display's store (the escape-sequence parser, the colour runs
// kept for the log, the source lines and the wrapped display lines), then re-wrapping the whole
// scrollback at a new width. Prints lines per second and time per byte beside memcpy of the
// same bytes, for a scrollback of 10,000 and of 1,000,000 lines, and the cost of 10,000 further
// lines appended onto each: the cost per line must not grow with the scrollback's length. Ends
// with "ratio: memcpy time / append time".
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/best_seconds.h"
#include "bench/support/game_text.h"
#include "toolkit/ansi_interpreter.h"
#include "toolkit/text_store.h"

namespace {

// The store behind a display, without the window.
class store_view : public vesk_ansi_view {
 public:
  void view_append_text(const char *text) override { store.append_text(text); }
  void view_set_colors(const vesk_rgb &text, const vesk_rgb &) override { store.text_color = text; }
  void view_clear_text() override { store.clear_text(); }
  int view_visible_rows() override { return 50; }
  void view_scroll_to_end() override {}
  vesk_text_store store;
};

// Lines of sample game text, repeated.
std::string game_text(int lines) {
  std::string out;
  for (int i = 0; i < lines; i++) out += bench_game_line(i);
  return out;
}

int visible_bytes(const std::string &text) {
  int n = 0;
  bool esc = false;
  for (char c : text) {
    if (esc) {
      if (c == 'm') esc = false;
      continue;
    }
    if (c == 27) {
      esc = true;
      continue;
    }
    n++;
  }
  return n;
}

struct figures {
  double append_s;
  double rewrap_s;
  double memcpy_s;
  double more_s;  // appending 10,000 further lines onto the full scrollback
  size_t more_bytes;
  size_t bytes;
  int lines;
};

constexpr int kMoreLines = 10000;

figures measure(int lines) {
  const std::string text = game_text(lines);
  // Pieces of about one TLS record, as the connection hands them over.
  const size_t piece = 16384;
  figures f{};
  f.bytes = text.size();
  f.lines = lines;
  const int runs = lines > 100000 ? 2 : 5;
  std::vector<char> copy(text.size());
  f.memcpy_s = best_seconds([&] { memcpy(copy.data(), text.data(), text.size()); }, 5);
  f.append_s = 1e9;
  f.rewrap_s = 1e9;
  f.more_s = 1e9;
  const std::string more = game_text(kMoreLines);
  f.more_bytes = more.size();
  for (int r = 0; r < runs; r++) {
    auto *view = new store_view;
    int widths[256] = {};
    for (int c = 32; c < 127; c++) widths[c] = 7;
    view->store.set_char_widths(widths);
    view->store.set_client_width(1200);
    auto *ansi = new vesk_ansi_interpreter(view);
    auto t0 = std::chrono::steady_clock::now();
    for (size_t at = 0; at < text.size(); at += piece)
      ansi->display_ansi_text(text.data() + at, static_cast<int>(std::min(piece, text.size() - at)));
    auto t1 = std::chrono::steady_clock::now();
    for (size_t at = 0; at < more.size(); at += piece)
      ansi->display_ansi_text(more.data() + at, static_cast<int>(std::min(piece, more.size() - at)));
    const auto t_more = std::chrono::steady_clock::now();
    f.more_s = std::min(f.more_s, std::chrono::duration<double>(t_more - t1).count());
    t1 = std::chrono::steady_clock::now();
    view->store.set_client_width(500);
    view->store.rewrap_all();
    auto t2 = std::chrono::steady_clock::now();
    f.append_s = std::min(f.append_s, std::chrono::duration<double>(t1 - t0).count());
    f.rewrap_s = std::min(f.rewrap_s, std::chrono::duration<double>(t2 - t1).count());
    if (r == 0)
      printf("  %d lines: %d display lines at 500 px; %.1f MB of text kept\n", lines + kMoreLines,
             view->store.last_line,
             (view->store.arena_bytes() + static_cast<double>(visible_bytes(text))) / 1e6);
    delete ansi;
    delete view;
  }
  return f;
}

void print(const figures &f) {
  printf("%9d lines: append %8.0f lines/s, %6.2f ns/byte (memcpy %.3f ns/byte, %.0fx); "
         "%6.1f ns/line\n",
         f.lines, f.lines / f.append_s, f.append_s * 1e9 / f.bytes, f.memcpy_s * 1e9 / f.bytes,
         f.append_s / f.memcpy_s, f.append_s * 1e9 / f.lines);
  printf("%9d lines: 10,000 more lines onto them: %6.1f ns/line, %6.2f ns/byte\n", f.lines,
         f.more_s * 1e9 / kMoreLines, f.more_s * 1e9 / f.more_bytes);
  const int all = f.lines + kMoreLines;
  printf("%9d lines: rewrap %8.0f lines/s, %6.2f ns/byte; %6.1f ns/line\n", all, all / f.rewrap_s,
         f.rewrap_s * 1e9 / (f.bytes + f.more_bytes), f.rewrap_s * 1e9 / all);
}

}  // namespace

int main() {
  printf("ANSI game text into the display's store (~70 characters a line, 2-3 colours)\n");
  const figures small = measure(10000);
  const figures large = measure(1000000);
  print(small);
  print(large);
  printf("cost of a further line with 1,000,000 over 10,000 lines of scrollback: %.2f "
         "(aim: about 1)\n",
         large.more_s / small.more_s);
  printf("cost per line of the whole run, 1,000,000 over 10,000 lines: append %.2f, rewrap %.2f "
         "(fresh memory and caches, not the store, make the difference)\n",
         (large.append_s / large.lines) / (small.append_s / small.lines),
         (large.rewrap_s / (large.lines + kMoreLines)) / (small.rewrap_s / (small.lines + kMoreLines)));
  printf("append against memcpy of the same bytes (1,000,000 lines)\n");
  printf("ratio: %.3f\n", large.memcpy_s / large.append_s);
  return 0;
}
