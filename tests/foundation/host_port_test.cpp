#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/host_port.h"
#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "tests/support/environment_holder.h"
#include "tests/support/notify_capture.h"

namespace {

// Each run of a test has a variable of its own: a value is warned of once per variable for the
// life of the process, and a test program also runs whole, its tests repeated in one process.
std::string variable_of_this_run(const char *name) {
  static int runs = 0;
  return std::string(name) + "_" + std::to_string(++runs);
}

struct value_case {
  std::string value;
  std::string host;  // empty: refused
  int port;          // the port afterwards; 80 stands for "untouched"
  const char *why;   // for a refused value
};

std::vector<value_case> value_cases() {
  const std::string longest(HOST_NAME_MAX_LENGTH, 'a');
  return {
      {"game.example", "game.example", 80, ""},
      {"127.0.0.1:3103", "127.0.0.1", 3103, ""},
      {"h:65535", "h", 65535, ""},
      {"h:1", "h", 1, ""},
      {"h:080", "h", 80, ""},
      {"Web-01.example_net", "Web-01.example_net", 80, ""},
      {longest + ":9", longest, 9, ""},
      {"h:0", "", 80, "the port is not a whole number from 1 to 65535"},
      {"h:65536", "", 80, "the port is not a whole number from 1 to 65535"},
      {"h:99999999999999999999", "", 80, "the port is not a whole number from 1 to 65535"},
      {"h:", "", 80, "the port is not a whole number from 1 to 65535"},
      {"h:12x", "", 80, "the port is not a whole number from 1 to 65535"},
      {"h:+80", "", 80, "the port is not a whole number from 1 to 65535"},
      {"h: 80", "", 80, "the port is not a whole number from 1 to 65535"},
      {"127.0.0.1:3103/extra", "", 80, "the port is not a whole number from 1 to 65535"},
      {":", "", 80, "the host is empty"},
      {":99999", "", 80, "the host is empty"},
      {":8080", "", 80, "the host is empty"},
      {"[::1]:3103", "", 80, "the host holds '[', which no host name holds"},
      {"a:b:99", "", 80, "the host holds ':', which no host name holds"},
      {"my host:3103", "", 80, "the host holds a blank, which no host name holds"},
      {"host/path", "", 80, "the host holds '/', which no host name holds"},
      {"ho\nst", "", 80, "the host holds the byte 0x0a, which no host name holds"},
      {"h\xc3\xa9te", "", 80, "the host holds the byte 0xc3, which no host name holds"},
      {longest + "a", "", 80, "the host is longer than 253 characters"},
      {std::string(5000, 'w') + ":80", "", 80, "the host is longer than 253 characters"},
  };
}

TEST(HostPort, ValuesAreTakenWholeOrRefusedWithTheReason) {
  for (const value_case &c : value_cases()) {
    SCOPED_TRACE(c.value.substr(0, 40));
    char host[HOST_TEXT_SIZE] = "stale";
    int port = 80;
    vesk_fixed_string why;
    EXPECT_EQ(parse_host_value(c.value.c_str(), host, sizeof host, &port, why),
              c.host.empty() ? 0 : 1);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_STREQ(why.data(), c.why);
  }
  // A host is never cut to the buffer: one that does not fit is refused.
  char tiny[5];
  int port = 80;
  vesk_fixed_string why;
  EXPECT_EQ(parse_host_value("abcde:81", tiny, sizeof tiny, &port, why), 0);
  EXPECT_EQ(port, 80);
  EXPECT_EQ(parse_host_value(nullptr, tiny, sizeof tiny, &port, why), 0);
  EXPECT_EQ(parse_host_value("abcd:81", tiny, sizeof tiny, &port, why), 1);
  EXPECT_STREQ(tiny, "abcd");
  EXPECT_EQ(port, 81);
}

// The environment: unset or empty stands for the built-in value; anything else is the value
// itself, and a refused one stands for no host at all, with one warning naming the variable,
// the value and the reason.
TEST(HostPort, TheEnvironmentNamesTheHostOrNone) {
  const std::string name_of_run = variable_of_this_run("QM_HOST_PORT_TEST");
  const char *name = name_of_run.c_str();
  environment_holder variable(name, nullptr);
  for (const value_case &c : value_cases()) {
    SCOPED_TRACE(c.value.substr(0, 40));
    variable.set(c.value);
    notify_capture_clear();
    char host[HOST_TEXT_SIZE] = "stale";
    int port = 80;
    EXPECT_EQ(host_and_port_from_environment(name, "fallback.example:8", host, sizeof host,
                                             &port),
              c.host.empty() ? 0 : 1);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    const auto notes = notify_captured();
    if (!c.host.empty()) {
      EXPECT_TRUE(notes.empty());
      continue;
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].level, NOTIFY_FWARN);
    const std::string &text = notes[0].text;
    EXPECT_EQ(text.rfind(std::string("Warning - ") + name + " '", 0), 0u) << text;
    EXPECT_NE(text.find(std::string("' refused: ") + c.why +
                        "; no other host or port is used in its place."),
              std::string::npos)
        << text;
    // The value is shown as it was typed, as far as a log line can hold it.
    if (c.value.size() < 300 && c.value.find_first_of("\n\xc3") == std::string::npos) {
      EXPECT_NE(text.find("'" + c.value + "'"), std::string::npos) << text;
    }
  }
  for (const char *unset_or_empty : {static_cast<const char *>(nullptr), ""}) {
    variable.set(unset_or_empty);
    char host[HOST_TEXT_SIZE];
    int port = 80;
    EXPECT_EQ(host_and_port_from_environment(name, "fallback.example:8", host, sizeof host,
                                             &port),
              1);
    EXPECT_STREQ(host, "fallback.example");
    EXPECT_EQ(port, 8);
  }
}

