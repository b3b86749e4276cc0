// Switches the process to a German locale (decimal comma, German day names) built in a private
// directory, as GTK would select one from the user's environment; restores C on destruction.
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

class german_locale {
 public:
  german_locale() {
    char pattern[] = "/tmp/qm_locale_XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir_ = pattern;
    std::string command = "localedef -i de_DE -f UTF-8 " + dir_ + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (system(command.c_str()) == -1) return;
    setenv("LOCPATH", dir_.c_str(), 1);
    active_ = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~german_locale() {
    setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    if (!dir_.empty()) {
      std::string command = "rm -rf " + dir_;
      if (system(command.c_str()) == -1) return;
    }
  }
  // 0 when the locale could not be built (the package "locales" is missing).
  bool active() const { return active_; }

 private:
  std::string dir_;
  bool active_ = false;
};
