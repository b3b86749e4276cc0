#include "tests/support/unblocked_call.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/test_deadline.h"

int call_returns_unblocked(const std::string &fifo_path, const std::function<void()> &call) {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  std::thread runner([&] {
    call();
    std::lock_guard<std::mutex> hold(lock);
    done = true;
    changed.notify_all();
  });
  auto returned = [&] { return done; };
  bool in_time;
  {
    std::unique_lock<std::mutex> hold(lock);
    in_time = changed.wait_for(hold, std::chrono::milliseconds(kTestWaitLimitMs), returned);
  }
  // A reader held in the open of a pipe goes on once a writer has come, even one that has gone
  // again by then. The open for writing fails (ENXIO) until the reader has reached its open. A
  // writer goes on once a reader has come, which stays and reads until the call has returned (a
  // writer left without a reader would be sent SIGPIPE).
  int reader = -1;
  for (bool finished = in_time; !finished;) {
    int writer = open(fifo_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
    if (reader < 0) reader = open(fifo_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char drained[4096];
    while (reader >= 0 && read(reader, drained, sizeof drained) > 0) {
    }
    std::unique_lock<std::mutex> hold(lock);
    finished = changed.wait_for(hold, std::chrono::milliseconds(50), returned);
  }
  runner.join();
  if (reader >= 0) close(reader);
  return in_time ? 1 : 0;
}