TEST(HostPort, ARefusedValueIsWarnedOfOnceAndAChangedOneAgain) {
  const std::string name_of_run = variable_of_this_run("QM_HOST_PORT_TEST_ONCE");
  const char *name = name_of_run.c_str();
  environment_holder variable(name, "127.0.0.1:0");
  notify_capture_clear();
  char host[HOST_TEXT_SIZE];
  int port = 80;
  for (int i = 0; i < 3; i++)
    host_and_port_from_environment(name, "f", host, sizeof host, &port);
  EXPECT_EQ(notify_captured().size(), 1u);
  variable.set("127.0.0.1:0/");
  host_and_port_from_environment(name, "f", host, sizeof host, &port);
  host_and_port_from_environment(name, "f", host, sizeof host, &port);
  ASSERT_EQ(notify_captured().size(), 2u);
  EXPECT_NE(notify_captured()[1].text.find("'127.0.0.1:0/'"), std::string::npos);
}

// A caller that shows the refusal where the player looks gets the warning's own text at every
// refusal, also after the warning itself has been given once; an accepted value gives nothing.
TEST(HostPort, TheRefusalIsToldToTheCallerEachTime) {
  const std::string name_of_run = variable_of_this_run("QM_HOST_PORT_TEST_REFUSAL");
  const char *name = name_of_run.c_str();
  environment_holder variable(name, "bad host:80");
  notify_capture_clear();
  char host[HOST_TEXT_SIZE];
  int port = 80;
  const std::string warning = std::string("Warning - ") + name +
                              " 'bad host:80' refused: the host holds a blank, which no host "
                              "name holds; no other host or port is used in its place.";
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    vesk_fixed_string refusal;
    EXPECT_EQ(host_and_port_from_environment(name, "f", host, sizeof host, &port,
                                             &refusal),
              0);
    EXPECT_EQ(std::string(refusal.data()), warning);
  }
  ASSERT_EQ(notify_captured().size(), 1u);
  EXPECT_EQ(notify_captured()[0].text, warning);
  variable.set("good.example:81");
  vesk_fixed_string refusal;
  EXPECT_EQ(host_and_port_from_environment(name, "f", host, sizeof host, &port,
                                           &refusal),
            1);
  EXPECT_STREQ(refusal.data(), "");
  EXPECT_EQ(port, 81);
}

TEST(HostPort, ALongOrUnprintableValueIsShownCutAndEscaped) {
  const std::string name_of_run = variable_of_this_run("QM_HOST_PORT_TEST_SHOWN");
  const char *name = name_of_run.c_str();
  environment_holder variable(name, std::string(5000, 'w') + ":80");
  notify_capture_clear();
  char host[HOST_TEXT_SIZE];
  int port = 80;
  EXPECT_EQ(host_and_port_from_environment(name, "f", host, sizeof host, &port), 0);
  variable.set("bad\nhost\x01");
  EXPECT_EQ(host_and_port_from_environment(name, "f", host, sizeof host, &port), 0);
  const auto notes = notify_captured();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_NE(notes[0].text.find("'" + std::string(300, 'w') + "... (5003 characters)'"),
            std::string::npos);
  EXPECT_LT(notes[0].text.size(), 500u);
  EXPECT_NE(notes[1].text.find("'bad\\x0ahost\\x01'"), std::string::npos) << notes[1].text;
}

}  // namespace
