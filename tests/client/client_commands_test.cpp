// The client's "//" command table, its abbreviations and the words understood while
// disconnected; the function-key texts and keypad commands of the command line; the check of
// character names used as settings file names.
#include <gtest/gtest.h>

#include <wx/defs.h>

#include "client/client_commands.h"
#include "client/main_window/command_line_editor.h"
#include "client/settings/character_name.h"

namespace {

// A short form that fits several commands goes to one fixed command: "//c" is COMMANDS and "//cl"
// is needed for CLEAR, "//l" is LINEWRAP and "//la" is LAG. A change in the order of the command
// table can therefore change what a player's abbreviation does. Case does not matter ("//LAG"),
// and words after the command do not disturb the match ("//debuglev 2").
TEST(ClientCommands, ShortFormsResolveInTableOrder) {
  struct {
    const char *typed;
    client_command_id id;
  } cases[] = {
      {"//c", CLIENT_COMMAND_COMMANDS},       {"//cl", CLIENT_COMMAND_CLEAR},
      {"//ch", CLIENT_COMMAND_CHANCLEAR},     {"//cc", CLIENT_COMMAND_CHANCLEAR},
      {"//l", CLIENT_COMMAND_LINEWRAP},       {"//la", CLIENT_COMMAND_LAG},
      {"//h", CLIENT_COMMAND_HELP},           {"//hi", CLIENT_COMMAND_HISTORY},
      {"//s", CLIENT_COMMAND_SUSPEND_RESUME}, {"//r", CLIENT_COMMAND_SUSPEND_RESUME},
      {"//v", CLIENT_COMMAND_VERSION},        {"//b", CLIENT_COMMAND_BREAK},
      {"//e", CLIENT_COMMAND_ECHO},           {"//p", CLIENT_COMMAND_LAG},
      {"//pin", CLIENT_COMMAND_LAG},          {"//LAG", CLIENT_COMMAND_LAG},
      {"//Ping", CLIENT_COMMAND_LAG},         {"//deb", CLIENT_COMMAND_DEBUGLEVEL},
      {"//debug", CLIENT_COMMAND_DEBUGLEVEL}, {"//debuglev 2", CLIENT_COMMAND_DEBUGLEVEL},
      {"//debugf", CLIENT_COMMAND_DEBUGFILENAME},
      {"//debugfile x.txt", CLIENT_COMMAND_DEBUGFILENAME},
      {"//quit", CLIENT_COMMAND_QUIT},        {"//QUIT", CLIENT_COMMAND_QUIT},
      {"//exit", CLIENT_COMMAND_QUIT},        {"//disc", CLIENT_COMMAND_DISCONNECT},
      {"//debugfill", CLIENT_COMMAND_DEBUGFILL}, {"//icons a b", CLIENT_COMMAND_ICONS},
      {"//soundtest x", CLIENT_COMMAND_SOUNDTEST}, {"//colorflash", CLIENT_COMMAND_COLORFLASH},
      {"//echo hello there", CLIENT_COMMAND_ECHO},
  };
  for (const auto &c : cases) EXPECT_EQ(lookup_client_command(c.typed), c.id) << c.typed;
}

// Being the start of a command is not enough for every one: "//qui", "//exi", "//dis" and
// "//colorfl" match nothing, while "//quit", "//exit", "//disc" and "//colorflash" do. The slashes
// must be the first two characters, so a leading blank or tab makes the line no client command.
// "//debugfil2" is refused although "//debugf" is accepted, since a wrong character spoils the
// whole word.
TEST(ClientCommands, OtherLinesAreNoClientCommands) {
  const char *cases[] = {"//",     "//foo",  "//qui",   "//exi", "//dis", "//d",
                         " //quit", "\t//lag", "say hi", "",      "/quit", "//colorfl",
                         "//debugfil2"};
  for (const char *c : cases) EXPECT_EQ(lookup_client_command(c), CLIENT_COMMAND_NONE) << c;
}

// Fixes the shortest forms: "con" connects and "co" does not, "qui" and "ex" quit and "qu" and "e"
// do not. These words are looser than the "//" commands, where "//qui" is refused.
TEST(ClientCommands, DisconnectedWords) {
  EXPECT_TRUE(is_disconnected_connect_word("connect 4000"));
  EXPECT_TRUE(is_disconnected_connect_word("con"));
  EXPECT_TRUE(is_disconnected_connect_word("login"));
  EXPECT_TRUE(is_disconnected_connect_word("RPCconnect"));
  EXPECT_FALSE(is_disconnected_connect_word("co"));
  EXPECT_FALSE(is_disconnected_connect_word(" connect"));
  EXPECT_TRUE(is_disconnected_quit_word("quit"));
  EXPECT_TRUE(is_disconnected_quit_word("qui"));
  EXPECT_TRUE(is_disconnected_quit_word("ex"));
  EXPECT_FALSE(is_disconnected_quit_word("qu"));
  EXPECT_FALSE(is_disconnected_quit_word("e"));
  EXPECT_FALSE(is_disconnected_quit_word(" quit"));
}

TEST(CommandLineKeys, FunctionKeyTexts) {
  char text[8];
  // With several modifiers down one prefix is chosen: Ctrl goes before Shift ("cf05") and Shift
  // before Alt ("sf12"). The key number has two digits, so F5 gives "f05" and not "f5".
  struct {
    int key, ctrl, alt, shift;
    const char *expected;
  } cases[] = {{WXK_F5, 0, 0, 0, "f05"},  {WXK_F5, 0, 0, 1, "sf05"}, {WXK_F5, 0, 1, 0, "af05"},
               {WXK_F5, 1, 0, 1, "cf05"}, {WXK_F1, 0, 0, 0, "f01"},  {WXK_F12, 0, 1, 1, "sf12"}};
  for (const auto &c : cases) {
    ASSERT_TRUE(fkey_text(c.key, c.ctrl, c.alt, c.shift, text));
    EXPECT_STREQ(text, c.expected);
  }
  // F12 is the last key with a text; F13 and ordinary letters are refused.
  EXPECT_FALSE(fkey_text('A', 0, 0, 0, text));
  EXPECT_FALSE(fkey_text(WXK_F13, 0, 0, 0, text));
}

TEST(CommandLineKeys, KeypadCommands) {
  // The index is the code handed to keypad_direction. The codes run on without a gap for the
  // middle key, so 5 is "east" and not the digit 5 of a keypad. The null entries at 0 and 12 check
  // both ends of the range 1 to 11.
  const char *expected[] = {nullptr, "northwest", "north", "northeast", "west", "east",
                            "southwest", "south", "southeast", "scan -wendle", "down", "up",
                            nullptr};
  for (int code = 0; code <= 12; code++) {
    const char *command = keypad_direction(code);
    if (expected[code])
      EXPECT_STREQ(command, expected[code]) << code;
    else
      EXPECT_EQ(command, nullptr) << code;
  }
}

TEST(CharacterNames, OnlySafeFileNamesAreUsed) {
  char why[64];
  EXPECT_TRUE(character_name_is_safe("Ana", why, sizeof why));
  EXPECT_TRUE(character_name_is_safe(std::string(99, 'a').c_str(), why, sizeof why));
  // "../x" breaks two rules, and the reason expected for it is the leading dot, so that check has
  // to come before the one for separators. Both kinds of slash count as separators.
  struct {
    const char *name;
    const char *reason;
  } bad[] = {{"", "empty name"},
             {"../x", "name begins with '.'"},
             {".hidden", "name begins with '.'"},
             {"a/b", "name holds a path separator"},
             {"a\\b", "name holds a path separator"},
             {"a\x01", "name holds a control character"},
             {"a\x7f", "name holds a control character"}};
  for (const auto &c : bad) {
    EXPECT_FALSE(character_name_is_safe(c.name, why, sizeof why)) << c.name;
    EXPECT_STREQ(why, c.reason) << c.name;
  }
  // One more than the 99 characters accepted above, which puts the limit between the two.
  std::string long_name(100, 'a');
  EXPECT_FALSE(character_name_is_safe(long_name.c_str(), why, sizeof why));
  EXPECT_FALSE(character_name_is_safe(nullptr, why, sizeof why));
}

}  // namespace
