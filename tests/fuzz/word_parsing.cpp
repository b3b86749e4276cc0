// Word walking, abbreviations, number and duration parsing over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/number_parse.h"
#include "foundation/time_text.h"
#include "foundation/words.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  const char *t = text.c_str();
  int i;
  double d;
  // Results are ignored from here on: the calls only have to return without a crash or a sanitizer
  // report.
  parse_int(t, &i);
  parse_int_word(t, &i);
  parse_double(t, &d);
  parse_double_word(t, &d);
  count_args(t);
  last_arg(t);
  for (const char *p = t; p; p = next_line(p)) next_arg_eol(p);
  // Ends only when next_arg() returns null, so a walk that stops advancing shows up as a hang.
  for (const char *p = t; p; p = next_arg(p)) {
    same_word(p, t);
    abbrev_match_min(p, t, 2);
    word_in_list(p, t);
  }
  abbrevs_all_in_list_min(t, "north south east west up down", 1);
  all_words_in_list(t, t);
  int64_t seconds;
  vesk_fixed_string out;
  vesk_parse_duration(t, &seconds, out);
  // Both calls share the buffer, so the second must not start behind the first one's text.
  out.clear();
  vesk_long_date_to_short(t, out);
  out.set_no_overflow_warning(1);
  return 0;
}
