/*
 * Checks when the in-memory settings back-end is chosen, first through the function that decides
 * from given values, then through the one that acts on the process's real environment. The first
 * test feeds a table of addresses, runtime folders and back-ends into the decision. The second
 * holds the three environment variables for its duration and reads back what was set.
 */
#include "toolkit/settings_backend.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/environment_holder.h"
#include "tests/support/folder_files.h"

namespace {

// A runtime folder of the test's own, with a session bus's socket in it or not.
class runtime_folder {
 public:
  runtime_folder() {
    char name[] = "/tmp/qm_settings_backend.XXXXXX";
    if (mkdtemp(name)) path_ = name;
  }
  ~runtime_folder() {
    if (listener_ >= 0) close(listener_);
    // rmdir removes only an empty folder, so the entry goes first, whether listen_as_bus() or a
    // test's plain file made it.
    unlink((path_ + "/bus").c_str());
    rmdir(path_.c_str());
  }
  // A socket named "bus" listens there.
  void listen_as_bus() {
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string bus = path_ + "/bus";
    // The address was zeroed above, so copying at most one byte less than the field leaves the
    // path terminated.
    std::strncpy(address.sun_path, bus.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener_, 1), 0);
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  int listener_ = -1;
};

const char *or_none(const char *text) { return text ? text : "(none)"; }

TEST(SettingsBackendTest, MemoryOnlyWhereNoSessionBusCanBeReachedAndNoneIsAsked) {
  runtime_folder empty, with_file, with_bus;
  ASSERT_FALSE(empty.path().empty());
  put_file(with_file.path() + "/bus", "not a socket");
  with_bus.listen_as_bus();
  // A null in expected means that no back-end is chosen. An address counts as a bus even where
  // nothing listens, as /nowhere shows, while the runtime folder needs a real socket.
  const struct {
    const char *what;
    const char *address;
    const char *runtime;
    const char *backend;
    const char *expected;
  } cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, "memory"},
      {"an empty address", "", empty.path().c_str(), nullptr, "memory"},
      {"a runtime folder without a bus", nullptr, empty.path().c_str(), nullptr, "memory"},
      {"a file named bus, not a socket", nullptr, with_file.path().c_str(), nullptr, "memory"},
      {"a bus's address", "unix:path=/nowhere", nullptr, nullptr, nullptr},
      {"a bus in the runtime folder", nullptr, with_bus.path().c_str(), nullptr, nullptr},
      {"a back-end asked for already", nullptr, nullptr, "keyfile", nullptr},
  };
  for (const auto &c : cases) {
    settings_backend_environment environment;
    environment.bus_address = c.address;
    environment.runtime_folder = c.runtime;
    environment.backend = c.backend;
    EXPECT_STREQ(or_none(vesk_settings_backend_for(environment)), or_none(c.expected)) << c.what;
  }
}

TEST(SettingsBackendTest, ChoosingSetsTheEnvironmentOnlyWithoutABus) {
  runtime_folder empty;
  environment_holder address("DBUS_SESSION_BUS_ADDRESS", nullptr);
  environment_holder runtime("XDG_RUNTIME_DIR", empty.path());
  environment_holder backend("GSETTINGS_BACKEND", nullptr);
  vesk_settings_backend_choose();
  EXPECT_STREQ(or_none(std::getenv("GSETTINGS_BACKEND")), "memory");
  // The first call left "memory" behind. Without clearing it, the second check would see that old
  // value, and a back-end already set would itself prevent a choice.
  backend.set(nullptr);
  address.set("unix:path=/nowhere");
  vesk_settings_backend_choose();
  EXPECT_STREQ(or_none(std::getenv("GSETTINGS_BACKEND")), "(none)");
}

}  // namespace
