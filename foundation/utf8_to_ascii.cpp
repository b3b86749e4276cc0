#include "foundation/utf8_to_ascii.h"

#include <cstdint>
#include <cstring>

#include "foundation/string_buffer.h"

namespace {

inline bool is_continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

inline bool is_plain_printable(unsigned char c) { return c >= 32 && c <= 126; }

// The code points that end the text or break it into lines and columns. Only the byte itself may
// mean one: a sequence that merely decodes to one (a stray 0x80, a lead byte's own bits before a
// byte that does not continue it, an overlong form) is no end of text, no line end and no tab.
inline int without_text_controls(int code_point) {
  return code_point == 0 || code_point == '\t' || code_point == '\n' || code_point == '\r'
             ? '.'
             : code_point;
}

inline const char *decode(const char *text, int *code_point) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  const unsigned char b0 = p[0];
  if (b0 == 0) return nullptr;
  int value;
  int continuations;
  if (b0 < 0x80) {
    *code_point = b0;
    return text + 1;
  } else if (b0 <= 0xBF) {
    *code_point = without_text_controls(b0 & 0x3F);  // a continuation byte where a sequence starts
    return text + 1;
  } else if (b0 <= 0xDF) {
    value = b0 & 0x1F;
    continuations = 1;
  } else if (b0 <= 0xEF) {
    value = b0 & 0x0F;
    continuations = 2;
  } else if (b0 <= 0xF7) {
    value = b0 & 0x07;
    continuations = 3;
  } else {
    *code_point = '.';
    return text + 1;
  }
  int used = 1;
  // The NUL is no continuation byte, so a truncated sequence never runs past the text.
  while (continuations > 0 && is_continuation(p[used])) {
    value = (value << 6) | (p[used] & 0x3F);
    used++;
    continuations--;
  }
  *code_point = without_text_controls(value);
  return text + used;
}

constexpr uint64_t ONES = 0x0101010101010101ull;
constexpr uint64_t HIGHS = 0x8080808080808080ull;


// Longest transliteration in the table.
constexpr int MAX_TEXT = 5;

// Bit 7 of each byte of the result is set where that byte of w is not in 32 to 126. Only the
// lowest set bit is exact (borrows may mark later bytes too), which is all the caller uses.
inline uint64_t not_printable_mask(uint64_t w) {
  const uint64_t below_space = (w - ONES * 0x20) & ~w;
  const uint64_t del = w ^ (ONES * 0x7F);
  const uint64_t is_del = (del - ONES) & ~del;
  return (w | below_space | is_del) & HIGHS;
}

// Converts from *cursor (end is the text's terminating NUL) into out, writing no more than
// limit characters, and stops at the end of the text with *cursor set to nullptr. A
// transliteration that would pass limit is cut when cut_last is set; otherwise conversion stops
// before it, leaving *cursor at that character, so that a caller working in chunks can resume
// there.
int convert_into(const char **cursor, const char *end, char *out, int limit, bool cut_last) {
  const char *p = *cursor;
  int written = 0;
  while (written < limit) {
    // Plain text is the common case: eight bytes at a time while both sides have room. The
    // whole word is stored; only its printable prefix counts.
    if (end - p >= 8 && limit - written >= 8) {
      uint64_t w;
      memcpy(&w, p, 8);
      memcpy(out + written, &w, 8);
      const uint64_t mask = not_printable_mask(w);
      if (mask == 0) {
        p += 8;
        written += 8;
        continue;
      }
      const int n = __builtin_ctzll(mask) >> 3;
      p += n;
      written += n;
      if (written >= limit) break;
    }
    const unsigned char c = static_cast<unsigned char>(*p);
    if (is_plain_printable(c)) {
      out[written++] = char(c);
      p++;
      continue;
    }
    int code_point = 0;
    const char *next = decode(p, &code_point);
    if (!next) {
      *cursor = nullptr;
      return written;
    }
    if (code_point < 32 || code_point == 127) {
      const int r = ascii_control_replacement(code_point);
      if (r) out[written++] = char(r);
    } else if (code_point < 127) {
      out[written++] = char(code_point);  // an overlong form of a plain character
    } else {
      int n = 1;
      const char *text = code_point_ascii_text(code_point, &n);
      if (!text) {
        text = ".";
        n = 1;
      }
      if (written + n > limit) {
        if (!cut_last) break;
        memcpy(out + written, text, size_t(limit - written));
        written = limit;
        p = next;
        break;
      }
      // Texts are one to five characters: a loop beats a call to memcpy here.
      for (int i = 0; i < n; i++) out[written + i] = text[i];
      written += n;
    }
    p = next;
  }
  *cursor = *p ? p : nullptr;
  return written;
}

}  // namespace

const char *utf8_decode(const char *text, int *code_point) { return decode(text, code_point); }

int ascii_control_replacement(int code_point) {
  switch (code_point) {
    case 9:
    case 10:
    case 13:
      return code_point;
    case 17:
      return '-';
    case 18:
    case 19:
      return '"';
    case 20:
    case 21:
      return '\'';
    default:
      return 0;
  }
}

void utf8_to_ascii(const char *text, vesk_string_buffer &out) {
  if (!text) return;
  char chunk[4096 + MAX_TEXT + 1];
  const char *cursor = text;
  const char *end = text + strlen(text);
  while (cursor) {
    const int room = out.capacity() - out.length();
    if (room <= 0) return;
    // Convert a little more than fits so that a full buffer is noticed as overflowed, but
    // never cut a transliteration at a chunk boundary.
    const int limit = room < 4096 ? room + MAX_TEXT : 4096;
    const int n = convert_into(&cursor, end, chunk, limit, false);
    if (n == 0 && cursor) {
      // The next transliteration alone is longer than the limit: only possible for tiny rooms.
      const int m = convert_into(&cursor, end, chunk, limit, true);
      chunk[m] = 0;
      out.append(chunk);
      return;
    }
    chunk[n] = 0;
    out.append(chunk);
  }
}

std::string utf8_to_ascii_string(const char *text, size_t longest) {
  std::string out;
  if (!text) return out;
  char chunk[4096 + MAX_TEXT + 1];
  const char *cursor = text;
  const char *end = text + strlen(text);
  while (cursor && out.size() < longest) {
    const size_t room = longest - out.size();
    // Only the last chunk may cut a transliteration; the others stop before one that does not
    // fit and take it whole next time.
    const bool last = room <= 4096;
    const int n = convert_into(&cursor, end, chunk, last ? int(room) : 4096, last);
    out.append(chunk, size_t(n));
  }
  return out;
}

int utf8_to_ascii_buffer(const char *text, char *dest, int size, int *cut) {
  if (cut) *cut = 0;
  if (!text) text = "";
  if (!dest || size < 1) {
    char first[MAX_TEXT + 1];
    const char *cursor = text;
    if (cut) *cut = convert_into(&cursor, text + strlen(text), first, MAX_TEXT, true) > 0;
    return 0;
  }
  const char *cursor = text;
  const char *end = text + strlen(text);
  // Whole characters first; the first one that does not fit tells whether anything is lost.
  int n = convert_into(&cursor, end, dest, size - 1, false);
  if (cursor) {
    char rest[MAX_TEXT + 1];
    const int m = convert_into(&cursor, end, rest, MAX_TEXT, true);
    if (m > 0) {
      // What is left of the room takes the beginning of the transliteration that did not fit.
      const int room = size - 1 - n;
      const int part = m < room ? m : room;
      memcpy(dest + n, rest, size_t(part));
      n += part;
      if (cut) *cut = 1;
    }
  }
  dest[n] = 0;
  return n;
}
