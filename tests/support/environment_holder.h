// One environment variable changed for the life of the holder: the value it had before, or its
// absence, comes back when the holder goes, so a test leaves the environment as it found it.
#pragma once

#include <string>

class environment_holder {
 public:
  // Sets name to value; a null value removes the variable.
  environment_holder(const char *name, const char *value);
  environment_holder(const char *name, const std::string &value)
      : environment_holder(name, value.c_str()) {}
  ~environment_holder();
  environment_holder(const environment_holder &) = delete;
  environment_holder &operator=(const environment_holder &) = delete;
  // Changes the variable again; the value from before the holder still comes back at the end.
  void set(const char *value);
  void set(const std::string &value) { set(value.c_str()); }

 private:
  std::string name_;
  std::string saved_;
  bool was_set_ = false;
};
