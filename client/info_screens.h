// The information screens the client prints into the main display: keyboard shortcuts, the
// client's own commands, the version screen and the note shown when the in-game help cannot be
// asked for. Each screen is a fixed sequence of texts and framing rules written to a sink, so
// the texts can be checked without a window; the main window's sink adds the texts to the main
// display and draws the rule in bold yellow.
//
// Threads: any (no state).
#pragma once

// The client's version text, shown on the version screen.
constexpr const char *kClientVersion = "1.105-g64-rc2";
// The rule's text: a line feed and 53 characters alternating '=' and '-'.
constexpr const char *kScreenRule = "\n=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=";

class info_screen_sink {
 public:
  virtual ~info_screen_sink() = default;
  virtual void add_text(const char *text) = 0;
  // The framing rule (kScreenRule in bold yellow, then plain white).
  virtual void rule() = 0;
};

// logged_in: the function-key line is listed only while a character is logged in.
void write_keyboard_help(info_screen_sink &sink, int logged_in);
void write_client_commands(info_screen_sink &sink);
// Everything up to the closing rule; launcher_version may be empty (no line then) and
// config_directory null ("(null)"). server_asked: 1 when "version -server" went to the server,
// otherwise the screen ends with "\nUnable to retrieve server version.".
void write_version_screen(info_screen_sink &sink, const char *launcher_version,
                          const char *config_directory, int server_asked);
// The in-game help is not available: connected (but not logged in) or not connected.
void write_help_unavailable(info_screen_sink &sink, int connected);
