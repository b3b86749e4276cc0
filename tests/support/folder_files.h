// The files of a test's own folder as the test looks at them: their names, their bytes, and a
// file put in place with the test's own stdio (not through the code under test).
#pragma once

#include <set>
#include <string>

// The names in a folder other than "." and ".."; empty when it cannot be read.
std::set<std::string> names_in(const std::string &folder);
// The bytes of the file (through a link); empty when it cannot be read.
std::string contents_of(const std::string &path);
// Writes text as the file path (made or emptied); a failure fails the test.
void put_file(const std::string &path, const std::string &text);
