// Google Test prints a value that has iterators as the list of its elements, which shows a
// wxString as a list of character codes. Included before a test compares wxStrings, this shows
// a failed comparison's wxString as its text, quoted and escaped like a std::string.
#pragma once

#include <gtest/gtest.h>
#include <wx/string.h>

#include <ostream>

inline void PrintTo(const wxString &text, std::ostream *out) {
  *out << ::testing::PrintToString(std::string(text.utf8_str()));
}
