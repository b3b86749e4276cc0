/*
 * Writes the interpreter's recorded runs to an open stream, either as styled HTML or as bare
 * characters. Both writers first close the pending run, then walk the render list in order. The
 * HTML path emits one style rule per class and wraps each run in a span whose class
 * render_get_html_color derives from the colour code and attribute, so the class names in both
 * places must agree.
 */
#include "toolkit/ansi_log_export.h"

#include <ctime>
#include <string>

#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "foundation/time_text.h"
#include "toolkit/ansi_interpreter.h"
#include "toolkit/ansi_palette.h"

namespace {

// Style classes in the order of the palette's first 21 entries.
constexpr const char *kClasses[21] = {
    "dwhite", "white",  "bwhite", "dred",    "red",    "bred",    "dyellow",
    "yellow", "byellow", "dgreen", "green",  "bgreen", "dcyan",   "cyan",
    "bcyan",  "dblue",  "blue",   "bblue",   "dpurple", "purple", "bpurple"};

// Tested first because render_flush reports an empty run as a debug message. Flushing in the
// middle of a line is harmless to the record: later text of the same colour just starts another
// entry.
void end_run(vesk_ansi_interpreter &ansi) {
  if (!ansi.get_run_text().empty()) ansi.render_flush();
}

}  // namespace

const char *render_get_html_color(int color_code, int attributes, char *out, int size) {
  const char *family = nullptr;
  // Code 0 shares the white family, which is why the style table needs no classes for the
  // palette's last three entries.
  switch (color_code) {
    case '1': family = "red"; break;
    case '2': family = "green"; break;
    case '3': family = "yellow"; break;
    case '4': family = "blue"; break;
    case '5': family = "purple"; break;
    case '6': family = "cyan"; break;
    case '7':
    case 0: family = "white"; break;
    default:
      if (debug_level > 1)
        debug_printf("error in render_get_html_color() - bad color '%d'?\n", color_code);
      family = nullptr;
      break;
  }
  if (!family) {
    snprintf(out, size, "bogus");
    return out;
  }
  // Blink and reverse get no prefix: code '1' with reverse is plain "red", while with bright it is
  // "bred".
  const char *prefix = attributes == vesk_ansi_interpreter::ATTR_BRIGHT ? "b"
                       : attributes == vesk_ansi_interpreter::ATTR_DIM  ? "d"
                                                                        : "";
  snprintf(out, size, "%s%s", prefix, family);
  return out;
}

void write_html_log(vesk_ansi_interpreter &ansi, FILE *file) {
  end_run(ansi);
  vesk_string_buffer now(63);
  vesk_ctime_text(time(nullptr), now);
  fputs("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n", file);
  fprintf(file, "<html>\n<head>\n<title>Quellmoor Logfile - %s</title>\n", now.data());
  fputs("<meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\" >\n", file);
  fputs("<style type=\"text/css\">\n", file);
  fputs("body     {background-color:#000000}\n", file);
  // Styles come from the default table even when another one is current, so the page may differ
  // from the colours on screen.
  const vesk_ansi_palette *table = get_default_ansi_palette();
  for (int i = 0; i < 21; i++) {
    std::string selector = std::string(".") + kClasses[i];
    // The longest selector, ".dyellow", has 8 characters, so 9 leaves at least one space before
    // the brace.
    selector.resize(9, ' ');
    fprintf(file, "%s{color:%06x}\n", selector.c_str(), static_cast<unsigned>(table->colors[i]));
  }
  fputs("</style>\n</head>\n<body><pre><tt>\n", file);
  std::string out;
  // The longest class name has 7 characters, so it fits with its terminator.
  char cls[16];
  for (const vesk_render_list &e : ansi.get_render_list()) {
    out.clear();
    out += "<span class=\"";
    out += render_get_html_color(e.color_code, e.attributes, cls, sizeof cls);
    out += "\">";
    for (int i = 0; i < e.length; i++) {
      const unsigned char c = static_cast<unsigned char>(e.text[i]);
      if (c == '<')
        out += "&lt;";
      else if (c == '>')
        out += "&gt;";
      else if (c == '&')
        out += "&amp;";
      else if (c >= 0x80)
        out += '.';  // the page is declared UTF-8: no stray high byte may reach it
      else
        out += static_cast<char>(c);
    }
    out += "</span>";
    fwrite(out.data(), 1, out.size(), file);
  }
  fputs("\n</tt></pre></body>\n</html>\n", file);
}

void write_text_log(vesk_ansi_interpreter &ansi, FILE *file) {
  // Without this, text received since the last colour change would be absent from the file.
  end_run(ansi);
  for (const vesk_render_list &e : ansi.get_render_list())
    fwrite(e.text, 1, static_cast<size_t>(e.length), file);
}
