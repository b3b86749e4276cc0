#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/boot.h"

namespace {

std::string run(std::vector<std::string> args) {
  launcher_version[0] = '\0';
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  wendle_boot_read_command_line(static_cast<int>(args.size()), argv.data());
  return launcher_version;
}

TEST(BootCommandLine, LauncherArgumentsTable) {
  struct row {
    std::vector<std::string> args;
    std::string version;
  };
  const row rows[] = {
      {{"quellmoor"}, ""},
      {{"quellmoor", "-l", "2.5"}, "2.5"},
      {{"quellmoor", "-L", "2.5"}, "2.5"},
      {{"quellmoor", "-l"}, ""},                        // last argument: nothing stored
      {{"quellmoor", "-l", "-n"}, "-n"},                // the next argument is the version
      {{"quellmoor", "-l", "-l", "3.0"}, "3.0"},        // a repeated -l only sets the flag again
      {{"quellmoor", "-n"}, "(old style launcher)"},
      {{"quellmoor", "-N"}, "(old style launcher)"},
      {{"quellmoor", "-n", "-l", "4.1"}, "4.1"},        // the later form wins
      {{"quellmoor", "-l", "4.1", "-n"}, "(old style launcher)"},
      {{"quellmoor", "--verbose", "x"}, ""},            // others are only logged
      {{"-l", "9"}, ""},                                // argument 0 is always the program path
      {{"quellmoor", "-l extra", "5"}, "5"},            // first word only
      {{"quellmoor", "-lx", "5"}, ""},
  };
  for (const row &r : rows) {
    std::string joined;
    for (const std::string &a : r.args) joined += "[" + a + "]";
    EXPECT_EQ(run(r.args), r.version) << joined;
  }
}

TEST(BootCommandLine, LongVersionIsCutTo256Characters) {
  std::string version = run({"quellmoor", "-l", std::string(300, 'v')});
  EXPECT_EQ(version, std::string(256, 'v'));
}

}  // namespace
