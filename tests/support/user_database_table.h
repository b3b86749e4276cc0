// A user and group database of a test's own, read in the system's place by the rule of which
// groups are one user's alone (foundation/private_group.h) for the life of the holder; the
// system's comes back when it goes. A forked child (run_as_ordinary_user) reads it too.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "foundation/private_group.h"

class user_database_table : public vesk_user_database {
 public:
  struct user {
    std::string name;
    uid_t uid;
    gid_t primary_group;
  };
  struct group {
    gid_t gid;
    std::vector<std::string> members;
  };

  // Installs the (at first empty) table: no group is known, so none is anyone's alone.
  user_database_table();
  ~user_database_table() override;
  user_database_table(const user_database_table &) = delete;
  user_database_table &operator=(const user_database_table &) = delete;

  int group_members(gid_t gid, std::vector<std::string> &names) override;
  int user_name(uid_t uid, std::string &name) override;
  void primary_members(gid_t gid, std::vector<uid_t> &uids) override;

  std::vector<user> users;
  std::vector<group> groups;
};
