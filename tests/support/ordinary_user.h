// A call made as an ordinary user would make it. root may search, read and write any directory,
// so a test of what a user cannot do there runs its call this way when the tests run as root.
#pragma once

#include <functional>
#include <string>

// The user a call is given to when the tests run as root (uid and gid of nobody).
constexpr int kOrdinaryUserId = 65534;

// Runs call in a child process, which first gives root up when the tests run as root, and
// gives back the text that call returns: 1 and the text in out; 0 when the child did not end
// normally, with out saying how it ended. The test's own process is left as it was.
int run_as_ordinary_user(const std::function<std::string()> &call, std::string &out);
