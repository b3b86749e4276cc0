#include "tests/support/unblocked_call.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "tests/support/test_deadline.h"

namespace {

// What a thread of this process waits on in the kernel, as /proc names the place ("" when it
// is not waiting, or the system does not say).
std::string waiting_in(long thread) {
  std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/wchan");
  std::string place;
  std::getline(file, place);
  return place == "0" ? "" : place;
}

// The name the first argument of the system call the thread is in names, when that is a file
// descriptor of this process ("" when it is not).
std::string file_of_call(long thread) {
  std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  std::string first;
  if (!(file >> number >> first)) return "";
  if (number != SYS_read && number != SYS_write) return "";
  const long descriptor = std::strtol(first.c_str(), nullptr, 16);
  char target[4096];
  const ssize_t n =
      readlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, size_t(n)) : "";
}

// How the thread waits on the pipe at fifo_path ("" when it does not, as far as the system says).
// A thread in the open of a named pipe waits for the other end; the tests' pipes are the only
// ones a call under test opens.
std::string pipe_wait_of(long thread, const std::string &fifo_path) {
  const std::string place = waiting_in(thread);
  if (place == "wait_for_partner") return "the call waited in the open of the named pipe " + fifo_path;
  if ((place == "pipe_read" || place == "pipe_write" || place == "pipe_wait") &&
      file_of_call(thread) == fifo_path)
    return std::string("the call waited ") + (place == "pipe_write" ? "writing" : "reading") +
           " the named pipe " + fifo_path;
  return "";
}

}  // namespace

::testing::AssertionResult call_returns_unblocked(const std::string &fifo_path,
                                                  const std::function<void()> &call) {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  std::atomic<long> thread{0};
  std::thread runner([&] {
    thread = syscall(SYS_gettid);
    call();
    std::lock_guard<std::mutex> hold(lock);
    done = true;
    changed.notify_all();
  });
  auto returned = [&] { return done; };
  std::string held;
  for (test_deadline limit; held.empty();) {
    {
      std::unique_lock<std::mutex> hold(lock);
      if (changed.wait_for(hold, std::chrono::milliseconds(10), returned)) break;
    }
    if (thread != 0) held = pipe_wait_of(thread, fifo_path);
    if (held.empty() && limit.passed())
      held = "the call had not returned after " + std::to_string(kTestWaitLimitMs / 1000) +
             " s, taken as a wait on the named pipe " + fifo_path;
  }
  if (held.empty()) {
    runner.join();
    return ::testing::AssertionSuccess();
  }
  signal(SIGPIPE, SIG_IGN);
  // A reader held in the open of a pipe goes on once a writer has come, even one that has gone
  // again by then. The open for writing fails (ENXIO) until the reader has reached its open. A
  // writer goes on once a reader has come, which stays and reads until the call has returned (a
  // writer left without a reader would be sent SIGPIPE).
  int reader = -1;
  for (bool finished = false; !finished;) {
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
  return ::testing::AssertionFailure() << held;
}
