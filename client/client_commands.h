// The table of the client's own "//" commands: each word with the shortest abbreviation that is
// accepted for it. The table is searched in order, so earlier words win shorter forms ("//c" is
// "//commands", "//cl" "//clear").
#pragma once

enum client_command_id {
  CLIENT_COMMAND_NONE = 0,
  CLIENT_COMMAND_COMMANDS,
  CLIENT_COMMAND_SUSPEND_RESUME,
  CLIENT_COMMAND_LINEWRAP,
  CLIENT_COMMAND_HELP,
  CLIENT_COMMAND_VERSION,
  CLIENT_COMMAND_BREAK,
  CLIENT_COMMAND_HISTORY,
  CLIENT_COMMAND_QUIT,
  CLIENT_COMMAND_DISCONNECT,
  CLIENT_COMMAND_CLEAR,
  CLIENT_COMMAND_CHANCLEAR,
  CLIENT_COMMAND_LAG,
  CLIENT_COMMAND_ECHO,
  CLIENT_COMMAND_DEBUGLEVEL,
  CLIENT_COMMAND_DEBUGFILENAME,
  CLIENT_COMMAND_DEBUGFILL,
  CLIENT_COMMAND_ICONS,
  CLIENT_COMMAND_SOUNDTEST,
  CLIENT_COMMAND_COLORFLASH,
};

// The client command that line's first word names, or CLIENT_COMMAND_NONE. A line that starts
// with a blank is never a client command; case does not matter.
client_command_id lookup_client_command(const char *line);

// Words that connect while disconnected ("connect restart start login rpcconnect", from three
// characters), and those that quit ("quit" from three, "exit" from two).
int is_disconnected_connect_word(const char *line);
int is_disconnected_quit_word(const char *line);
