// A recording automap host for the window tests.
#pragma once

#include <string>
#include <vector>

#include "panels/automap/automap_host.h"

// Stands in for the automap's host by recording what it is asked to do, while a test sets the two
// values it answers with, the login flag and the stored scale.
struct automap_test_host : vesk_automap_host {
  int logged_in() override { return logged_in_flag; }
  void submit_command(const char *text) override { commands.push_back(text); }
  int transfer_focus(wxWindow *) override {
    focus_transfers++;
    return 1;
  }
  void automap_window_closed() override { closed++; }
  int stored_scale() override { return scale_in_settings; }
  void store_scale(int scale) override { stored.push_back(scale); }
  void play_wall_bump() override { bumps++; }

  int logged_in_flag = 0;
  int scale_in_settings = 9;
  // Holding std::string copies keeps the commands valid after the caller's text is gone.
  std::vector<std::string> commands;
  std::vector<int> stored;
  int focus_transfers = 0;
  int closed = 0;
  int bumps = 0;
};
