#include "foundation/private_group.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <mutex>

namespace {

// The buffers the reentrant lookups fill start here and double while an entry does not fit.
constexpr size_t kFirstEntryBuffer = 4096;
constexpr size_t kLargestEntryBuffer = size_t(1) << 24;

vesk_user_database system_database;
vesk_user_database *current_database = &system_database;
std::mutex database_lock;

// Runs lookup (a reentrant getXXX_r: entry, buffer, its size, where the result goes; it returns
// its error) with a buffer that grows while the entry does not fit: such an entry is read again,
// whole, into the larger one. true when one was found.
template <typename Entry, typename Lookup>
bool look_up(Entry &entry, std::vector<char> &buffer, Lookup lookup) {
  if (buffer.size() < kFirstEntryBuffer) buffer.resize(kFirstEntryBuffer);
  for (;;) {
    Entry *result = nullptr;
    const int error = lookup(&entry, buffer.data(), buffer.size(), &result);
    if (error == ERANGE && buffer.size() < kLargestEntryBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return error == 0 && result;
  }
}

}  // namespace

int vesk_user_database::group_members(gid_t group, std::vector<std::string> &names) {
  names.clear();
  struct group entry;
  std::vector<char> buffer;
  if (!look_up(entry, buffer, [&](struct group *e, char *data, size_t size, struct group **result) {
        return getgrgid_r(group, e, data, size, result);
      }))
    return 0;
  for (char **member = entry.gr_mem; member && *member; member++) names.emplace_back(*member);
  return 1;
}

int vesk_user_database::user_name(uid_t user, std::string &name) {
  struct passwd entry;
  std::vector<char> buffer;
  if (!look_up(entry, buffer, [&](struct passwd *e, char *data, size_t size, struct passwd **result) {
        return getpwuid_r(user, e, data, size, result);
      }))
    return 0;
  name = entry.pw_name;
  return 1;
}

void vesk_user_database::primary_members(gid_t group, std::vector<uid_t> &users) {
  users.clear();
  std::vector<char> buffer;
  struct passwd entry;
  setpwent();
  while (look_up(entry, buffer, [](struct passwd *e, char *data, size_t size, struct passwd **result) {
    return getpwent_r(e, data, size, result);
  }))
    if (entry.pw_gid == group) users.push_back(entry.pw_uid);
  endpwent();
}

int vesk_group_is_private_to(gid_t group, uid_t user) {
  std::lock_guard<std::mutex> hold(database_lock);
  vesk_user_database &database = *current_database;
  std::vector<std::string> listed;
  if (!database.group_members(group, listed)) return 0;
  int holds_user = 0;
  std::vector<uid_t> primary;
  database.primary_members(group, primary);
  for (uid_t member : primary) {
    if (member != user) return 0;
    holds_user = 1;
  }
  if (!listed.empty()) {
    std::string name;
    if (!database.user_name(user, name)) return 0;
    for (const std::string &member : listed) {
      if (member != name) return 0;
      holds_user = 1;
    }
  }
  return holds_user;
}

void vesk_set_user_database(vesk_user_database *database) {
  std::lock_guard<std::mutex> hold(database_lock);
  current_database = database ? database : &system_database;
}
