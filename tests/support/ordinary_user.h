// A call made as an ordinary user would make it. root may search, read and write any directory,
// so a test of what a user cannot do there runs its call this way when the tests run as root.
#pragma once

#include <functional>
#include <string>

// The user a call is given to when the tests run as root (uid and gid of nobody).
constexpr int kOrdinaryUserId = 65534;

// Runs call in a child process, which first gives root up when the tests run as root, and
// gives back the text that call returns: 1 and the text in out; 0 when the child did not end
// normally, or was still running long after any wait of a test would have given up (it is then
// killed), with out saying how it ended. The test's own process is left as it was. What the
// test does while the child runs is meanwhile's: the test's process runs it once the child is
// started. (A thread of the test's own running across the start could leave the child a lock
// or a one-time initialisation that it holds, and the child would wait for it for ever.)
int run_as_ordinary_user(const std::function<std::string()> &call, std::string &out,
                         const std::function<void()> &meanwhile = nullptr);

// Runs call as run_as_ordinary_user does, in a child that reads the given texts as the
// machine's user and group databases (/etc/passwd and /etc/group), so that the system's own
// lookups find the users and groups a test makes: they are mounted over the machine's files in a
// mount namespace of the child's own, and the machine's files stay as they are. Needs root: 0 and
// out beginning "needs root" otherwise.
int run_as_ordinary_user_among(const std::string &passwd, const std::string &group,
                               const std::function<std::string()> &call, std::string &out);

// The user and group number of the test's user inside run_in_user_namespace: neither root nor
// the overflow user, whatever the test's user is outside.
constexpr int kNamespaceUserId = 1000;

// Runs call in a child process in a user namespace of its own, as the test's user (numbered
// kNamespaceUserId there, its files too), where every other owner, root included, shows as the
// overflow user 65534: files of other users as an ordinary user meets them, for tests that do
// not run as root. 1 and the text call returns in out; 0 when the child did not end normally,
// or when the machine allows no such namespace (out then begins with "no user namespace").
int run_in_user_namespace(const std::function<std::string()> &call, std::string &out);
