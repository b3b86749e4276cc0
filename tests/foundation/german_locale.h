// Switches the process to a German locale (decimal comma, German day names) built in a private
// directory, as GTK would select one from the user's environment; puts back the locale and
// LOCPATH it found on destruction.
#pragma once

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/environment_holder.h"

class german_locale {
 public:
  german_locale() {
    const char *current = setlocale(LC_ALL, nullptr);
    previous_ = current ? current : "C";
    char pattern[] = "/tmp/qm_locale_XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir_ = pattern;
    std::string command = "localedef -i de_DE -f UTF-8 " + dir_ + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (system(command.c_str()) == -1) return;
    locale_path_.emplace("LOCPATH", dir_);
    active_ = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~german_locale() {
    setlocale(LC_ALL, previous_.c_str());
    locale_path_.reset();
    if (!dir_.empty()) {
      std::string command = "rm -rf " + dir_;
      if (system(command.c_str()) == -1) return;
    }
  }
  german_locale(const german_locale &) = delete;
  german_locale &operator=(const german_locale &) = delete;
  // 0 when the locale could not be built (the package "locales" is missing).
  bool active() const { return active_; }

 private:
  std::string previous_;
  std::string dir_;
  std::optional<environment_holder> locale_path_;
  bool active_ = false;
};
