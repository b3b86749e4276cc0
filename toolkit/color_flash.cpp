/*
 * Parses a flash text into a list of fade steps and blends all running flashes into one colour per
 * tick. parse_colorflash puts the flash and its steps on the list; compute_flash_color both reads
 * and advances that state, so each call counts as one tick and a second call in the same tick
 * would speed the fade. A finished step is dropped, and its target becomes the colour the next
 * step fades from.
 */
#include "toolkit/color_flash.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "foundation/library_notify.h"
#include "foundation/number_parse.h"
#include "foundation/words.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The word at text (up to a separator or the end), or an empty word for null.
std::string word_at(const char *text) {
  std::string w;
  if (!text) return w;
  while (*text && !vesk_is_word_separator(*text)) w.push_back(*text++);
  return w;
}

// next_arg, also for the word itself when the text begins with separators.
const char *first_word(const char *text) {
  if (!text) return nullptr;
  while (*text && vesk_is_word_separator(*text)) text++;
  return *text ? text : nullptr;
}

// Null stays null, so words missing at the end of a text need no check between one advance and the
// next.
const char *advance(const char *word) { return word ? next_arg(word) : nullptr; }

}  // namespace

vesk_rgb GetColorFromHexString(const char *text) {
  if (!text || strlen(text) <= 5) {
    if (debug_level > 1)
      debug_printf("Warning in vesk_textctrl::GetColorFromHexString() - string too short.\n");
    return vesk_color_black;
  }
  int v[6];
  for (int i = 0; i < 6; i++) {
    v[i] = hex_digit(text[i]);
    if (v[i] < 0) {
      if (debug_level > 1)
        debug_printf(
            "Warning in vesk_textctrl::GetColorFromHexString() - string doesn't appear to be "
            "hex.\n");
      return vesk_color_black;
    }
  }
  return vesk_rgb(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
}

int vesk_color_flash_list::parse_colorflash(const char *text) {
  const char *w = first_word(text);
  const vesk_rgb start = GetColorFromHexString(w ? word_at(w).c_str() : nullptr);
  w = advance(w);
  const vesk_rgb target = GetColorFromHexString(w ? word_at(w).c_str() : nullptr);
  w = advance(w);
  int duration = 0;
  if (!w || !parse_int(w, &duration)) {
    if (debug_level > 1) debug_printf("Warning in vesk_textctrl::parse_colorflash() - bad duration.\n");
    return 0;
  }
  flash f{start, {}};
  f.steps.push_back(step{target, duration, 0});
  // Durations come from the server: the sum is kept in 64 bits and capped for the timer.
  long long ticks = std::max(duration, 0) + 1LL;
  for (w = advance(w); w; w = advance(w)) {
    const vesk_rgb color = GetColorFromHexString(word_at(w).c_str());
    w = advance(w);
    if (!w || !parse_int(w, &duration)) {
      if (debug_level > 1)
        debug_printf("Warning in vesk_textctrl::parse_colorflash() - bad subsequent duration.\n");
      // The steps read so far still make a flash; only the colour without a valid duration is
      // dropped.
      break;
    }
    f.steps.push_back(step{color, duration, 0});
    ticks += std::max(duration, 0) + 1LL;
  }
  flashes.push_front(std::move(f));
  return static_cast<int>(std::min<long long>(ticks, INT_MAX));
}

vesk_rgb vesk_color_flash_list::compute_flash_color(const vesk_rgb &base) {
  vesk_rgb result;
  int visited = 0;
  for (auto it = flashes.begin(); it != flashes.end(); ++it) {
    // A flash outlives its last step by one call: that step's final colour is shown first, and the
    // emptied flash goes on the next call. The erase invalidates the iterator, so the loop has to
    // end here.
    if (it->steps.empty()) {
      flashes.erase(it);
      break;
    }
    step &s = it->steps.front();
    // Keeps the divisor in mix from being zero. With duration 4 and counter 1, a channel going
    // from 0 to 200 shows (1 * 200 + 3 * 0) / 4 = 50.
    const long long d = s.duration == 0 ? 1 : s.duration;
    const long long c = s.counter;
    auto mix = [&](int target, int from) {
      return static_cast<int>((c * target + (d - c) * from) / d);
    };
    // A step of no duration shows only its target.
    const vesk_rgb shown =
        s.duration == 0 ? s.color
                        : vesk_rgb(mix(s.color.red, it->color.red),
                                   mix(s.color.green, it->color.green),
                                   mix(s.color.blue, it->color.blue));
    // The counter runs from 0 to duration inclusive: duration 2 shows the start, the halfway
    // colour and the target over three calls, which is the duration + 1 that the parser counts. A
    // negative duration shows the old colour for one call and ends.
    if (s.counter < s.duration) {
      s.counter++;
    } else {
      it->color = s.color;
      it->steps.pop_front();
    }
    result = visited ? vesk_rgb(std::max(result.red, shown.red),
                                std::max(result.green, shown.green),
                                std::max(result.blue, shown.blue))
                     : shown;
    visited = 1;
  }
  return visited ? result : base;
}
