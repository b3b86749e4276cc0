// Whether a group is one user's alone: the rule under which a folder that its group may write
// is still that user's own (a home of mode 0775 under umask 002, whose group is the user's
// private group). The group holds the user and nobody else: no member is listed but the user,
// and no other user has it as primary group. A group that holds nobody at all is not the
// user's (a program set-group-ID to it may write there), nor is a group the database does not
// know, nor one with listed members when the user's own name is unknown.
//
// Any thread may call; the system's databases are read under one lock, since the walk over the
// password database (setpwent, getpwent_r, endpwent) is shared by the whole process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The user and group databases as the rule reads them: the system's (getgrgid_r, getpwuid_r,
// the password database walked whole), or a table of a test's own in their place.
class vesk_user_database {
 public:
  virtual ~vesk_user_database() = default;
  // The names the group lists as its members; 0 when there is no such group.
  virtual int group_members(gid_t group, std::vector<std::string> &names);
  // The user's name; 0 when there is no such user.
  virtual int user_name(uid_t user, std::string &name);
  // Every user whose primary group is group.
  virtual void primary_members(gid_t group, std::vector<uid_t> &users);
};

// 1 when the group holds user and nobody else (above); 0 otherwise.
int vesk_group_is_private_to(gid_t group, uid_t user);

// The databases the rule reads from here on; null puts the system's back. For tests: set it
// before anything may read it.
void vesk_set_user_database(vesk_user_database *database);
