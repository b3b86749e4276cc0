// What the server's button and popup-window messages ask of the panels, worked out before any
// window is touched: which hint button or function key changes and how, and whether a popup
// window request is complete and with which size and options. The panels carry the plans out.
//
// Threads: any (no state).
#pragma once

#include <string>

namespace wendle_rpc {
class button_configuration;
class popup_window;
}  // namespace wendle_rpc

constexpr int HINT_BUTTON_COUNT = 12;
constexpr int FKEY_BUTTON_COUNT = 8;
// Longest command a button keeps, in bytes with its terminator.
constexpr int BUTTON_COMMAND_SIZE = 400;
constexpr int POPUP_COMMAND_SIZE = 256;

struct hint_button_plan {
  enum kind { IGNORE, CLEAR, SET } what = IGNORE;
  int number = 0;       // 1..12
  std::string label;    // SET: possibly empty
  std::string command;  // SET: the action, or the label when there is no action
  std::string tooltip;  // SET: empty for none
};
hint_button_plan plan_hint_button(const wendle_rpc::button_configuration &message);

struct fkey_button_plan {
  enum kind { IGNORE, CLEAR, SET } what = IGNORE;
  int number = 0;       // 1..8
  std::string action;
};
fkey_button_plan plan_fkey_button(const wendle_rpc::button_configuration &message);

struct popup_window_plan {
  int ok = 0;
  const char *error = nullptr;  // the log line when not ok
  std::string name, title, command;
  int columns = 80, rows = 24;
  int noscroll = 0, nowrap = 0, menuonly = 0;
};
// A request without a name or a title is refused (the reason in error).
popup_window_plan plan_popup_window(const wendle_rpc::popup_window &message);

// Cuts a text to fit a buffer of size bytes with its terminator, as the buttons store it.
std::string cut_to_buffer(const std::string &text, int size);
