// A name that another process keeps changing under a reader or a writer: a thread exchanges what
// is at the name, again and again and each time at once (renameat2 with RENAME_EXCHANGE), with
// what is at each of the other names in turn, so that everything those held (a plain file, a
// link, a hard link, a folder, a named pipe) comes to be at the name, between any look and any
// open the code under test makes. The exchanges stop, and the thread ends, with the object.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class name_swapper {
 public:
  // Every name must be there already; what is at the others comes to the name.
  name_swapper(const std::string &name, const std::vector<std::string> &others);
  ~name_swapper();
  name_swapper(const name_swapper &) = delete;
  name_swapper &operator=(const name_swapper &) = delete;

  // Exchanges made so far.
  int swaps() const { return swaps_.load(); }
  // Ends the exchanges (what was put where stays there); the destructor does it too.
  void stop();

 private:
  std::atomic<bool> running_{true};
  std::atomic<int> swaps_{0};
  std::thread thread_;
};
