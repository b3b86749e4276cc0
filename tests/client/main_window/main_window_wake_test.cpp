// The main loop's wakes between its ticks, with the window's tick stopped so that only a wake can
// run a pass: input that comes after a quiet spell is read and shown at once, input that keeps
// coming waits for the tick but in the ticks after output queued between passes (the answer's), and
// that output gets a pass at once, a few times a tick at most.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "client/main_window/client_text_windows.h"
#include "client/main_window/main_window.h"
#include "net/server_socket.h"
#include "tests/client/main_window/main_window_tests.h"
#include "toolkit/loop_timer.h"

namespace {

// A socket of the loop's own that shows what it reads as a client message, as received text is
// shown: after the pass, in the same frame.
class shown_socket : public vesk_server_socket {
 public:
  explicit shown_socket(int fd) : vesk_server_socket(0) { net_socket.fd = fd; }
  const char *get_description() override { return "shown test socket"; }
  const char *get_type_name() override { return "test"; }
  void read_fd() override {
    char buffer[256];
    const ssize_t n = ::read(net_socket.fd, buffer, sizeof buffer - 1);
    if (n <= 0) return;
    buffer[n] = 0;
    main_window->print_main_message(buffer);
  }
};

class main_window_wake_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(prepare_main_window_tests(), 1); }

  void SetUp() override {
    mw = new_disconnected_main_window();
    ASSERT_TRUE(pump_until([&] { return shown().find("To log in again") != std::string::npos; }))
        << shown();
    // From here on only the test's own ticks, and the wakes, run passes.
    mw->pass_timer.stop();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    socket = new shown_socket(fds[0]);
  }
  void TearDown() override {
    vesk_server_socket::destroy_socket(socket);
    close(fds[1]);
    delete mw;
  }

  std::string shown() { return text_of(mw->main_display); }
  void send(const std::string &line) {
    ASSERT_EQ(write(fds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  // The loop turns for a while (five ticks of a timer of its own) and runs no pass of its own.
  void let_the_loop_run() {
    int ticks = 0;
    vesk_loop_timer witness;
    witness.set_tick([](void *count) { ++*static_cast<int *>(count); }, &ticks);
    witness.start(10);
    ASSERT_TRUE(pump_until([&] { return ticks >= 5; }));
  }

  main_window_environment environment;
  vesk_mw *mw = nullptr;
  int fds[2] = {-1, -1};
  shown_socket *socket = nullptr;
};

TEST_F(main_window_wake_test, InputAfterAQuietSpellIsShownWithoutATick) {
  // Two ticks that receive nothing: the next input wakes the loop.
  mw->tick();
  mw->tick();
  send("the moor lies quiet");
  ASSERT_TRUE(pump_until([&] { return shown().find("the moor lies quiet") != std::string::npos; }))
      << "the line waited for a tick";
  EXPECT_EQ(mw->main_display->frame_waiting(), 0);

  // Input again before a tick: it streams, and the tick takes it.
  send("a wolf howls");
  let_the_loop_run();
  EXPECT_EQ(shown().find("a wolf howls"), std::string::npos) << "a stream woke the loop";
  mw->tick();
  EXPECT_NE(shown().find("a wolf howls"), std::string::npos);

  // While it streams, output queued between passes (a typed line) gets a pass at once, and the
  // input that follows wakes the loop until the tick after next: what the server sends before
  // the answer (a line of the stream here) does not end the answer's wait.
  const long wakes = mw->pass_wake.wakes();
  mw->output_queued();
  ASSERT_TRUE(pump_until([&] { return mw->pass_wake.wakes() == wakes + 1; }));
  for (const char *line : {"a raven calls", "the answer comes"}) {
    send(line);
    ASSERT_TRUE(pump_until([&] { return shown().find(line) != std::string::npos; }))
        << "\"" << line << "\" after a typed line waited for a tick";
  }
  mw->tick();
  send("the answer goes on");
  ASSERT_TRUE(pump_until([&] { return shown().find("the answer goes on") != std::string::npos; }))
      << "input in the tick after a typed line waited for the next";
  // The tick after next ends the wait: the stream waits for the tick again.
  mw->tick();
  send("another wolf");
  let_the_loop_run();
  EXPECT_EQ(shown().find("another wolf"), std::string::npos) << "the stream woke the loop";
  mw->tick();
  EXPECT_NE(shown().find("another wolf"), std::string::npos);

  // A tick that received nothing ends the stream: the next line wakes the loop again.
  mw->tick();
  send("the wind drops");
  ASSERT_TRUE(pump_until([&] { return shown().find("the wind drops") != std::string::npos; }))
      << "the line after the stream waited for a tick";
}

TEST_F(main_window_wake_test, OutputQueuedBetweenPassesGetsAPassAtOnceAFewTimesATick) {
  mw->tick();
  mw->tick();
  const long before = mw->pass_wake.wakes();
  // What a pass leaves for the window shows with it, four times between two ticks.
  for (const char *line : {"first", "second", "third", "fourth"}) {
    mw->add_pending_text(line);
    mw->output_queued();
    ASSERT_TRUE(pump_until([&] { return shown().find(line) != std::string::npos; }))
        << "no pass came for " << line;
  }
  // The tick's wakes are spent: the next waits for the tick.
  mw->add_pending_text("fifth");
  mw->output_queued();
  let_the_loop_run();
  EXPECT_EQ(shown().find("fifth"), std::string::npos) << "more wakes than a tick allows";
  EXPECT_EQ(mw->pass_wake.wakes(), before + 4);
  mw->tick();
  EXPECT_NE(shown().find("fifth"), std::string::npos);
}

}  // namespace
