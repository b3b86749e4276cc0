/*
 * Turns a typed line into one of the client's own command ids, and recognises the words that act
 * while disconnected. Lookup rejects a line that does not begin with two slashes, then walks a
 * fixed table and returns the first entry that matches. No state is kept between calls, so table
 * order and the minimum lengths decide between words that share a beginning.
 */
#include "client/client_commands.h"

#include "foundation/words.h"

namespace {

// Minimum 0 means the whole word must be typed.
struct command_entry {
  const char *word;
  int minimum;
  client_command_id id;
};

// A new word must not take a shorter form from a later one. "//debugfil" reaches "//debugfilename"
// (minimum 8), while "//debugfill" parts from that word at its last letter and falls through to
// its own entry.
constexpr command_entry kCommands[] = {
    {"//commands", 3, CLIENT_COMMAND_COMMANDS},
    {"//suspend", 3, CLIENT_COMMAND_SUSPEND_RESUME},
    {"//resume", 3, CLIENT_COMMAND_SUSPEND_RESUME},
    {"//linewrap", 3, CLIENT_COMMAND_LINEWRAP},
    {"//help", 3, CLIENT_COMMAND_HELP},
    {"//version", 3, CLIENT_COMMAND_VERSION},
    {"//break", 3, CLIENT_COMMAND_BREAK},
    {"//history", 3, CLIENT_COMMAND_HISTORY},
    {"//quit", 6, CLIENT_COMMAND_QUIT},
    {"//exit", 6, CLIENT_COMMAND_QUIT},
    {"//disconnect", 6, CLIENT_COMMAND_DISCONNECT},
    {"//clear", 4, CLIENT_COMMAND_CLEAR},
    {"//chanclear", 4, CLIENT_COMMAND_CHANCLEAR},
    {"//cclear", 4, CLIENT_COMMAND_CHANCLEAR},
    {"//lag", 3, CLIENT_COMMAND_LAG},
    {"//ping", 3, CLIENT_COMMAND_LAG},
    {"//echo", 3, CLIENT_COMMAND_ECHO},
    {"//debuglevel", 5, CLIENT_COMMAND_DEBUGLEVEL},
    {"//debugfilename", 8, CLIENT_COMMAND_DEBUGFILENAME},
    {"//debugfill", 0, CLIENT_COMMAND_DEBUGFILL},
    {"//icons", 0, CLIENT_COMMAND_ICONS},
    {"//soundtest", 0, CLIENT_COMMAND_SOUNDTEST},
    {"//colorflash", 0, CLIENT_COMMAND_COLORFLASH},
};

// A null line counts as a separator, so callers test this first and only then read line[0].
int starts_with_separator(const char *line) { return !line || vesk_is_word_separator(*line); }

}  // namespace

client_command_id lookup_client_command(const char *line) {
  if (starts_with_separator(line) || line[0] != '/' || line[1] != '/') return CLIENT_COMMAND_NONE;
  for (const command_entry &entry : kCommands) {
    int match = entry.minimum ? abbrev_match_min(line, entry.word, entry.minimum)
                              : same_word(line, entry.word);
    if (match) return entry.id;
  }
  return CLIENT_COMMAND_NONE;
}

int is_disconnected_connect_word(const char *line) {
  if (starts_with_separator(line) || !*line) return 0;
  return abbrev_in_list_min(line, "connect restart start login rpcconnect", 3) ? 1 : 0;
}

int is_disconnected_quit_word(const char *line) {
  if (starts_with_separator(line) || !*line) return 0;
  return abbrev_match_min(line, "quit", 3) || abbrev_match_min(line, "exit", 2) ? 1 : 0;
}
