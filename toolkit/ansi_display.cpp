/*
 * Connects a text control to its own ANSI interpreter. Marked-up text goes to the interpreter,
 * which calls back through the private view_ methods to append text and set colours in the
 * control. The log writers read the interpreter's record and not the control's contents. Code here
 * that calls append_text or set_colors directly changes only what is shown, so it leaves no trace
 * in a log or a replay.
 */
#include "toolkit/ansi_display.h"

#include <cstring>
#include <string>

#include "foundation/random_generator.h"
#include "toolkit/ansi_log_export.h"

// Constructing ansi already calls back into this object: its constructor runs reset_colors, which
// ends in set_colors. That works because the vesk_textctrl base is complete before the members are
// initialised.
vesk_ansi_display::vesk_ansi_display(wxWindow *parent, wxWindowID id, const wxString &name,
                                     const wxPoint &position, const wxSize &size)
    : vesk_textctrl(parent, id, name, position, size, 0), ansi(this), new_text(ansi.new_text) {
  set_border_enabled(1);
}

vesk_ansi_display::vesk_ansi_display(vesk_native_later_t, wxWindow *parent, wxWindowID id,
                                     const wxString &name)
    : vesk_textctrl(vesk_native_later, parent, id, name), ansi(this), new_text(ansi.new_text) {
  set_border_enabled(1);
}

// Null and empty strings return before the parser, so new_text stays as it was.
void vesk_ansi_display::display_ansi_string(const char *text) {
  if (text && *text) display_ansi_text(text, static_cast<int>(strlen(text)));
}

void vesk_ansi_display::display_tilde_string(const char *text) {
  if (text && *text) display_tilde_text(text, static_cast<int>(strlen(text)));
}

// The reapply looks the colour up again in the current palette table, so a table chosen since the
// last colour change takes effect here as well.
void vesk_ansi_display::set_font(vesk_font *font) {
  ansi.force_color_reapply();
  vesk_textctrl::set_font(font);
}

// The interpreter does not learn of these colours. Its next colour change to an unchanged
// attribute and code pair is skipped as already applied, which leaves them in place.
void vesk_ansi_display::apply_rgb_with_attributes(uint32_t color, int attributes) {
  set_colors(vesk_rgb_from_u32(color), attributes == vesk_ansi_interpreter::ATTR_REVERSE
                                           ? vesk_color_dark_grey
                                           : vesk_color_black);
}

void vesk_ansi_display::refresh_display() {
  refresh();
  update_scrollbar();
}

void vesk_ansi_display::refresh_display_paced() { refresh_text_paced(); }

// The leading :: is needed because the member function of the same name hides the free one.
void vesk_ansi_display::write_html_log(FILE *file) { ::write_html_log(ansi, file); }

void vesk_ansi_display::write_text_log(FILE *file) { ::write_text_log(ansi, file); }

void vesk_ansi_display::stress_test() {
  int count = 0;
  std::string word;
  for (int line = 0; line < 20000; line++) {
    const int words = random_number(50);
    for (int w = 0; w < words; w++) {
      const int n = random_number(10);
      word.clear();
      // Letters run downwards from 'a' + n to 'b': n = 3 gives "dcb", and with the space the word
      // adds 4 to count.
      for (int i = n; i >= 1; i--) word.push_back(static_cast<char>('a' + i));
      word.push_back(' ');
      count += static_cast<int>(word.size());
      set_colors(vesk_rgb(random_number(256) - 1, random_number(256) - 1, random_number(256) - 1),
                 vesk_rgb(random_number(256) - 1, random_number(256) - 1, random_number(256) - 1));
      append_text(word.c_str());
    }
    append_text("\n");
  }
  char summary[80];
  snprintf(summary, sizeof summary, "%d characters written (%d kb).\n", count, count / 1000);
  append_text(summary);
  printf("size of vesk_textctrl_chunk        %5d\n", static_cast<int>(sizeof(vesk_textctrl_chunk)));
  printf("size of vesk_textctrl_render_line  %5d\n",
         static_cast<int>(sizeof(vesk_textctrl_render_line)));
  printf("size of wxString                   %5d\n", static_cast<int>(sizeof(wxString)));
  printf("size of vesk_render_list           %5d\n", static_cast<int>(sizeof(vesk_render_list)));
  printf("entries in render list   %8d\n", static_cast<int>(ansi.get_render_list().size()));
}
