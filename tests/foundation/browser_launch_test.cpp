#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/library_notify.h"
#include "foundation/process_helpers.h"
#include "tests/support/environment_holder.h"
#include "tests/support/notify_capture.h"
#include "tests/support/test_deadline.h"

namespace {

// Stand-ins for the programs that open web pages, alone on PATH (with the two tools they use):
// each records its process id, its name and its arguments, then stays alive until the test lets
// it go, so the test can see that the launch did not wait.
class browser_launch_test : public ::testing::Test {
 protected:
  void SetUp() override {
    notify_capture_clear();
    char templ[] = "/tmp/qm_browser_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    for (const char *sub : {"/bin", "/tools", "/empty"})
      ASSERT_EQ(mkdir((dir_ + sub).c_str(), 0700), 0);
    for (const char *tool : {"mv", "sleep"}) {
      const std::string found = "/usr/bin/" + std::string(tool);
      const std::string target =
          access(found.c_str(), X_OK) == 0 ? found : "/bin/" + std::string(tool);
      ASSERT_EQ(symlink(target.c_str(), (dir_ + "/tools/" + tool).c_str()), 0);
    }
    put_stand_in("chromium-browser");
    old_path_ = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (dir_ + "/bin:" + dir_ + "/tools").c_str(), 1);
  }
  void put_stand_in(const char *name) {
    const std::string stub = dir_ + "/bin/" + name;
    std::ofstream f(stub);
    f << "#!/bin/sh\n"
         "{ echo $$; echo \"${0##*/}\"; echo $#;\n"
         "  for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$QM_STUB_OUT.tmp\"\n"
         "mv \"$QM_STUB_OUT.tmp\" \"$QM_STUB_OUT\"\n"
         "n=0; while [ ! -e \"$QM_STUB_RELEASE\" ] && [ $n -lt 400 ]; do sleep 0.05; n=$((n+1)); done\n";
    f.close();
    ASSERT_EQ(chmod(stub.c_str(), 0700), 0);
  }
  void TearDown() override {
    // No stand-in outlives the test (one would hold CTest's output pipe open).
    for (pid_t pid : stubs_) {
      for (test_deadline limit; kill(pid, 0) == 0 && !limit.passed();) usleep(10000);
      if (kill(pid, 0) == 0) {
        ADD_FAILURE() << "stand-in browser " << pid << " still running";
        kill(pid, SIGKILL);
      }
    }
    setenv("PATH", old_path_.c_str(), 1);
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }

  // Launches and gives what the stand-in recorded: its pid, its name, the number of its
  // arguments, then the arguments, one a line.
  std::vector<std::string> launch(const char *address, int run) {
    const std::string out = dir_ + "/out" + std::to_string(run);
    const std::string release = dir_ + "/release" + std::to_string(run);
    stub_out_.set(out);
    stub_release_.set(release);
    if (vesk_http_fork(address) != 1) {
      ADD_FAILURE() << "no program started for " << address;
      return {};
    }
    // The stub runs on its own now; wait until it has written what it was given.
    for (test_deadline limit; access(out.c_str(), F_OK) != 0 && !limit.passed();) usleep(10000);
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Still running: the launch returned without waiting for the browser to end.
    if (!lines.empty()) {
      stubs_.push_back(pid_t(std::stoi(lines[0])));
      EXPECT_EQ(kill(stubs_.back(), 0), 0) << address;
    }
    std::ofstream(release.c_str()) << "go";
    return lines;
  }

  std::string dir_;
  std::string old_path_;
  std::vector<pid_t> stubs_;
  // Where the stand-in writes and what lets it go; set for each launch.
  environment_holder stub_out_{"QM_STUB_OUT", nullptr};
  environment_holder stub_release_{"QM_STUB_RELEASE", nullptr};
};

