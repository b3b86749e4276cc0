// The toolkit tests' own owner of the X primary selection: tests/programs/lib/selection_owner.py
// run as a process of the test, offering targets or answering nothing at all when there are none
// (its usage says more). It ends with the holder.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class selection_owner_process {
 public:
  explicit selection_owner_process(std::vector<std::string> arguments);
  ~selection_owner_process();
  selection_owner_process(const selection_owner_process &) = delete;
  selection_owner_process &operator=(const selection_owner_process &) = delete;

  // The lines it has printed after "owner" so far ("asked", "sent 3", ...), each with its line
  // feed; never waits.
  const std::string &output();
  // Lets a --held owner send the rest of its text (SIGUSR1).
  void release();

  bool owns = false;

 private:
  pid_t pid = -1;
  int from = -1;
  std::string lines;
};
