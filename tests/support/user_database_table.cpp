/*
 * Answers lookups by scanning two public vectors, which a test may fill or change at any time
 * while the table is installed.
 */
#include "tests/support/user_database_table.h"

user_database_table::user_database_table() { vesk_set_user_database(this); }

user_database_table::~user_database_table() { vesk_set_user_database(nullptr); }

// The first entry with this gid wins; for an unknown one the result is 0 and names keeps its old
// content.
int user_database_table::group_members(gid_t gid, std::vector<std::string> &names) {
  for (const group &g : groups) {
    if (g.gid != gid) continue;
    names = g.members;
    return 1;
  }
  return 0;
}

int user_database_table::user_name(uid_t uid, std::string &name) {
  for (const user &u : users) {
    if (u.uid != uid) continue;
    name = u.name;
    return 1;
  }
  return 0;
}

void user_database_table::primary_members(gid_t gid, std::vector<uid_t> &uids) {
  uids.clear();
  for (const user &u : users)
    if (u.primary_group == gid) uids.push_back(u.uid);
}
