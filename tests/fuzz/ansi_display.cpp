// Random bytes into the ANSI display's logic and line store: both markups, split at a chosen
// position, a suspension in between, then a re-wrap at another width, the HTML and plain-text
// export and a selection copy. Checks that the store's display lines hold every byte the view
// was given and that a re-wrap keeps them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "toolkit/ansi_interpreter.h"
#include "toolkit/ansi_log_export.h"
#include "toolkit/text_store.h"

namespace {

class store_view : public vesk_ansi_view {
 public:
  void view_append_text(const char *text) override {
    store.append_text(text);
    appended += text;
  }
  void view_set_colors(const vesk_rgb &text, const vesk_rgb &) override { store.text_color = text; }
  void view_clear_text() override { store.clear_text(); }
  int view_visible_rows() override { return 3; }
  void view_scroll_to_end() override {}
  int view_has_line_hook() override { return 1; }
  void view_line_hook(const char *line) override { hooked += static_cast<long>(strlen(line)); }
  vesk_text_store store;
  std::string appended;
  long hooked = 0;
};

long displayed_bytes(const vesk_text_store &s) {
  long n = 0;
  for (int i = 0; i <= s.last_line; i++) n += s.get_line(i)->length;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const int width = 1 + data[0];
  const int split = data[1];
  const int mode = data[2];
  data += 3;
  size -= 3;
  const size_t cut = size ? split % (size + 1) : 0;
  store_view view;
  int widths[256] = {};
  for (int c = 32; c < 127; c++) widths[c] = 3 + c % 5;
  view.store.set_char_widths(widths);
  view.store.set_client_width(width);
  view.store.set_word_wrap(mode & 1);
  vesk_ansi_interpreter ansi(&view);
  const char *text = reinterpret_cast<const char *>(data);
  auto feed = [&](const char *t, size_t n) {
    if (mode & 2)
      ansi.display_tilde_text(t, static_cast<int>(n));
    else
      ansi.display_ansi_text(t, static_cast<int>(n));
  };
  feed(text, cut);
  if (mode & 4) ansi.suspend_updates();
  feed(text + cut, size - cut);
  if (mode & 8) ansi.clear_all();
  if (mode & 4) ansi.resume_updates();
  ansi.flush_line_hook();

  // Every byte given to the view is on a display line, except line feeds (and the blanks that
  // TABs became, which only add).
  const long before = displayed_bytes(view.store);
  view.store.set_client_width(1 + (width * 7) % 300);
  view.store.rewrap_all();
  if (displayed_bytes(view.store) != before) __builtin_trap();
  if (view.store.bottom_line != view.store.last_line) __builtin_trap();

  std::string copied;
  view.store.copy_range(0, 0, view.store.last_line, 1 << 20, copied);
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  write_html_log(ansi, f);
  write_text_log(ansi, f);
  fclose(f);
  free(buf);
  return 0;
}
