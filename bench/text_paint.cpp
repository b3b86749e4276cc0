// Painting the ANSI display: one full paint of a 1200 x 800 view of coloured text (aim: under
// 2 ms), and the paint of one tick while text streams in, about 230 new lines of 70 characters
// (aim: under 0.5 ms, 2 us a line). Both go through the display's real render into its backing
// bitmap with the main font's glyphs. Needs a display (run under xvfb-run). Ends with
// "ratio: memcpy of the bitmap's bytes / full paint time".
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/best_seconds.h"
#include "bench/support/game_text.h"
#include "bench/support/gui_session.h"
#include "toolkit/ansi_display.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  bench_gui_session gui("bench_text_paint");
  if (!gui.started()) return 1;
  {
    auto *frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1300, 900));
    auto *view = new vesk_ansi_display(frame, wxID_ANY, "display");
    view->set_position_and_size(0, 0, 1200, 800);
    int line = 0;
    std::string text;
    for (int i = 0; i < 2000; i++) text += bench_game_line(line++);
    view->display_ansi_text(text.data(), static_cast<int>(text.size()));
    vesk_bitmap &backing = view->get_backing();
    printf("view 1200 x 800, %d rows of %d pixels\n", view->visible_rows(), view->get_line_height());

    view->set_always_full_paint(1);
    const double full = best_seconds([&] { view->render(backing); }, 200);
    std::vector<uint8_t> a(1200 * 800 * 4, 1), b(1200 * 800 * 4);
    const double copy = best_seconds([&] { memcpy(b.data(), a.data(), a.size()); }, 200);

    // One tick: the text of one TLS record (about 230 lines of 70 characters) arrives, then
    // the paint. The paint is timed apart from the append.
    view->set_always_full_paint(0);
    view->render(backing);
    std::vector<double> paints, appends, full_paints;
    for (int tick = 0; tick < 200; tick++) {
      text.clear();
      for (int i = 0; i < 230; i++) text += bench_game_line(line++);
      auto t0 = std::chrono::steady_clock::now();
      view->display_ansi_text(text.data(), static_cast<int>(text.size()));
      auto t1 = std::chrono::steady_clock::now();
      view->render(backing);
      auto t2 = std::chrono::steady_clock::now();
      appends.push_back(std::chrono::duration<double>(t1 - t0).count());
      paints.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    // A tick of a few lines, the usual case between bursts.
    std::vector<double> small;
    for (int tick = 0; tick < 200; tick++) {
      text.clear();
      for (int i = 0; i < 3; i++) text += bench_game_line(line++);
      view->display_ansi_text(text.data(), static_cast<int>(text.size()));
      auto t0 = std::chrono::steady_clock::now();
      view->render(backing);
      small.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    printf("full paint:              %7.3f ms (aim < 2 ms)\n", full * 1e3);
    printf("tick of 230 lines:       %7.3f ms paint (median; aim < 0.5 ms, %.2f us a line), "
           "%.3f ms to append them\n",
           median(paints) * 1e3, median(paints) * 1e6 / 230, median(appends) * 1e3);
    printf("tick of 3 lines:         %7.3f ms paint (median)\n", median(small) * 1e3);
    printf("memcpy of the bitmap:    %7.3f ms\n", copy * 1e3);
    printf("full paint against memcpy of its %d bytes\n", 1200 * 800 * 4);
    printf("ratio: %.3f\n", copy / full);
    frame->Destroy();
  }
  return 0;
}
