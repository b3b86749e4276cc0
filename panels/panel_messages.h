// What the server's button and popup-window messages ask of the panels, worked out before any
// window is touched: which hint button or function key changes and how, and whether a popup
// window request is complete and with which size and options. The panels carry the plans out.
//
// Texts that a button draws with the client's fonts (labels, function-key actions) are read
// from UTF-8 into the client's ASCII here, once, and then cut to what the button keeps; texts
// that go back to the server (commands, a popup's name) keep the server's own bytes.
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
// Longest label a button keeps, in bytes with its terminator.
constexpr int BUTTON_LABEL_SIZE = 400;
constexpr int POPUP_COMMAND_SIZE = 256;

struct hint_button_plan {
  enum kind { IGNORE, CLEAR, SET } what = IGNORE;
  int number = 0;       // 1..12
  std::string label;    // SET: possibly empty; as drawn
  std::string command;  // SET: the action, or the display text as sent when there is none
  std::string tooltip;  // SET: empty for none
};
hint_button_plan plan_hint_button(const wendle_rpc::button_configuration &message);

struct fkey_button_plan {
  enum kind { IGNORE, CLEAR, SET } what = IGNORE;
  int number = 0;       // 1..8
  std::string action;   // as drawn
};
fkey_button_plan plan_fkey_button(const wendle_rpc::button_configuration &message);

struct popup_window_plan {
  int ok = 0;
  const char *error = nullptr;  // the log line when not ok
  std::string name, title, command;  // the server's bytes
  std::string label;                 // the name as the popup's button draws it
  int columns = 80, rows = 24;
  int noscroll = 0, nowrap = 0, menuonly = 0;
};
// A request without a name or a title is refused (the reason in error).
popup_window_plan plan_popup_window(const wendle_rpc::popup_window &message);

// Cuts a text to fit a buffer of size bytes with its terminator, as the buttons store it.
std::string cut_to_buffer(const std::string &text, int size);
// A server's text as a button draws it: read from UTF-8 into ASCII and cut to fit a buffer of
// size bytes with its terminator. An embedded NUL ends the text.
std::string drawn_text(const std::string &text, int size);
