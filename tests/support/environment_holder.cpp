/*
 * Constructor and destructor both work through set, where null means unset.
 */
#include "tests/support/environment_holder.h"

#include <cstdlib>

environment_holder::environment_holder(const char *name, const char *value) : name_(name) {
  if (const char *old = std::getenv(name)) {
    saved_ = old;
    // Tells an old value that was empty from no variable.
    was_set_ = true;
  }
  set(value);
}

environment_holder::~environment_holder() { set(was_set_ ? saved_.c_str() : nullptr); }

void environment_holder::set(const char *value) {
  if (value)
    setenv(name_.c_str(), value, 1);
  else
    unsetenv(name_.c_str());
}
