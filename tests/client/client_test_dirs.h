// Scratch directories for the client tests: each is made under the system's temp directory and
// removed with everything in it when the holder goes.
#pragma once

#include <string>

#include "tests/support/environment_holder.h"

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

// What can stand at a settings file's name that is there but no file the client can read, as
// the player is told of it ("not a regular file"): make puts it at the path, 0 when made.
struct unreadable_in_place {
  const char *kind;
  int (*make)(const char *path);
};
extern const unreadable_in_place kUnreadableInPlace[2];

// The configuration directory of a test, as the client has it from its start: HOME set to home,
// the directory set up under it (base name "Quellmoor") and made the working directory. When
// the holder goes, the working directory and HOME are what they were, and no configuration
// directory is set up any more: the tests of one process leave each other nothing.
class entered_config_directory {
 public:
  explicit entered_config_directory(const std::string &home);
  ~entered_config_directory();
  entered_config_directory(const entered_config_directory &) = delete;
  entered_config_directory &operator=(const entered_config_directory &) = delete;
  // Sets up and enters the directory under another home (the end still restores the first
  // state). 1 when done.
  int enter(const std::string &home);
  // 1 when the directory is set up and entered.
  int entered() const { return entered_; }
  // Its path, as the client shows it.
  const std::string &path() const { return path_; }

 private:
  environment_holder home_;
  int before_ = -1;  // the working directory before, held open
  int entered_ = 0;
  std::string path_;
};
