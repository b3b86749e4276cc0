// How a function-key button fits its action text into two short lines: the first line ends at
// a word break when one fits (a first word too long for the button is cut and the second line
// starts with the next word), and the second line drops a short fragment after a final blank.
//
// Threads: any (no state).
#pragma once

#include <functional>
#include <string>

// Number of leading characters of a text that fit the button (at least 1).
using fkey_fit = std::function<int(const char *text)>;

struct fkey_lines {
  std::string line1, line2;
};

fkey_lines wrap_action_text(const char *text, const fkey_fit &fit);