TEST_F(browser_launch_test, AddressReachesTheBrowserAsOneArgument) {
  const std::string marker = dir_ + "/pwned";
  const std::string hostile = "http://example.com/$(touch " + marker + ");`touch " + marker + "`|x&y \"'*";
  struct {
    std::string address;
    std::string argument;
  } cases[] = {
      {"http://example.com/a?b=c&d=e", "http://example.com/a?b=c&d=e"},
      {"HTTPS://example.com/", "HTTPS://example.com/"},
      {"www.example.com", "http://www.example.com"},
      {"example.com:8080/x", "http://example.com:8080/x"},
      {hostile, hostile},
  };
  int run = 0;
  for (const auto &c : cases) {
    auto lines = launch(c.address.c_str(), run++);
    ASSERT_EQ(lines.size(), 4u) << c.address;
    EXPECT_EQ(lines[1], "chromium-browser") << c.address;
    EXPECT_EQ(lines[2], "1") << c.address;
    EXPECT_EQ(lines[3], c.argument);
  }
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a shell acted on the address";
  EXPECT_TRUE(notify_captured().empty());
}

// Where the browser is not on PATH, the desktop's opener takes the address the same way; where
// both are, the browser does.
TEST_F(browser_launch_test, WithoutTheBrowserTheDesktopOpenerTakesTheAddress) {
  put_stand_in("xdg-open");
  ASSERT_EQ(unlink((dir_ + "/bin/chromium-browser").c_str()), 0);
  const std::string hostile = "www.example.com/$(touch " + dir_ + "/pwned)";
  auto lines = launch(hostile.c_str(), 0);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "xdg-open");
  EXPECT_EQ(lines[2], "1");
  EXPECT_EQ(lines[3], "http://" + hostile);
  EXPECT_NE(access((dir_ + "/pwned").c_str(), F_OK), 0) << "a shell acted on the address";

  put_stand_in("chromium-browser");
  lines = launch("http://example.com/", 1);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "chromium-browser");
  EXPECT_TRUE(notify_captured().empty());
}

TEST_F(browser_launch_test, RefusedAddresses) {
  struct {
    const char *address;
    const char *message;
  } cases[] = {
      {"-incognito", "vesk_http_fork() refused address beginning with '-': -incognito"},
      {"--user-data-dir=/tmp/x", "vesk_http_fork() refused address beginning with '-': --user-data-dir=/tmp/x"},
      {"", "vesk_http_fork() refused an empty address."},
      {nullptr, "vesk_http_fork() refused an empty address."},
      // Other schemes would reach whatever the desktop's opener ties to them.
      {"ftp://files.example.org/x", "vesk_http_fork() refused address that is not http or https: ftp://files.example.org/x"},
      {"FTP://files.example.org/x", "vesk_http_fork() refused address that is not http or https: FTP://files.example.org/x"},
      {"file:///etc/passwd", "vesk_http_fork() refused address that is not http or https: file:///etc/passwd"},
      {"mailto:ana@example.com", "vesk_http_fork() refused address that is not http or https: mailto:ana@example.com"},
      {"javascript:alert(1)", "vesk_http_fork() refused address that is not http or https: javascript:alert(1)"},
  };
  for (const auto &c : cases) {
    notify_capture_clear();
    EXPECT_EQ(vesk_http_fork(c.address), 0);
    auto log = notify_captured();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, c.message);
    EXPECT_EQ(log[0].level, NOTIFY_SOFTFAIL);
    EXPECT_EQ(log[0].module_id, NOTIFY_MODULE_VESK_CORE);
  }
}

// Neither program on PATH: one failure, reported once.
TEST_F(browser_launch_test, NeitherProgramOnPathIsAFailure) {
  setenv("PATH", (dir_ + "/empty").c_str(), 1);
  EXPECT_EQ(vesk_http_fork("http://example.com/"), 0);
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "vesk_http_fork() failed with errno 2.");
  EXPECT_EQ(log[0].level, NOTIFY_SOFTFAIL);
  EXPECT_EQ(system_call_running, 0);
}

}  // namespace
