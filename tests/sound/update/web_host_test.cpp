// The game's web host: the built-in one, QUELLMOOR_WEB_HOST in its place, and the authority text
// that the soundpack updater is given and splits again for its connection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/host_port.h"
#include "sound/update/web_host.h"

namespace {

class WebHost : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *old = getenv(WEB_HOST_ENV);
    had_value = old != nullptr;
    if (old) saved = old;
  }
  void TearDown() override {
    if (had_value)
      setenv(WEB_HOST_ENV, saved.c_str(), 1);
    else
      unsetenv(WEB_HOST_ENV);
  }

  bool had_value = false;
  std::string saved;
};

TEST_F(WebHost, TheEnvironmentNamesTheHostOrTheBuiltInOneStands) {
  struct host_case {
    const char *value;  // null: unset
    const char *host;
    int port;
    const char *authority;
  } cases[] = {
      {nullptr, "www.quellmoor.net", 80, "www.quellmoor.net"},
      {"", "www.quellmoor.net", 80, "www.quellmoor.net"},
      {"127.0.0.1:8080", "127.0.0.1", 8080, "127.0.0.1:8080"},
      {"web.example", "web.example", 80, "web.example"},
      {"web.example:80", "web.example", 80, "web.example"},
  };
  for (const host_case &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value)
      setenv(WEB_HOST_ENV, c.value, 1);
    else
      unsetenv(WEB_HOST_ENV);
    char host[HOST_TEXT_SIZE];
    int port = WEB_PORT_DEFAULT;
    EXPECT_EQ(web_host_from_environment(host, sizeof host, &port), 1);
    EXPECT_STREQ(host, c.host);
    EXPECT_EQ(port, c.port);
    char authority[HOST_AUTHORITY_SIZE];
    EXPECT_EQ(web_authority_from_environment(authority, sizeof authority), 1);
    EXPECT_STREQ(authority, c.authority);
    // What the updater is handed comes back apart as the same host and port.
    char split_host[256];
    int split_port = 0;
    ASSERT_EQ(split_web_authority(authority, split_host, sizeof split_host, &split_port), 1);
    EXPECT_STREQ(split_host, c.host);
    EXPECT_EQ(split_port, c.port);
  }
}

// A value that names no web host stands for none: no authority, no host, port 80 untouched;
// neither the built-in host nor its port takes its place.
TEST_F(WebHost, AValueThatNamesNoHostStandsForNone) {
  const std::string longest(HOST_NAME_MAX_LENGTH, 'w');
  const std::string values[] = {"web.example:http", "127.0.0.1:0", "127.0.0.1:8080/extra", ":",
                                "[::1]:8080", "web example", std::string(5000, 'w'),
                                longest + "w"};
  for (const std::string &value : values) {
    SCOPED_TRACE(value.substr(0, 40));
    setenv(WEB_HOST_ENV, value.c_str(), 1);
    char host[HOST_TEXT_SIZE] = "stale";
    int port = 1;
    EXPECT_EQ(web_host_from_environment(host, sizeof host, &port), 0);
    EXPECT_STREQ(host, "");
    EXPECT_EQ(port, 1);
    char authority[HOST_AUTHORITY_SIZE] = "stale";
    EXPECT_EQ(web_authority_from_environment(authority, sizeof authority), 0);
    EXPECT_STREQ(authority, "");
  }
  // The longest host with the longest port fits the authority text whole.
  setenv(WEB_HOST_ENV, (longest + ":65535").c_str(), 1);
  char authority[HOST_AUTHORITY_SIZE];
  EXPECT_EQ(web_authority_from_environment(authority, sizeof authority), 1);
  EXPECT_EQ(authority, longest + ":65535");
}

TEST_F(WebHost, SplittingRefusesWhatNamesNoHostOrPort) {
  struct split_case {
    const char *authority;
    int ok;
  } cases[] = {
      {nullptr, 0},        {"", 0},           {":8080", 0},         {"host:", 0},
      {"host:0", 0},       {"host:65536", 0}, {"host:80x", 0},      {"host:65535", 1},
      {"host:1", 1},       {"host", 1},       {"ho st:80", 0},      {"host:80/x", 0},
  };
  for (const split_case &c : cases) {
    SCOPED_TRACE(c.authority ? c.authority : "(null)");
    char host[16];
    int port = -1;
    EXPECT_EQ(split_web_authority(c.authority, host, sizeof host, &port), c.ok);
  }
  // A host that does not fit is refused, not cut.
  char tiny[5];
  int port = -1;
  EXPECT_EQ(split_web_authority("abcde:80", tiny, sizeof tiny, &port), 0);
  EXPECT_EQ(split_web_authority("abcd:81", tiny, sizeof tiny, &port), 1);
  EXPECT_STREQ(tiny, "abcd");
  EXPECT_EQ(port, 81);
}

}  // namespace
