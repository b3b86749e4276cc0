/*
 * Checks the help and version texts the client shows and the addresses behind its web menu items.
 * The screen tests hand a text_sink to a writer, which sends its text and rules through the
 * info_screen_sink interface, and then compare the one string that has gathered. The link tests go
 * from a menu id through find_web_link to web_link_address, with the web host taken from
 * QUELLMOOR_WEB_HOST on the way. That variable belongs to the whole process, so it has to be set
 * before the lookup and put back afterwards.
 */
#include "client/info_screens.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/menu_ids.h"
#include "client/web_links.h"
#include "tests/support/environment_holder.h"

namespace {

// Collects a screen as one text, the rule written as "<RULE>".
class text_sink : public info_screen_sink {
 public:
  // Text and rules go into the same string, so a comparison also checks where each rule falls
  // between the lines.
  void add_text(const char *t) override { text += t; }
  void rule() override { text += "<RULE>"; }
  std::string text;
};

TEST(InfoScreens, KeyboardHelpListsTheFunctionKeysOnlyWhileLoggedIn) {
  const std::string head =
      "\n<RULE>\nKeyboard controls you can use with this client:\n"
      "\nPgUp/PgDn         - lock and scroll the screen (any other key to unlock)"
      "\nEscape            - erase current line"
      "\nControl C         - (break) erase current line and stop all aliases"
      "\nControl \\         - (abort) erase current line and stop all aliases"
      "\nControl K         - erase/kill current line"
      "\nControl M         - toggle automap window"
      "\nControl P         - toggle hitpoint display bar"
      "\nControl S         - freeze screen scrolling"
      "\nControl Z         - freeze screen scrolling"
      "\nControl Q         - unfreeze screen scrolling"
      "\nControl -         - decrease font size"
      "\nControl +         - increase font size"
      "\nControl [         - decrease automap size"
      "\nControl ]         - increase automap size"
      "\nControl {         - decrease input window size"
      "\nControl }         - increase input window size"
      "\nControl 1-9       - quick open/close of popup windows"
      "\nControl-Shift 1-9 - quick enable/disable of various features";
  // The expected text is split where the function-key line belongs: a second argument of 0 gives
  // head + tail, and 1 puts the F1-F12 line between them.
  const std::string tail = "\nUp/Down           - look through previous commands<RULE>\n";
  text_sink out;
  write_keyboard_help(out, 0);
  EXPECT_EQ(out.text, head + tail);
  text_sink in;
  write_keyboard_help(in, 1);
  EXPECT_EQ(in.text, head + "\nF1-F12            - trigger aliases 'f01' through 'f12'" + tail);
}

// The whole screen is compared, blanks included, so a change to a line or a column in the writer
// needs the same change here. Lines carry their newline in front, which is why the closing rule
// follows "quick program exit" directly.
TEST(InfoScreens, ClientCommandScreen) {
  text_sink sink;
  write_client_commands(sink);
  EXPECT_EQ(sink.text,
            "\n<RULE>\nWendle Control Commands -------------------------------"
            "\n//commands               - this help screen"
            "\n//help                   - show keyboard shortcuts"
            "\n//version                - show client/server versions"
            "\n//break                  - send TTY *break*"
            "\n//history                - show recent client history"
            "\n//lag                    - check recent connection lag"
            "\n//linewrap               - toggle main window linewrap"
            "\n//suspend                - toggle main window suspend/resume"
            "\n//debug                  - display/change debug level"
            "\n//debugfile              - change name of debug file"
            "\n//cclear                 - quick clear of channel windows"
            "\n//clear                  - quick clear of all backscroll"
            "\n//quit                   - quick program exit"
            "\n//disconnect             - quick disconnect"
            "\n"
            "\nCommands Used While Disconnected -----------------------"
            "\nconnect <port>           - connect on a specified port"
            "\nquit                     - quick program exit<RULE>\n");
}

TEST(InfoScreens, VersionScreen) {
  text_sink plain;
  write_version_screen(plain, "", "/home/p/.Quellmoor", 0);
  // rfind with position 0 can match only at the very start, so this checks how the screen begins
  // and leaves what comes after the blank line open. An empty launcher version must leave out the
  // launcher line altogether.
  EXPECT_EQ(plain.text.rfind("\n<RULE>\nQuellmoor Client Version: 1.105-g64-rc2"
                             "\nClient config directory:   /home/p/.Quellmoor\n\n",
                             0),
            0u);
  EXPECT_EQ(plain.text.find("Launcher"), std::string::npos);
  const std::string ending = "<RULE>\n\nUnable to retrieve server version.";
  // The last argument is 0 here, and the screen then ends with the complaint about the server
  // version, after the rule.
  EXPECT_EQ(plain.text.substr(plain.text.size() - ending.size()), ending);

  text_sink launched;
  write_version_screen(launched, "(old style launcher)", "/d", 1);
  EXPECT_NE(launched.text.find("1.105-g64-rc2\nLauncher Version:          (old style launcher)"
                               "\nClient config directory:   /d\n"),
            std::string::npos);
  // "<RULE>" and the newline are 7 characters. With a last argument of 1 nothing may follow them,
  // so the complaint about the server is absent.
  EXPECT_EQ(launched.text.substr(launched.text.size() - 7), "<RULE>\n");
}

TEST(InfoScreens, HelpUnavailableSaysWhy) {
  text_sink connected;
  write_help_unavailable(connected, 1);
  EXPECT_EQ(connected.text,
            "\n<RULE>\n\nSorry, but in-game help isn't available until after you have logged in."
            "\n(The on-line help is the same, you could try there instead.)\n<RULE>\n");
  text_sink offline;
  write_help_unavailable(offline, 0);
  // The closing "\n(" makes sure that a remark in brackets starts on the next line, without fixing
  // its words.
  EXPECT_NE(offline.text.find("\nYou must be connected to the server to view the in-game help.\n("),
            std::string::npos);
}

TEST(InfoScreens, RuleIsFiftyThreeAlternatingCharacters) {
  std::string rule = kScreenRule;
  ASSERT_EQ(rule.size(), 54u);
  // Index 0 is left out of the pattern. The other 53 characters run from index 1 to 53 with '=' at
  // the odd places, so the rule proper both begins and ends with '='.
  for (size_t i = 1; i < rule.size(); i++) EXPECT_EQ(rule[i], i % 2 ? '=' : '-') << i;
}

TEST(WebLinks, EveryOnlineItemHasOneAddress) {
  // The web site's items follow the game's web host (built in, or QUELLMOOR_WEB_HOST); the help
  // server's keep their own host.
  struct expected_link {
    const char *web_host;  // null: unset
    int id;
    const char *address;
  } cases[] = {
      {nullptr, MENU_WEB_SITE, "http://www.quellmoor.net/?wendle"},
      {nullptr, MENU_WEB_GUIDES, "http://www.quellmoor.net/guides?wendle"},
      {nullptr, MENU_WEB_HELP_SEARCH, "http://help.quellmoor.net:8080/help"},
      {nullptr, MENU_WEB_MAPS, "http://www.quellmoor.net/maps?wendle"},
      {nullptr, MENU_WEB_AREAS, "http://help.quellmoor.net:8080/areas"},
      {nullptr, MENU_WEB_CHANGES, "http://help.quellmoor.net:8080/changes"},
      {"127.0.0.1:8080", MENU_WEB_SITE, "http://127.0.0.1:8080/?wendle"},
      {"127.0.0.1:8080", MENU_WEB_FORUMS, "http://127.0.0.1:8080/forum"},
      {"127.0.0.1:8080", MENU_WEB_QUESTS, "http://127.0.0.1:8080/quests?wendle"},
      {"web.example", MENU_WEB_MAPS, "http://web.example/maps?wendle"},
      {"127.0.0.1:8080", MENU_WEB_RULES, "http://help.quellmoor.net:8080/rules"},
      // A value that names no web host opens no web-site page, neither on the built-in host nor
      // on its port 80; the help server's pages stay where they are.
      {"127.0.0.1:0", MENU_WEB_SITE, nullptr},
      {"127.0.0.1:8080/extra", MENU_WEB_FORUMS, nullptr},
      {"127.0.0.1:0", MENU_WEB_RULES, "http://help.quellmoor.net:8080/rules"},
  };
  const char *old = getenv("QUELLMOOR_WEB_HOST");
  // The value is copied because setenv and unsetenv in the loop may make the pointer from getenv
  // useless. Afterwards old serves only to tell a variable that was set, even to nothing, from one
  // that was not.
  const std::string saved = old ? old : "";
  for (const expected_link &c : cases) {
    SCOPED_TRACE(c.web_host ? c.web_host : "(unset)");
    if (c.web_host)
      setenv("QUELLMOOR_WEB_HOST", c.web_host, 1);
    else
      unsetenv("QUELLMOOR_WEB_HOST");
    const web_link *link = find_web_link(c.id);
    ASSERT_NE(link, nullptr) << c.id;
    char address[128];
    // A null address in the table stands for a refusal: the link itself is still found, but
    // building its address must return 0, and the buffer is then not looked at.
    ASSERT_EQ(web_link_address(*link, address, sizeof address), c.address ? 1 : 0);
    if (c.address) {
      EXPECT_STREQ(address, c.address);
    }
  }
  if (old)
    setenv("QUELLMOOR_WEB_HOST", saved.c_str(), 1);
  else
    unsetenv("QUELLMOOR_WEB_HOST");
  // Relies on the web items having consecutive ids from MENU_WEB_SITE to MENU_WEB_CHANGES. An id
  // within that range without a link fails here, while a web item numbered outside it would go
  // unchecked.
  for (int id = MENU_WEB_SITE; id <= MENU_WEB_CHANGES; id++) EXPECT_NE(find_web_link(id), nullptr);
  EXPECT_EQ(find_web_link(MENU_HELP_ABOUT), nullptr);
  EXPECT_STREQ(find_web_link(MENU_WEB_FAQ)->confirmation, "Opening the Quellmoor FAQ in your web browser...");
  char tiny[8];
  EXPECT_EQ(web_link_address(*find_web_link(MENU_WEB_SITE), tiny, sizeof tiny), 0);
}

// Every address built from an accepted web host fits the room the window gives it: the longest
// host (253 characters) with the longest port, behind every path.
TEST(WebLinks, TheLongestWebHostBuildsEveryAddress) {
  const std::string authority = std::string(HOST_NAME_MAX_LENGTH, 'w') + ":65535";
  environment_holder web_host("QUELLMOOR_WEB_HOST", authority);
  for (int id = MENU_WEB_SITE; id <= MENU_WEB_CHANGES; id++) {
    SCOPED_TRACE(id);
    const web_link *link = find_web_link(id);
    ASSERT_NE(link, nullptr);
    char address[WEB_LINK_ADDRESS_SIZE];
    ASSERT_EQ(web_link_address(*link, address, sizeof address), 1);
    // Links marked help_server keep kGameHelpHost whatever the variable says, so only the others
    // carry the long authority.
    EXPECT_EQ(std::string(address), std::string("http://") +
                                        (link->help_server ? kGameHelpHost : authority.c_str()) +
                                        link->path);
  }
}

}  // namespace
