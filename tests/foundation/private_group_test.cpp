// Which groups are one user's alone: a table of groups against a database of the test's own,
// and the same rule reading the system's own databases, filled with users and groups the test
// makes (as root, in a mount namespace of the child's own).
#include "foundation/private_group.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/ordinary_user.h"
#include "tests/support/user_database_table.h"

namespace {

TEST(private_group, TheGroupMustHoldThePlayerAndNobodyElse) {
  user_database_table database;
  const uid_t ana = 1000;
  database.users = {{"ana", ana, 1000}, {"bo", 1001, 1001}, {"cy", 1002, 3000}};
  database.groups = {{1000, {}},          {1001, {}},           {2000, {"ana"}},
                     {2001, {"ana", "bo"}}, {3000, {"ana"}},      {4000, {}},
                     {6000, {"bo"}},      {7000, {"ana", "ana"}}, {8000, {"ana"}}};
  // Ana's primary group that lists her too.
  database.users.push_back({"ana", ana, 8000});
  struct {
    const char *kind;
    gid_t group;
    uid_t user;
    int alone;
  } cases[] = {
      {"the player's primary group, no member listed", 1000, ana, 1},
      {"another user's primary group", 1001, ana, 0},
      {"a group that lists only the player", 2000, ana, 1},
      {"a group that lists the player twice", 7000, ana, 1},
      {"the player's primary group that lists the player too", 8000, ana, 1},
      {"a group that lists the player and another user", 2001, ana, 0},
      {"a group that lists the player and is another user's primary group", 3000, ana, 0},
      {"a group that lists another user only", 6000, ana, 0},
      {"a group that holds nobody", 4000, ana, 0},
      {"a group the database does not know", 5000, ana, 0},
      {"a group with members, for a user whose name is unknown", 2000, 1005, 0},
      {"a group that holds nobody, for a user the database does not know", 4000, 1005, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(c.alone, vesk_group_is_private_to(c.group, c.user));
  }
}

// The rule reads the machine's own databases, whatever they hold: entries too large for a first
// buffer (a group of two thousand members, a user whose comment fills 20,000 characters, who is
// a group's only primary member besides the player) are read whole.
TEST(private_group, TheSystemDatabasesAreReadWhole) {
  const std::string player = std::to_string(kOrdinaryUserId);
  std::string crowd;
  for (int i = 0; i < 2000; i++) crowd += ",u" + std::to_string(i);
  const std::string passwd = "root:x:0:0:root:/root:/bin/sh\n"
                             "player:x:" + player + ":4242::/home/player:/bin/sh\n"
                             "other:x:" + std::to_string(kOrdinaryUserId - 1) + ":4343::/:/bin/sh\n"
                             "big:x:4000:4848:" + std::string(20000, 'c') + ":/:/bin/sh\n";
  const std::string group = "player:x:4242:\n"
                            "mixed:x:4343:player\n"
                            "listed:x:4444:player\n"
                            "shared:x:4545:player,other\n"
                            "empty:x:4646:\n"
                            "crowd:x:4747:player" + crowd + "\n"
                            "bigs:x:4848:player\n";
  std::string told;
  const int ran = run_as_ordinary_user_among(passwd, group, [] {
    std::string verdicts;
    for (gid_t g : {4242, 4343, 4444, 4545, 4646, 4747, 4848, 9999})
      verdicts += std::to_string(g) + ":" + std::to_string(vesk_group_is_private_to(g, geteuid())) + " ";
    return verdicts;
  }, told);
  if (!ran && told.rfind("needs root", 0) == 0) GTEST_SKIP() << "making users and groups needs root";
  ASSERT_EQ(1, ran) << told;
  EXPECT_EQ("4242:1 4343:0 4444:1 4545:0 4646:0 4747:0 4848:0 9999:0 ", told);
}

}  // namespace
