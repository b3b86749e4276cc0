#include "foundation/url_recognition.h"

#include <cstring>

#include "foundation/string_buffer.h"

namespace {

const char *const url_schemes[] = {"http://", "https://", "ftp://"};
// The schemes of the pages the browser is given, in lower case.
const char *const web_schemes[] = {"http://", "https://"};

// Punctuation that prose puts in front of an address, and after one.
bool is_leading_trim(char c) { return c && strchr("(),.?[]{}", c) != nullptr; }
bool is_trailing_trim(char c) { return c == ',' || c == '.' || c == '?'; }

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool is_nonzero_digit(char c) { return c >= '1' && c <= '9'; }

// Bare host: every ':' starts a port, no empty label, no path before the first '.'.
bool bare_host_shape_ok(const char *t) {
  bool seen_dot = false;
  for (const char *p = t; *p; p++) {
    if (*p == ':' && !is_nonzero_digit(p[1])) return false;
    if (*p == '.') {
      if (p[1] == '.') return false;
      seen_dot = true;
    }
    if (*p == '/' && !seen_dot) return false;
  }
  return true;
}

// Some '.' is followed by a two- to four-letter lower-case ending that closes the host.
bool bare_host_has_ending(const char *t) {
  for (const char *dot = strchr(t, '.'); dot; dot = strchr(dot + 1, '.')) {
    const char *p = dot + 1;
    int letters = 0;
    while (letters < 4 && is_lower(*p)) {
      p++;
      letters++;
    }
    if (letters < 2) continue;
    if (*p == 0 || *p == '/') return true;
    if (*p == ':' && is_nonzero_digit(p[1])) {
      p += 2;
      while (is_digit(*p)) p++;
      if (*p == 0 || *p == '/') return true;
    }
  }
  return false;
}

}  // namespace

int is_url_char(int c) {
  if (c < '#' || c > '~') return 0;
  return c != '\'' && c != '*' && c != '<' && c != '>' && c != '`';
}

int has_url_scheme(const char *text) {
  if (!text) return 0;
  for (const char *scheme : url_schemes)
    if (strncmp(text, scheme, strlen(scheme)) == 0) return 1;
  return 0;
}

int has_web_scheme(const char *address) {
  if (!address) return 0;
  for (const char *scheme : web_schemes) {
    const char *p = address;
    for (; *scheme && to_lower(*p) == *scheme; p++) scheme++;
    if (!*scheme) return 1;
  }
  return 0;
}

int is_web_address(const char *address) {
  if (!address) return 0;
  if (has_web_scheme(address)) return 1;
  // A scheme is a letter, then letters, digits, '+', '-' and '.', then ':'. A ':' that starts a
  // port (digits up to the end, a '/', '?' or '#') follows a host instead.
  const char *p = address;
  if (!is_lower(to_lower(*p))) return 1;
  while (is_lower(to_lower(*p)) || is_digit(*p) || *p == '+' || *p == '-' || *p == '.') p++;
  if (*p != ':') return 1;
  const char *digits = ++p;
  while (is_digit(*p)) p++;
  return p > digits && (*p == 0 || *p == '/' || *p == '?' || *p == '#');
}

int find_url_at_position(vesk_string_buffer &out, const char *line, int position, int *first,
                         int *last) {
  if (!line || position < 0) return 0;
  const int length = int(strlen(line));
  if (position >= length || !is_url_char(static_cast<unsigned char>(line[position]))) return 0;

  // Start at the nearest scheme at or before the click within the run of URL characters,
  // else at the start of the run; end at the end of the run.
  int s = position;
  while (!has_url_scheme(line + s) && s > 0 && is_url_char(static_cast<unsigned char>(line[s - 1])))
    s--;
  int e = position;
  while (is_url_char(static_cast<unsigned char>(line[e + 1]))) e++;

  while (s < e && is_leading_trim(line[s])) s++;
  if (s < e)
    while (e > s && is_trailing_trim(line[e])) e--;

  // Brackets are counted from just after the first slash that is not the first slash of
  // "://"; an unbalanced closing bracket ends the address.
  int b = s;
  for (int i = s; i <= e; i++) {
    if (line[i] != '/') continue;
    if (i > s && line[i - 1] == ':' && i < e && line[i + 1] == '/') continue;
    b = i < e ? i + 1 : i;
    break;
  }
  int round = 0, square = 0, curly = 0;
  for (int i = b; i <= e; i++) {
    int *depth = nullptr;
    switch (line[i]) {
      case '(': round++; break;
      case '[': square++; break;
      case '{': curly++; break;
      case ')': depth = &round; break;
      case ']': depth = &square; break;
      case '}': depth = &curly; break;
      default: break;
    }
    if (!depth) continue;
    if (*depth == 0) {
      e = i > s ? i - 1 : i;
      break;
    }
    (*depth)--;
  }

  if (position < s || position > e) return 0;
  const bool scheme = has_url_scheme(line + s) != 0;
  if (!scheme)
    for (int i = s; i < e; i++)
      if (line[i] == '@') return 0;

  int dots = 0;
  for (int i = s; i <= e; i++) {
    out.append_char(line[i]);
    if (line[i] == '.') dots++;
  }
  if (dots == 0) return 0;

  const char *t = out.data();
  if (!has_url_scheme(t) && strncmp(t, "www.", 4) != 0) {
    if (!bare_host_shape_ok(t) || !bare_host_has_ending(t)) return 0;
  }
  if (first) *first = s;
  if (last) *last = e;
  return 1;
}
