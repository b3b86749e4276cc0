// The client stack with a recording receiver against a real quellmoor-testserver process on
// loopback: keys made by the key tool once per process, one server per test, the framework
// started for each test and its passes run in-process until what a test waits for has happened
// (or a generous cap has run out).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client_interface/recording_receiver.h"
#include "tests/foundation/log_file_fixture.h"
#include "tests/support/environment_holder.h"
#include "tests/support/process_settings_holder.h"
#include "tests/support/test_deadline.h"

class game_session_fixture : public log_file_fixture {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Starts the test server with a session script (may be empty) and a fault mode ("none"); 1
  // once it listens. The client is pointed at it through QUELLMOOR_GAME_HOST.
  int start_server(const std::string &script, const char *fault = "none");
  // Stops the server and gives its record.
  std::string stop_server();
  std::string server_record() const;
  // The "packet ..." lines of the record that the server has written whole, oldest first.
  std::vector<std::string> server_packets() const;

  // Runs passes until done() holds; false when the cap ran out first.
  bool run_until(const std::function<bool()> &done,
                 double max_seconds = kTestWaitLimitMs / 1000.0);
  // Runs a few passes more (lets queued output leave, closes finish).
  void run_passes(int passes);
  // Connects and waits until authenticated (history "connected").
  bool connect_and_authenticate();
  // Waits until the server has recorded at least n packets.
  bool wait_for_packets(size_t n);

  vesk_recording_receiver rx;
  int server_port = 0;
  pid_t server_pid = -1;
  std::string work_dir;
  static std::string key_dir;
  std::optional<environment_holder> key_dir_variable;
  environment_holder game_host{"QUELLMOOR_GAME_HOST", nullptr};
  std::optional<process_settings_holder> framework_settings;
};

// Counts how often fragment occurs in text.
int count_of(const std::string &text, const std::string &fragment);
// The bytes of a lower-case hex text.
std::string from_hex(const std::string &hex);
