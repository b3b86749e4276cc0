// Scratch directories for the client tests: each is made under the system's temp directory and
// removed with everything in it when the holder goes.
#pragma once

#include <string>

class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir &) = delete;
  scratch_dir &operator=(const scratch_dir &) = delete;
  const std::string &path() const { return dir; }
  std::string file(const std::string &name) const { return dir + "/" + name; }

 private:
  std::string dir;
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &text);
int file_exists(const std::string &path);
// Permission bits of a path (-1 when it does not exist).
int file_mode(const std::string &path);
