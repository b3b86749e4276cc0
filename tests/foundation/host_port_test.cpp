#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/host_port.h"

namespace {

constexpr const char *kVariable = "QM_HOST_PORT_TEST";

TEST(HostPort, TextsFromTheEnvironment) {
  struct {
    const char *value;  // null: unset
    const char *host;
    int port;
  } cases[] = {
      {nullptr, "fallback.examp", 80},  // cut to the buffer
      {"", "fallback.examp", 80},
      {"game.example", "game.example", 80},
      {"127.0.0.1:3103", "127.0.0.1", 3103},
      {"h:65535", "h", 65535},
      {"h:65536", "h", 80},
      {"h:0", "h", 80},
      {"h:", "h", 80},
      {"h:12x", "h", 80},
      {"a:b:99", "a:b", 99},
      {"averyveryverylonghostname:7", "averyveryveryl", 7},
  };
  for (const auto &c : cases) {
    if (c.value)
      setenv(kVariable, c.value, 1);
    else
      unsetenv(kVariable);
    char host[15];
    int port = 80;
    host_and_port_from_environment(kVariable, "fallback.example:x", host, sizeof host, &port);
    EXPECT_EQ(std::string(c.host), host) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(c.port, port) << (c.value ? c.value : "(unset)");
  }
  unsetenv(kVariable);
}

}  // namespace
