// The main window built for real on the test display, driven through its own calls: the
// disconnected screen, the interpreter's echo and "//" commands, pending text, output diversion,
// the login event, key-value warnings, the server's config commands and the shutdown countdown.
// The first connection goes to a closed loopback port, so every window starts disconnected.
#include <gtest/gtest.h>
#include <gdk/gdk.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/menu.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "client/main_window/background.h"
#include "client/main_window/client_text_windows.h"
#include "client/main_window/command_line_editor.h"
#include "client/main_window/main_window.h"
#include "client/menu_ids.h"
#include "client/web_links.h"
#include "client/settings/system_config.h"
#include "client/settings/wendle_config.h"
#include "client_interface/ambo_rpc_base.pb.h"
#include "client_interface/wendle_rpc_messages.pb.h"
#include "foundation/host_port.h"
#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "panels/automap/automap_display.h"
#include "panels/automap/automap_host.h"
#include "panels/builtin_images.h"
#include "panels/command_button.h"
#include "panels/direction_buttons.h"
#include "panels/group_display.h"
#include "tests/client/client_test_dirs.h"
#include "tests/client/main_window/main_window_tests.h"
#include "tests/client/main_window/window_title_property.h"
#include "client/settings/wendle_config_host.h"
#include "tests/support/log_capture.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/unblocked_call.h"
#include "toolkit/bitmap.h"
#include "toolkit/channel_window.h"
#include "toolkit/gui_timer.h"
#include "toolkit/screen_copy.h"
#include "toolkit/wx_app.h"

namespace {

// The captured log without the notice of the log's own redirection.
std::string logged(const log_capture &log) {
  std::string text = log.text();
  while (text.compare(0, 9, "(warning ") == 0) text.erase(0, text.find('\n') + 1);
  return text;
}

// A loopback port that takes TCP connects and never says a word: a connection to it stays in
// the making, its TLS handshake waiting.
struct silent_listener {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  std::string port;
  silent_listener() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
      return;
    port = std::to_string(ntohs(address.sin_port));
  }
  ~silent_listener() {
    if (fd >= 0) close(fd);
  }
  bool listening() const { return !port.empty(); }
};

// A loopback port whose one connection finishes its TLS handshake and then says nothing: a
// connection to it has TLS up and no session (the game's own handshake is never answered).
struct tls_only_listener {
  silent_listener listener;
  std::atomic<int> handshaken{0};
  std::atomic<int> stopping{0};
  std::thread peer;

  tls_only_listener() {
    if (!listener.listening()) return;
    peer = std::thread([this] { serve(); });
  }
  ~tls_only_listener() {
    stopping = 1;
    if (peer.joinable()) peer.join();
  }

  // Waits up to the span of a poll for the descriptor to read; false once stopping.
  bool readable(int fd) {
    pollfd one{fd, POLLIN, 0};
    while (!stopping) {
      if (poll(&one, 1, 20) > 0) return true;
    }
    return false;
  }

  void serve() {
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = X509_new();
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    int connection = -1;
    SSL *tls = nullptr;
    if (key && certificate && context) {
      ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
      X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
      X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
      X509_set_pubkey(certificate, key);
      X509_NAME *name = X509_get_subject_name(certificate);
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char *>("tls-only"), -1, -1, 0);
      X509_set_issuer_name(certificate, name);
      if (X509_sign(certificate, key, EVP_sha256()) > 0 &&
          SSL_CTX_use_certificate(context, certificate) == 1 &&
          SSL_CTX_use_PrivateKey(context, key) == 1 && readable(listener.fd))
        connection = accept(listener.fd, nullptr, nullptr);
    }
    if (connection >= 0) {
      // Never blocked: the client goes on only while the test runs its passes.
      fcntl(connection, F_SETFL, O_NONBLOCK);
      tls = SSL_new(context);
      SSL_set_fd(tls, connection);
      int result;
      while ((result = SSL_accept(tls)) != 1 && SSL_get_error(tls, result) == SSL_ERROR_WANT_READ &&
             readable(connection)) {
      }
      handshaken = result == 1;
      // Whatever the client sends is read and left unanswered until the test ends.
      char bytes[4096];
      while (handshaken && readable(connection) &&
             ((result = SSL_read(tls, bytes, sizeof bytes)) > 0 ||
              SSL_get_error(tls, result) == SSL_ERROR_WANT_READ)) {
      }
      SSL_free(tls);
      close(connection);
    }
    SSL_CTX_free(context);
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

class main_window_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(prepare_main_window_tests(), 1); }

  main_window_environment environment;

  void SetUp() override {
    saved_level = debug_level;
    mw = new_disconnected_main_window();
    ASSERT_TRUE(run_until_shown("To log in again")) << shown();
  }

  void TearDown() override {
    debug_level = saved_level;
    delete mw;
  }

  // The main display's whole text.
  std::string shown() { return text_of(mw->main_display); }

  void tick() { mw->tick(); }

  bool run_until_shown(const char *fragment) {
    for (test_deadline limit; !limit.passed();) {
      if (shown().find(fragment) != std::string::npos) return true;
      tick();
      wxMilliSleep(5);
    }
    return false;
  }

  // A name given to "//debugfilename" that is refused as one of the client's own files, and why.
  struct refused_log {
    std::string name;
    std::string why;
  };
  // Opens log as the debug log, then gives "//debugfilename" each name, which must be refused in
  // the main display with its reason, the log left open at log.
  void expect_refused_as_logs(const std::string &log, const std::vector<refused_log> &cases) {
    {
      stderr_capture quiet;
      mw->process_command(("//debugfilename " + log).c_str(), 0);
    }
    ASSERT_STREQ(log.c_str(), logfile_name());
    for (const refused_log &c : cases) {
      SCOPED_TRACE(c.name);
      const std::string before = shown();
      mw->process_command(("//debugfilename " + c.name).c_str(), 0);
      EXPECT_EQ(shown().substr(before.size()),
                "\nUnable to open new logfile, old logfile not changed.\nUnable to open log file '" +
                    c.name + "': " + c.why + "\n\n");
      EXPECT_STREQ(log.c_str(), logfile_name());
      EXPECT_TRUE(logfile_is_open());
    }
  }

  vesk_mw *mw = nullptr;
  int saved_level = 0;
};

// Settings files of Ana's as the client reads them, and why a log is refused as one of them.
const std::string kAnasSystemSettings =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<system_config_list>\n"
    "  <curr_config>Ana</curr_config>\n</system_config_list>\n\n";
const std::string kAnasSettings = "<single_config>\n  <name>Ana</name>\n</single_config>\n";
const std::string kSettingsFile = "it is the client's own settings file";
const std::string kUpdaterFile = "it is the soundpack updater's own file";

TEST_F(main_window_test, FailedConnectShowsTheDisconnectedScreenOnce) {
  std::string text = shown();
  EXPECT_EQ(count_of(text, "Connecting to server...\n"), 1) << text;
  EXPECT_EQ(count_of(text, "Unable to connect to remote server.\n"), 1) << text;
  EXPECT_EQ(count_of(text, "To log in again, type 'connect' or use the File / Connect menu "
                           "option.\n"),
            1)
      << text;
  for (int i = 0; i < 10; i++) tick();
  EXPECT_EQ(shown(), text);
  EXPECT_EQ(mw->login_state, 0);
}

TEST_F(main_window_test, ConnectRefusesPortsAbove65535) {
  mw->process_command("connect 70000", 1);
  EXPECT_NE(shown().find("Sorry, 70000 is not a port number (they run from 1 to 65535).\n"),
            std::string::npos)
      << shown();
  EXPECT_EQ(mw->connection->socket, nullptr);
}

// (The window has no session: the lines echoed are client commands.)
TEST_F(main_window_test, EchoFollowsLocalEchoAndSeparator) {
  const std::string dashes = "\n" + std::string(73, '-');
  WendleConfig::SetLocalEcho(1);
  WendleConfig::SetCmdSeparator(1);
  std::string before = shown();
  mw->process_command("//echo hi", 1);
  EXPECT_EQ(shown().substr(before.size()), "\n\n>//echo hi<" + dashes + "\nhi");
  WendleConfig::SetLocalEcho(0);
  before = shown();
  mw->process_command("//echo north", 1);
  EXPECT_EQ(shown().substr(before.size()), dashes + "\nnorth");
  before = shown();
  mw->process_command("//echo quietly", 0);
  EXPECT_EQ(shown().substr(before.size()), "\nquietly");
  WendleConfig::SetLocalEcho(1);
}

// A line for the server while no session takes it (none is up, or one is still being made) is
// never echoed as a sent line is: the main display says it was not sent, once for the lines of
// one text, however the line came (typed, a key, a button, a menu; with or without echo). A
// blank line says nothing.
TEST_F(main_window_test, ALineNoSessionTakesIsNeverEchoedAsSent) {
  const std::string one = "\n\nNot connected: this line was not sent.\n";
  const std::string many = "\n\nNot connected: these lines were not sent.\n";
  WendleConfig::SetLocalEcho(1);
  WendleConfig::SetCmdSeparator(1);
  wendle_command_line_editor *line = mw->command_line();
  silent_listener listener;
  ASSERT_TRUE(listener.listening());
  for (int connecting = 0; connecting < 2; connecting++) {
    SCOPED_TRACE(connecting ? "while connecting" : "disconnected");
    if (connecting) {
      mw->process_command(("connect " + listener.port).c_str(), 1);
      ASSERT_TRUE(mw->is_connecting());
    }
    const struct {
      std::function<void()> enter;
      std::string said;
    } cases[] = {
        {[&] { mw->process_command("say p2 typed", 1); }, one},
        {[&] { mw->process_command("say p2 typed", 0); }, one},
        {[&] { mw->process_command("wendlewindow open Map", 0, 1); }, one},
        {[&] { mw->process_command("say a\r\nsay b\n", 1); }, many},
        {[&] { mw->process_command("say a\n//echo between\nsay b", 1); },
         "\n\n>//echo between<\n" + std::string(73, '-') + "\nbetween" + many},
        {[&] {
           line->ChangeValue("say p2 typed");
           line->SetInsertionPointEnd();
           line->enter_pressed();
         },
         one},
        {[&] { line->handle_keypad_key(2, 0); }, one},
        {[&] { mw->process_command("", 1); }, ""},
        {[&] { mw->process_command("\r\n\n", 0); }, ""},
    };
    for (const auto &c : cases) {
      const std::string before = shown();
      c.enter();
      EXPECT_EQ(shown().substr(before.size()), c.said);
      EXPECT_EQ(line->GetValue(), "");
    }
  }
}

// A walking command (the keypad's, the direction pad's, a click on the map) is never sent into a
// password prompt, where it would go out as the answer: the main display says why, once for each
// prompt. Once the prompt is over they go on as before (here, disconnected, to be told that they
// were not sent).
TEST_F(main_window_test, NoWalkingCommandGoesIntoAPasswordPrompt) {
  const std::string refused =
      "\n\nThe walking command was not sent, because the game is asking for a password; none is "
      "sent until the password prompt is over.\n";
  const std::string not_sent = "\n\nNot connected: this line was not sent.\n";
  wendle_command_line_editor *line = mw->command_line();
  mw->direction_buttons->enable_all();
  const struct {
    const char *what;
    std::function<void()> walk;
  } walks[] = {
      {"keypad", [&] { line->handle_keypad_key(6, 0); }},
      {"direction pad",
       [&] {
         wxCommandEvent click(wxEVT_BUTTON);
         mw->direction_buttons->get_button(7)->clicked(click);
       }},
      {"map", [&] { vesk_automap_get_host().submit_command("north"); }},
  };
  for (int prompt = 0; prompt < 2; prompt++) {
    SCOPED_TRACE(prompt ? "second prompt" : "first prompt");
    mw->begin_hidden_input();
    line->WriteText("pin");
    for (int round = 0; round < 2; round++) {
      for (const auto &w : walks) {
        SCOPED_TRACE(w.what);
        const std::string before = shown();
        w.walk();
        EXPECT_EQ(shown().substr(before.size()), round == 0 && &w == walks ? refused : "");
      }
    }
    EXPECT_EQ(line->line_text(), "pin");
    mw->end_hidden_input();
    for (const auto &w : walks) {
      SCOPED_TRACE(w.what);
      const std::string before = shown();
      w.walk();
      EXPECT_EQ(shown().substr(before.size()), not_sent);
    }
  }
}

// The keys that send a byte (Control+C and Control+D send 0x03, Control+\ 0x1A) and //break send
// nothing while no session is up, also once TLS is up and the game's handshake is not done: the
// byte would otherwise be held and reach the game after the login, ahead of the version report.
// The main display says that the line was not sent, as for a typed line.
TEST_F(main_window_test, AByteForTheGameWaitsForNoSession) {
  tls_only_listener listener;
  ASSERT_TRUE(listener.listener.listening());
  mw->process_command(("connect " + listener.listener.port).c_str(), 1);
  for (test_deadline limit; !limit.passed() && !(listener.handshaken && mw->is_connected());) {
    tick();
    wxMilliSleep(5);
  }
  ASSERT_TRUE(listener.handshaken && mw->is_connected()) << shown();
  ASSERT_FALSE(mw->is_session_up());
  const std::string not_sent = "\n\nNot connected: this line was not sent.\n";
  const struct {
    const char *name;
    std::function<void()> press;
  } keys[] = {
      {"Control+C", [&] { mw->send_ctrl_c(); }},
      {"Control+\\", [&] { mw->send_ctrl_z(); }},
      {"//break", [&] { mw->process_command("//break", 0); }},
  };
  for (const auto &key : keys) {
    SCOPED_TRACE(key.name);
    const std::string before = shown();
    key.press();
    EXPECT_EQ(shown().substr(before.size()), not_sent);
  }
}

TEST_F(main_window_test, ClientCommandsPrintTheirTexts) {
  struct {
    const char *line;
    const char *text;
  } cases[] = {
      {"//echo hello there", "\nhello there"},
      {"//linewrap", "\n\nLine wrap disabled.\n"},
      {"//lin", "\n\nLine wrap enabled.\n"},
      {"//resume", "\n\nUpdates suspended.\n"},
      {"//suspend", "\n\nUpdates resumed.\n"},
      {"//colorflash", "\n\nSyntax\n//colorflash <startcolor> <endcolor> <duration> [<color> "
                       "<duration>] ...\n\nFor example:\n//colorflash ff0000 ffff00 40 00ff00 40 "
                       "00ffff 40 0000ff 40 000000 40\n"},
      {"//ping", "\nSorry, you're not connected to any server.\n"},
  };
  for (const auto &c : cases) {
    std::string before = shown();
    mw->process_command(c.line, 0);
    EXPECT_EQ(shown().substr(before.size()), c.text) << c.line;
  }
}

// A text of several lines is taken line by line, whatever ends them. After a line that ends the
// session the rest is not taken: it goes back into the command line, and the display says so
// (unless only line ends are left).
TEST_F(main_window_test, EachLineOfATextIsTakenAlone) {
  const std::string kept_back =
      "\nThe lines after that command were not entered: they are back in the command line.\n";
  std::string before = shown();
  mw->process_command("//echo one\r//echo two\r\n//echo three\n\r//echo four\n//echo five", 0);
  EXPECT_EQ(shown().substr(before.size()), "\none\ntwo\nthree\nfour\nfive");

  mw->command_line()->Clear();
  before = shown();
  mw->process_command("//echo before\r\n//disconnect\r\n//echo after\r\nsay more", 0);
  const std::string after = shown().substr(before.size());
  EXPECT_EQ(after.find("\nbefore"), 0u) << after;
  EXPECT_NE(after.find("Disconnecting."), std::string::npos) << after;
  EXPECT_EQ(after.find("\nafter"), std::string::npos) << after;
  EXPECT_EQ(after.substr(after.size() - kept_back.size()), kept_back) << after;
  EXPECT_EQ(mw->command_line()->GetValue(), "//echo after\r\nsay more");

  mw->command_line()->Clear();
  before = shown();
  mw->process_command("//disconnect\r\n\n", 0);
  EXPECT_EQ(shown().find("not entered", before.size()), std::string::npos);
  EXPECT_EQ(mw->command_line()->GetValue(), "");
}

// Entered text that held lines the client put back is never echoed as sent and then dropped:
// while no session is up it stays in the command line from its first line for the server, and
// the display says why; the client commands before that line run. Lines the player typed anew
// are dropped while disconnected, as before.
TEST_F(main_window_test, PutBackLinesStayInTheCommandLineUntilASessionIsUp) {
  const std::string not_sent =
      "\n\nNot connected: these lines were not sent, and stay in the command line.\n";
  WendleConfig::SetLocalEcho(1);
  WendleConfig::SetCmdSeparator(0);
  wendle_command_line_editor *line = mw->command_line();
  auto enter = [line] {
    line->SetInsertionPointEnd();
    line->enter_pressed();
  };
  line->ChangeValue("//disconnect\nsay hello\nsay second");
  enter();
  ASSERT_EQ(line->GetValue(), "say hello\nsay second");
  for (int again = 0; again < 2; again++) {
    const std::string before = shown();
    enter();
    EXPECT_EQ(shown().substr(before.size()), not_sent);
    EXPECT_EQ(line->GetValue(), "say hello\nsay second");
  }
  // Edited, it is still the text put back.
  line->SetInsertionPoint(0);
  line->WriteText("//echo first\n");
  std::string before = shown();
  enter();
  EXPECT_EQ(shown().substr(before.size()), "\n>//echo first<\nfirst" + not_sent);
  EXPECT_EQ(line->GetValue(), "say hello\nsay second");
  // Emptied, and typed anew.
  line->Clear();
  line->WriteText("say typed");
  before = shown();
  enter();
  EXPECT_EQ(shown().substr(before.size()), "\n\nNot connected: this line was not sent.\n");
  EXPECT_EQ(line->GetValue(), "");
}

// Every line of entered text that held kept lines is taken in order: the kept lines for the
// server stay kept, wherever they stand, and the client commands among them run: //quit quits,
// a connect connects, //echo prints.
TEST_F(main_window_test, AClientCommandAfterKeptLinesRuns) {
  const std::string not_sent =
      "\n\nNot connected: these lines were not sent, and stay in the command line.\n";
  silent_listener listener;
  ASSERT_TRUE(listener.listening());
  WendleConfig::SetLocalEcho(1);
  WendleConfig::SetCmdSeparator(0);
  wendle_command_line_editor *line = mw->command_line();
  const struct {
    const char *added;
    std::string said;
    const char *kept;
    bool connecting;
  } cases[] = {
      {"//echo hi", "\n>//echo hi<\nhi" + not_sent, "say p7 one\nsay p7 two", false},
      {"//disconnect\r\n", "\n>//disconnect<\n\nDisconnecting.\n\nTo log in again",
       "say p7 one\nsay p7 two", false},
      {"say p7 three\n//echo hi\n\nsay p7 four", "\n>//echo hi<\nhi" + not_sent,
       "say p7 one\nsay p7 two\nsay p7 three\n\nsay p7 four", false},
      {"connect PORT", "\n>connect PORT<\n\nConnecting to server...\n" + not_sent,
       "say p7 one\nsay p7 two", true},
      {"//quit", "\n>//quit<", "", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.added);
    line->ChangeValue("//disconnect\nsay p7 one\nsay p7 two");
    line->SetInsertionPointEnd();
    line->enter_pressed();
    ASSERT_EQ(line->GetValue(), "say p7 one\nsay p7 two");
    std::string added = c.added, said = c.said;
    for (std::string *text : {&added, &said})
      if (size_t at = text->find("PORT"); at != std::string::npos)
        text->replace(at, 4, listener.port);
    line->SetInsertionPointEnd();
    line->WriteText("\n" + added);
    const std::string before = shown();
    line->enter_pressed();
    const std::string after = shown().substr(before.size());
    EXPECT_EQ(after.substr(0, said.size()), said) << after;
    const bool says_kept = after.size() >= not_sent.size() &&
                           after.compare(after.size() - not_sent.size(), not_sent.size(),
                                         not_sent) == 0;
    EXPECT_EQ(says_kept, *c.kept != 0) << after;
    EXPECT_EQ(line->GetValue(), c.kept);
    EXPECT_EQ(mw->is_connecting() != 0, c.connecting);
  }
  EXPECT_EQ(mw->shutdown_counter, 20);
}

// Lines kept for the game after a connect are the game's only: while no session is up they stay
// in the command line, the words that connect or quit while disconnected among them ("quit",
// "ex sword" as the short of "exit", "rest" as the short of "restart", "connect PORT"), while the
// attempt is being made and after it has ended. The same words added by the player are the
// player's, and so are the lines put back after a //disconnect: they connect and quit.
TEST_F(main_window_test, KeptLinesAreNeverTheClientsDisconnectedWords) {
  const std::string not_sent =
      "\n\nNot connected: these lines were not sent, and stay in the command line.\n";
  silent_listener listener;
  ASSERT_TRUE(listener.listening());
  wendle_command_line_editor *line = mw->command_line();
  auto enter = [line] {
    line->SetInsertionPointEnd();
    line->enter_pressed();
  };
  const std::string kept = "say p8 one\nquit\nex sword\nrest\nconnect " + listener.port;
  line->ChangeValue("connect " + listener.port + "\n" + kept);
  enter();
  ASSERT_EQ(line->GetValue(), kept);
  rpc_socket *attempt = mw->connection->socket;
  ASSERT_NE(attempt, nullptr);
  for (const char *state : {"connecting", "disconnected"}) {
    SCOPED_TRACE(state);
    const std::string before = shown();
    enter();
    EXPECT_EQ(shown().substr(before.size()), not_sent);
    EXPECT_EQ(line->GetValue(), kept);
    EXPECT_EQ(mw->shutdown_counter, 0);
    EXPECT_EQ(mw->connection->socket, attempt);
    mw->disconnect("Disconnecting.");
    attempt = nullptr;
  }
  line->AppendText("\nconnect " + listener.port);
  enter();
  EXPECT_EQ(mw->is_connecting(), 1);
  EXPECT_EQ(line->GetValue(), kept);
  EXPECT_EQ(mw->shutdown_counter, 0);
  line->AppendText("\n//disconnect\nex");
  enter();
  EXPECT_EQ(mw->is_connecting(), 0);
  EXPECT_EQ(line->GetValue(), kept + "\nex");
  EXPECT_EQ(mw->shutdown_counter, 0);
  enter();
  EXPECT_EQ(mw->shutdown_counter, 20);
}

// A text typed at a hidden prompt whose //disconnect ends the prompt leaves the lines after it
// unseen: they are typed text of the secret's, never put back where they would show. The line
// as the prompt found it comes back.
TEST_F(main_window_test, TheRestOfATextTypedHiddenIsNeverShown) {
  wendle_command_line_editor *line = mw->command_line();
  line->ChangeValue("say typed");
  line->hide_text();
  line->WriteText("hunter2\n//disconnect\nsay later");
  const std::string before = shown();
  line->enter_pressed();
  const std::string after = shown().substr(before.size());
  EXPECT_NE(after.find("\n\nThe lines after that command were not entered, and were typed "
                       "hidden: they are not kept.\n"),
            std::string::npos)
      << after;
  EXPECT_EQ(after.find("later"), std::string::npos) << after;
  EXPECT_TRUE(line->is_text_shown());
  EXPECT_EQ(line->GetValue(), "say typed");
}

// A line that ends the program takes nothing after it, and nothing is said of putting back.
// A log-off the player chose to leave the program by (the dialogs' side is in the dialogs'
// tests) ends the program once the game has logged the character off ("event logoff") and the
// disconnected screen follows. A session that ends with the character still in play (the game
// kept it, the connection was lost), one whose character logged in again meanwhile, and a
// log-off the player did not choose to leave by, leave the program running.
TEST_F(main_window_test, ALogOffToLeaveEndsTheProgramOnceTheGameHasLoggedOff) {
  struct {
    const char *name;
    int leaving;
    std::vector<std::pair<const char *, const char *>> events;
    int ends;
  } cases[] = {
      {"the game logs the character off", 1, {{"event", "logoff"}}, 1},
      {"the game keeps the character", 1, {}, 0},
      {"the character logs in again", 1, {{"login", "Ana"}, {"event", "logoff"}}, 0},
      {"a log-off not chosen to leave by", 0, {{"event", "logoff"}}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    mw->process_rx_kv_pair("login", "Ana", 0);
    mw->leave_after_logoff = c.leaving;
    for (const auto &event : c.events) mw->process_rx_kv_pair(event.first, event.second, 0);
    EXPECT_EQ(mw->shutdown_counter, 0);
    mw->show_disconnected_screen("Connection closed by the server.");
    EXPECT_EQ(mw->shutdown_counter, c.ends ? kShutdownTicks : 0);
    EXPECT_EQ(mw->leave_after_logoff, 0);
    mw->shutdown_counter = 0;
  }
}

TEST_F(main_window_test, NothingIsPutBackAfterALineThatEndsTheProgram) {
  for (const char *text : {"//echo a\n//quit\n//echo b", "//exit\r\nsay b", "quit\n//echo b",
                           "ex\r//echo b"}) {
    SCOPED_TRACE(text);
    const std::string before = shown();
    mw->process_command(text, 1);
    EXPECT_EQ(mw->shutdown_counter, 20);
    mw->shutdown_counter = 0;
    const std::string after = shown().substr(before.size());
    EXPECT_EQ(after.find("command line"), std::string::npos) << after;
    EXPECT_EQ(after.find("\nb"), std::string::npos) << after;
    EXPECT_EQ(mw->command_line()->GetValue(), "");
  }
}

// Lines put back after a text from a button, a menu or the server follow what the player has
// typed, on a line of their own; the player's cursor stays where it was.
TEST_F(main_window_test, PutBackLinesFollowWhatThePlayerTyped) {
  wendle_command_line_editor *line = mw->command_line();
  line->ChangeValue("say typed");
  line->SetInsertionPoint(3);
  const std::string before = shown();
  mw->process_command("//disconnect\nsay more\nsay most", 1, 1);
  EXPECT_EQ(line->GetValue(), "say typed\nsay more\nsay most");
  EXPECT_EQ(line->GetInsertionPoint(), 3);
  EXPECT_NE(shown().find("they are back in the command line", before.size()), std::string::npos);
}

// A connect while a connection is being made (to a port that takes the TCP connect and never
// answers the TLS handshake) changes nothing and says so in one line, whether typed, pasted or
// chosen from the menu; the disconnected screen never shows. A connect kept for the game after a
// pasted one is the game's: it stays in the command line.
TEST_F(main_window_test, AConnectWhileConnectingChangesNothing) {
  silent_listener listener;
  ASSERT_TRUE(listener.listening());
  const std::string &port = listener.port;

  mw->process_command(("connect " + port).c_str(), 1);
  rpc_socket *first = mw->connection->socket;
  ASSERT_NE(first, nullptr);
  const std::string before = shown();
  wendle_command_line_editor *command_line = mw->command_line();
  command_line->ChangeValue(("connect " + port + "\nconnect " + port).c_str());
  for (int enter = 0; enter < 2; enter++) {
    command_line->SetInsertionPointEnd();
    command_line->enter_pressed();
  }
  EXPECT_EQ(command_line->GetValue(), "connect " + port);
  EXPECT_EQ(count_of(shown().substr(before.size()), "Not connected: these lines were not sent"), 1);
  command_line->Clear();
  mw->process_command("login", 1);
  mw->menu_file_connect();
  for (int i = 0; i < 10; i++) tick();
  const std::string after = shown().substr(before.size());
  const std::string line =
      "\n\nA connection to the game server is already being made: nothing was changed.\n";
  EXPECT_EQ(count_of(after, line), 3) << after;
  EXPECT_EQ(after.find("Unable"), std::string::npos) << after;
  EXPECT_EQ(after.find("To log in again"), std::string::npos) << after;
  EXPECT_EQ(mw->connection->socket, first);
  EXPECT_EQ(mw->is_connected(), 0);
}

// File / Disconnect while a connection is being made ends the attempt as "//disconnect" does:
// "Disconnecting." on the disconnected screen, the socket closed (the peer reads its end), and
// File / Connect then starts a fresh attempt instead of being refused as already under way.
TEST_F(main_window_test, DisconnectWhileConnectingEndsTheAttempt) {
  silent_listener listener;
  ASSERT_TRUE(listener.listening());
  environment_holder game_host{"QUELLMOOR_GAME_HOST", ("127.0.0.1:" + listener.port).c_str()};
  mw->menu_file_connect();
  ASSERT_TRUE(mw->is_connecting());
  std::string before = shown();
  mw->menu_file_disconnect();
  EXPECT_EQ(mw->connection->socket, nullptr);
  std::string after = shown().substr(before.size());
  EXPECT_NE(after.find("\n\nDisconnecting.\n\nTo log in again"), std::string::npos) << after;
  EXPECT_EQ(after.find("not connected"), std::string::npos) << after;

  // The kernel took the connect; the peer reads the end of the stream once the client has
  // closed its socket.
  ASSERT_EQ(fcntl(listener.fd, F_SETFL, O_NONBLOCK), 0);
  int peer = -1;
  for (test_deadline limit; !limit.passed() && peer < 0; wxMilliSleep(5))
    peer = accept(listener.fd, nullptr, nullptr);
  ASSERT_GE(peer, 0) << "the attempt never reached the listener";
  struct closed_at_end {
    int fd;
    ~closed_at_end() { close(fd); }
  } closed{peer};
  ASSERT_EQ(fcntl(peer, F_SETFL, O_NONBLOCK), 0);
  char byte;
  ssize_t got = -1;
  for (test_deadline limit; !limit.passed() && got != 0;) {
    tick();
    got = read(peer, &byte, 1);
    if (got < 0 && errno != EAGAIN) break;
    wxMilliSleep(5);
  }
  EXPECT_EQ(got, 0) << "the attempt's socket was not closed";

  before = shown();
  mw->menu_file_connect();
  after = shown().substr(before.size());
  EXPECT_NE(mw->connection->socket, nullptr);
  EXPECT_EQ(after.find("already being made"), std::string::npos) << after;
  EXPECT_NE(after.find("Connecting to server..."), std::string::npos) << after;
}

TEST_F(main_window_test, DebugLevelComesOnlyFromThePlayer) {
  mw->process_command("//debuglevel 7", 0);
  EXPECT_EQ(debug_level, 7);
  EXPECT_NE(shown().find("Debug level changed from"), std::string::npos);
  mw->process_command("//debuglev lots", 0);
  EXPECT_EQ(debug_level, 0);
  // A line the server wrote (a button, a function key) is no client command.
  mw->process_command("//debuglevel 3", 0, 1);
  mw->process_command("//debugfilename /tmp/elsewhere.txt", 0, 1);
  EXPECT_EQ(debug_level, 0);
  EXPECT_EQ(shown().find("Debug logfile changed"), std::string::npos);
}

// What the settings tell the player before the window is up (a settings file that cannot be
// read, a settings folder passed over) is shown once it is, before anything else it says.
TEST_F(main_window_test, WhatTheSettingsSaidBeforeTheWindowIsShownWhenItComesUp) {
  delete mw;
  mw = nullptr;
  wendle_config_get_host()->tell_player("Said before the window.");
  mw = new_disconnected_main_window();
  ASSERT_TRUE(run_until_shown("To log in again")) << shown();
  const std::string text = shown();
  EXPECT_EQ(count_of(text, "\n\nSaid before the window.\n"), 1) << text;
  EXPECT_LT(text.find("Said before the window."), text.find("Connecting to server...")) << text;
  wendle_config_get_host()->tell_player("Said while it is up.");
  EXPECT_EQ(shown().substr(text.size()), "\n\nSaid while it is up.\n");
}

// "//debugfilename" opens its file as the log does: a named pipe there is no wait, a link is not
// followed (its target, another user's file say, stays as it was); each is said on standard
// error with the file and why, and in the display too, where the player typed it, after the
// message of a log that could not be opened.
TEST_F(main_window_test, DebugFilenameNeitherWaitsNorFollowsALink) {
  char folder[] = "/tmp/qm_debugfile_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string pipe = std::string(folder) + "/pipe";
  const std::string link = std::string(folder) + "/link";
  const std::string theirs = std::string(folder) + "/theirs";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  { std::ofstream(theirs) << "theirs\n"; }
  ASSERT_EQ(symlink(theirs.c_str(), link.c_str()), 0);
  std::string errors;
  {
    stderr_capture said;
    for (const std::string &name : {pipe, link}) {
      const std::string before = shown();
      EXPECT_TRUE(call_returns_unblocked(pipe, [&] {
                  mw->process_command(("//debugfilename " + name).c_str(), 0);
                }));
      const std::string why = name == pipe ? "not a regular file" : "a symbolic link";
      EXPECT_EQ(shown().substr(before.size()),
                "\nUnable to open logfile.  Please try again with a different name/path.\n"
                "Unable to open log file '" +
                    name + "': " + why + "\n\n");
    }
    errors = said.text();
  }
  EXPECT_EQ(errors, "Unable to open log file '" + pipe + "': not a regular file\n"
                    "Unable to open log file '" + link + "': a symbolic link\n");
  std::ifstream in(theirs);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "theirs\n");
  EXPECT_EQ(0, system(("rm -rf '" + std::string(folder) + "'").c_str()));
}

// The client's own settings and the soundpack updater's files are no log: "//debugfilename"
// naming one (by its name in the configuration directory, by a path, through a link to a folder
// on the way, or one not made yet) is refused in the main display with the file and why, before
// the log is touched: the file stays as it was, and the log where it was. The default log may be
// named again.
TEST_F(main_window_test, DebugFilenameRefusesTheClientsOwnFiles) {
  scratch_dir scratch;
  entered_config_directory config(scratch.path());
  ASSERT_TRUE(config.entered());
  const std::string dir = config.path();
  ASSERT_EQ(mkdir((dir + "/char_configs").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/soundpack").c_str(), 0700), 0);
  write_file(dir + "/quellmoor.cfg", kAnasSystemSettings);
  write_file(dir + "/char_configs/Ana.cfg", kAnasSettings);
  ASSERT_EQ(symlink(dir.c_str(), scratch.file("linked").c_str()), 0);
  expect_refused_as_logs(scratch.file("debug.log"),
                         {
                             {"quellmoor.cfg", kSettingsFile},
                             {"char_configs/Ana.cfg", kSettingsFile},
                             {"char_configs/Bea.cfg", kSettingsFile},
                             {dir + "/quellmoor.cfg", kSettingsFile},
                             {scratch.file("linked") + "/char_configs/Ana.cfg", kSettingsFile},
                             {"soundpack/update_manifest.lst", kUpdaterFile},
                         });
  EXPECT_EQ(kAnasSystemSettings, read_file(dir + "/quellmoor.cfg"));
  EXPECT_EQ(kAnasSettings, read_file(dir + "/char_configs/Ana.cfg"));
  EXPECT_FALSE(file_exists(dir + "/char_configs/Bea.cfg"));
  EXPECT_FALSE(file_exists(dir + "/soundpack/update_manifest.lst"));

  const std::string before = shown();
  mw->process_command("//debugfilename wendle_log.txt", 0);
  EXPECT_EQ(shown().substr(before.size()), "\nDebug logfile changed.\n\n");
  EXPECT_STREQ("wendle_log.txt", logfile_name());
  EXPECT_TRUE(file_exists(dir + "/wendle_log.txt"));
  // The log goes back to standard output before its folder goes.
  global_logfile.open(nullptr);
}

// The client's own files are known by the file itself: "//debugfilename" naming another hard
// link to the settings or to the updater's lock, the file the player's own link to the settings
// leads to, or the place a character's file not made yet will take through the player's link is
// refused as naming the file by its own name is, and nothing is written to the file.
TEST_F(main_window_test, DebugFilenameKnowsTheClientsOwnFilesByTheFileItself) {
  scratch_dir scratch, dotfiles, elsewhere;
  entered_config_directory config(scratch.path());
  ASSERT_TRUE(config.entered());
  const std::string dir = config.path();
  ASSERT_EQ(mkdir((dir + "/char_configs").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/soundpack").c_str(), 0700), 0);
  write_file(dotfiles.file("quellmoor.cfg"), kAnasSystemSettings);
  ASSERT_EQ(symlink(dotfiles.file("quellmoor.cfg").c_str(), (dir + "/quellmoor.cfg").c_str()), 0);
  ASSERT_EQ(symlink(dotfiles.file("Cid.cfg").c_str(), (dir + "/char_configs/Cid.cfg").c_str()), 0);
  write_file(dir + "/char_configs/Ana.cfg", kAnasSettings);
  write_file(dir + "/soundpack/download.lck", "");
  ASSERT_EQ(link((dir + "/char_configs/Ana.cfg").c_str(), elsewhere.file("Ana.cfg").c_str()), 0);
  ASSERT_EQ(link(dotfiles.file("quellmoor.cfg").c_str(), elsewhere.file("system.cfg").c_str()), 0);
  ASSERT_EQ(link((dir + "/soundpack/download.lck").c_str(), elsewhere.file("lock").c_str()), 0);
  expect_refused_as_logs(scratch.file("debug.log"),
                         {
                             {elsewhere.file("Ana.cfg"), kSettingsFile},
                             {elsewhere.file("system.cfg"), kSettingsFile},
                             {elsewhere.file("lock"), kUpdaterFile},
                             {dotfiles.file("quellmoor.cfg"), kSettingsFile},
                             {dotfiles.file("Cid.cfg"), kSettingsFile},
                         });
  EXPECT_EQ(kAnasSystemSettings, read_file(dotfiles.file("quellmoor.cfg")));
  EXPECT_EQ(kAnasSettings, read_file(dir + "/char_configs/Ana.cfg"));
  EXPECT_EQ("", read_file(dir + "/soundpack/download.lck"));
  EXPECT_FALSE(file_exists(dotfiles.file("Cid.cfg")));
  // The log goes back to standard output before its folder goes.
  global_logfile.open(nullptr);
}

// A name in a folder others may write (a shared /tmp) swapped over and over, each time at once,
// between a plain file and another hard link to the settings: "//debugfilename" with that name
// never writes into the settings, whichever file the name leads to at the look and at the open.
// The file opened is refused as the settings themselves, or taken as the log when it is the
// plain file. Before, "Opening logfile." and "Closing logfile." went into the settings within a
// few tries.
TEST_F(main_window_test, DebugFilenameNeverWritesIntoTheSettingsThroughANameSwappedUnderIt) {
  scratch_dir scratch, shared;
  entered_config_directory config(scratch.path());
  ASSERT_TRUE(config.entered());
  const std::string dir = config.path();
  write_file(dir + "/quellmoor.cfg", kAnasSystemSettings);
  const std::string name = shared.file("debug.log"), other = shared.file("swapped");
  write_file(name, "");
  ASSERT_EQ(link((dir + "/quellmoor.cfg").c_str(), other.c_str()), 0);
  std::atomic<bool> swapping{true};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    while (swapping.load())
      if (renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0) swaps++;
  });
  int taken = 0, refused = 0;
  {
    stderr_capture quiet;
    // 300 tries at least, and until the name has been met both ways (the swapping thread may
    // wait for a core a while).
    test_deadline limit;
    for (int i = 0; (i < 300 || !taken || !refused) && !limit.passed() &&
                    kAnasSystemSettings == read_file(dir + "/quellmoor.cfg");
         i++) {
      const std::string before = shown();
      mw->process_command(("//debugfilename " + name).c_str(), 0);
      const std::string said = shown().substr(before.size());
      if (said.find("Debug logfile changed.") != std::string::npos) taken++;
      if (said.find(kSettingsFile) != std::string::npos) refused++;
    }
  }
  swapping = false;
  swapper.join();
  EXPECT_EQ(kAnasSystemSettings, read_file(dir + "/quellmoor.cfg"));
  EXPECT_GT(swaps.load(), 0);
  EXPECT_GT(taken, 0);
  EXPECT_GT(refused, 0);
  // The log goes back to standard output before its folder goes.
  global_logfile.open(nullptr);
}

// A file name typed after "//debugfilename" in the command line is used as the bytes typed, a
// folder named with letters outside ASCII included; the display shows it as plain text. A line
// that did not come from the command line takes its own argument.
TEST_F(main_window_test, DebugFilenameTakesTheNameAsTyped) {
  char folder[] = "/tmp/qm_debugfile_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string french = std::string(folder) + "/T\xc3\xa9l\xc3\xa9" "chargements";
  const std::string russian = std::string(folder) + "/\xd0\x96\xd1\x83\xd1\x80\xd0\xbd\xd0\xb0\xd0\xbb";
  ASSERT_EQ(mkdir(french.c_str(), 0700), 0);
  log_capture kept_log;
  {
    stderr_capture quiet;
    mw->command_line()->ChangeValue(
        wxString::FromUTF8(("say hi\n//debugf " + french + "/debug log.txt").c_str()));
    mw->command_line()->enter_pressed();
  }
  EXPECT_STREQ((french + "/debug log.txt").c_str(), logfile_name());
  struct stat st;
  EXPECT_EQ(0, stat((french + "/debug log.txt").c_str(), &st));
  EXPECT_NE(shown().find("Debug logfile changed."), std::string::npos) << shown();
  // A folder that is not there: said with its name as plain text.
  std::string before = shown();
  {
    stderr_capture quiet;
    mw->command_line()->ChangeValue(wxString::FromUTF8(("//debugfilename " + russian + "/x.log").c_str()));
    mw->command_line()->enter_pressed();
  }
  EXPECT_NE(shown().substr(before.size()).find("Unable to open log file '" + std::string(folder) +
                                                "/....../x.log': No such file or directory\n"),
            std::string::npos)
      << shown();
  // Not typed: the line's own argument.
  {
    stderr_capture quiet;
    mw->process_command(("//debugfilename " + std::string(folder) + "/plain.log").c_str(), 0);
  }
  EXPECT_STREQ((std::string(folder) + "/plain.log").c_str(), logfile_name());
  EXPECT_EQ(0, system(("rm -rf '" + std::string(folder) + "'").c_str()));
}

TEST_F(main_window_test, PendingTextBecomesOneMessageOnTheNextTick) {
  std::string before = shown();
  mw->add_pending_text("first ");
  mw->add_pending_text("second");
  EXPECT_EQ(shown(), before);
  tick();
  EXPECT_EQ(shown().substr(before.size()), "\nfirst second");
  tick();
  EXPECT_EQ(shown().substr(before.size()), "\nfirst second");
}

// The window's pass timer runs the pass every 20 ms as the loop runs and carries the software
// timers' ticks, the application's own timer stopped; the window's end hands them back to it.
TEST_F(main_window_test, ThePassTimerRunsThePassAndCarriesTheTicksUntilTheWindowEnds) {
  vesk_wx *app = vesk_wx_instance;
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->get_carrier(), &mw->pass_timer);
  EXPECT_TRUE(mw->pass_timer.is_running());
  EXPECT_EQ(mw->pass_timer.interval(), kMainPassIntervalMs);
  EXPECT_EQ(app->get_tick_interval(), kMainPassIntervalMs);
  EXPECT_FALSE(app->get_tick_timer().IsRunning());
  int calls = 0;
  vesk_gui_timer *timer = gui_timer_create();
  timer->context = &calls;
  timer->callback = [](void *count, vesk_gui_timer *) { ++*static_cast<int *>(count); };
  gui_timer_start_forever(timer, kMainPassIntervalMs);
  const std::string before = shown();
  mw->add_pending_text("brought by the loop");
  {
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);
    for (test_deadline limit; !limit.passed() && (calls < 3 || shown() == before);)
      loop.DispatchTimeout(5);
  }
  gui_timer_free(timer);
  EXPECT_EQ(shown().substr(before.size()), "\nbrought by the loop");
  EXPECT_GE(calls, 3);
  delete mw;
  mw = nullptr;
  EXPECT_EQ(app->get_carrier(), nullptr);
  EXPECT_TRUE(app->get_tick_timer().IsRunning());
  EXPECT_EQ(app->get_tick_timer().GetInterval(), kMainPassIntervalMs);
}

// The least pace the frame tests set (ms).
constexpr int kPaceFloorMs = 6000;

// Received text that streams in waits for the main display's pace; a line of the client's own
// (a command's answer, as a typed line's echo) shows on the next tick with all that waited, and
// text that stops shows by itself once the pace allows.
TEST_F(main_window_test, ReceivedTextWaitsForThePaceAndTheClientsOwnLineShowsAtOnce) {
  mw->Show();
  vesk_main_ansi_display *display = mw->main_display;
  ASSERT_TRUE(pump_until([&] {
    tick();
    return display->IsShownOnScreen() && display->get_screen_copy();
  }));
  const auto pixels = [display] {
    std::vector<uint32_t> out;
    const vesk_screen_copy *copy = display->get_screen_copy();
    for (int y = 0; y < copy->height(); y++)
      for (int x = 0; x < copy->width(); x++) out.push_back(copy->pixel(x, y));
    return out;
  };
  const auto receive = [this](const char *text) {
    mw->begin_rx_text_batch();
    mw->output_rx_text(text, int(strlen(text)));
    mw->end_rx_text_batch();
  };
  // However fast the machine, a paced frame waits this long after the last one: long enough that
  // no stall of a loaded machine between two steps below lets it come due before it is checked.
  vesk_embedded_window::set_pace_floor_ms(kPaceFloorMs);
  struct floor_back {
    ~floor_back() { vesk_embedded_window::set_pace_floor_ms(0); }
  } back;
  // A paint the platform still owes the display (an expose, the repair of a copy) renders all
  // that waits, paced or not: those are let through before text that is to wait comes.
  const auto settle = [] {
    for (int i = 0; i < 3; i++) {
      gdk_display_sync(gdk_display_get_default());
      pump_events();
    }
  };
  mw->process_command("//echo here we go", 0);
  tick();
  ASSERT_FALSE(display->frame_waiting());

  settle();
  std::vector<uint32_t> before = pixels();
  receive("The wolf howls.\n");
  tick();
  EXPECT_TRUE(display->frame_waiting());
  EXPECT_EQ(pixels(), before) << "received text did not wait for the pace";
  mw->process_command("//echo typed", 0);
  tick();
  EXPECT_FALSE(display->frame_waiting());
  EXPECT_NE(pixels(), before) << "the client's own line waited for the pace";

  settle();
  before = pixels();
  receive("The wolf runs away.\n");
  tick();
  EXPECT_TRUE(display->frame_waiting());
  for (test_deadline limit(kPaceFloorMs + 20000); display->frame_waiting() && !limit.passed();) {
    pump_events();
    tick();
    wxMilliSleep(10);
  }
  EXPECT_FALSE(display->frame_waiting()) << "the last line never showed";
  EXPECT_NE(pixels(), before);
  EXPECT_NE(shown().find("The wolf runs away."), std::string::npos);
}

TEST_F(main_window_test, DiversionToAnUnknownPopupApologises) {
  const char *apology = "\nSorry, no popup window by that name has been defined.\n\n";
  std::string before = shown();
  mw->process_tagged_data("divert", "nosuch", 6);
  EXPECT_EQ(shown().substr(before.size()), apology);
  EXPECT_EQ(mw->output_display, mw->main_display);
}

TEST_F(main_window_test, DisconnectReturnsTheOutputToTheMainDisplay) {
  // A popup's display that the output was diverted to.
  wendle_ansi_window *popup = new wendle_ansi_window(mw, wxID_ANY, "popup");
  mw->output_display = popup;
  mw->disconnect("Gone.");
  EXPECT_EQ(mw->output_display, mw->main_display);
  mw->output_rx_text("after\n", 6);
  EXPECT_NE(shown().find("after\n"), std::string::npos);
  popup->Destroy();
}

TEST_F(main_window_test, LoginWithAnUnsafeNameTouchesNoSettings) {
  vesk_client_system_config *config = vesk_client_get_system_config();
  std::string last = config->curr_config;
  mw->process_rx_kv_pair("login", "../evil more words", 0);
  EXPECT_EQ(mw->GetTitle(), "Quellmoor - Player ../evil");
  EXPECT_EQ(mw->login_state, 2);
  EXPECT_EQ(std::string(config->curr_config), last);
}

// The login name reaches the window manager as the client reads the server's UTF-8, and no
// control byte with it.
TEST_F(main_window_test, TheTitleShowsTheLoginNameAsReadWithoutControlBytes) {
  mw->Show();
  pump_events();
  mw->process_rx_kv_pair("login", "Zo\xc3\xab\r\x01", 0);
  for (const char *property : {"WM_NAME", "_NET_WM_NAME"})
    EXPECT_EQ(x_window_property(mw, property), "Quellmoor - Player Zoe ") << property;
}

// A path that the client shows reads as the folder's name does, not byte by byte; what the
// display keeps (and a copy takes) is that text.
TEST_F(main_window_test, TheVersionScreenShowsTheConfigDirectoryAsItsNameReads) {
  scratch_dir scratch;
  const std::string home = scratch.file("h\xc3\xb3me");
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  entered_config_directory config(home);
  ASSERT_TRUE(config.entered());
  const std::string before = shown();
  mw->process_command("//version", 0);
  const std::string screen = shown().substr(before.size());
  const std::string line = "\nClient config directory:   " + scratch.path() + "/home/.Quellmoor\n";
  EXPECT_NE(screen.find(line), std::string::npos) << screen;
  EXPECT_EQ(std::count_if(screen.begin(), screen.end(), [](char c) { return c & 0x80; }), 0);
}

TEST_F(main_window_test, KeyValueWarningsShowAMissingValueAsEmpty) {
  debug_level = 2;
  log_capture log;
  mw->process_rx_kv_pair("weather", nullptr, 0);
  mw->process_rx_kv_pair("event", nullptr, 0);
  mw->process_rx_kv_pair("dirs", "sideways", 0);
  EXPECT_EQ(logged(log),
            "Warning in vesk_mw::process_rx_kv_pair(), no handler for key 'weather', value ''.\n"
            "Warning in vesk_mw::process_tagged_data(), got unhandled event ''.\n"
            "Warning in vesk_mw::process_tagged_data(), bad dirs string 'sideways'.\n");
  mw->process_rx_kv_pair("event", "newcreate", 0);
  EXPECT_EQ(mw->login_state, 1);
  mw->process_rx_kv_pair("event", "logoff", 0);
  EXPECT_EQ(mw->login_state, 3);
}

TEST_F(main_window_test, ConfigCommandsSwitchPanelsAndReportBadActions) {
  debug_level = 2;
  WendleConfig::SetHintButtonEnable(1);
  mw->relayout_needed = 0;
  mw->process_rx_kv_pair("config", "hint_buttons disable", 0);
  EXPECT_EQ(WendleConfig::GetHintButtonEnable(), 0);
  EXPECT_EQ(mw->relayout_needed, 1);
  mw->config_cmd_process("hint_buttons enable");
  EXPECT_EQ(WendleConfig::GetHintButtonEnable(), 1);
  log_capture log;
  mw->config_cmd_process("automap");
  mw->config_cmd_process("main_window enable");
  mw->config_cmd_process("fkey_buttons flash");
  mw->config_cmd_process("weather on");
  EXPECT_EQ(logged(log),
            "Error in vesk_mw::parse_cmd_main_display(), bad command 'enable'.\n"
            "Error in vesk_mw::parse_cmd_fkey_buttons(), bad command 'flash'.\n"
            "Warning in vesk_mw::config_cmd_process() - got unknown command 'weather on'.\n");
}

TEST_F(main_window_test, MainWindowFlashRunsOneBorderFlashPerCommand) {
  mw->config_cmd_process("main_window flash");
  EXPECT_EQ(mw->main_display->border_flashes.count(), 1);
  mw->process_rx_kv_pair("config", "main_window flash", 0);
  EXPECT_EQ(mw->main_display->border_flashes.count(), 2);
  for (int i = 0; i < 19; i++) gui_timer_tick_all(200);
  EXPECT_EQ(mw->main_display->border_flashes.count(), 2);
  gui_timer_tick_all(200);
  EXPECT_EQ(mw->main_display->border_flashes.count(), 0);
  // A flash still running when the window goes ends with it (TearDown).
  mw->config_cmd_process("main_window flash");
  gui_timer_tick_all(200);
}

TEST_F(main_window_test, ShutdownCountdownRestartsOnASecondRequest) {
  mw->system_shutdown_handler();
  EXPECT_EQ(mw->shutdown_counter, 20);
  for (int i = 0; i < 10; i++) tick();
  EXPECT_EQ(mw->shutdown_counter, 10);
  mw->process_command("//QUIT", 1);
  EXPECT_EQ(mw->shutdown_counter, 20);
  mw->shutdown_counter = 0;
}

// Menu texts of the "&Popups" menu, separators left out.
std::vector<std::string> popups_menu_texts(wxMenuBar *bar) {
  std::vector<std::string> texts;
  int index = bar ? bar->FindMenu("Popups") : wxNOT_FOUND;
  if (index == wxNOT_FOUND) return texts;
  for (wxMenuItem *item : bar->GetMenu(index)->GetMenuItems())
    if (!item->IsSeparator()) texts.push_back(item->GetItemLabelText().ToStdString());
  return texts;
}

// A popup the server opened has its item; after a disconnect the menu holds only the greyed
// "Not Connected" again.
TEST_F(main_window_test, DisconnectLeavesOnlyNotConnectedInThePopupsMenu) {
  ASSERT_NE(mw->menu_bar, nullptr);
  EXPECT_EQ(popups_menu_texts(mw->menu_bar), std::vector<std::string>{"Not Connected"});
  wendle_rpc::popup_window msg;
  msg.set_name("stats");
  msg.set_display_name("Stats");
  msg.set_columns(40);
  msg.set_rows(10);
  msg.set_command("score");
  mw->process_rx_popup_window_create(msg);
  std::vector<std::string> open = popups_menu_texts(mw->menu_bar);
  EXPECT_EQ(std::count(open.begin(), open.end(), "Not Connected"), 0);
  EXPECT_GE(open.size(), 2u);  // the popup's item and "Reset Window Positions"

  mw->disconnect("Connection to server closed.\n");
  EXPECT_EQ(popups_menu_texts(mw->menu_bar), std::vector<std::string>{"Not Connected"});
  int index = mw->menu_bar->FindMenu("Popups");
  EXPECT_FALSE(mw->menu_bar->GetMenu(index)->IsEnabled(MENU_POPUP_NOT_CONNECTED));
}

vesk_client_rpc::channel_send_data channel_message(const char *channel, const char *text) {
  vesk_client_rpc::channel_send_data msg;
  msg.set_channel_name(channel);
  msg.set_sent_message(text);
  return msg;
}

bool holds(const std::string &text, const std::string &fragment) {
  return text.find(fragment) != std::string::npos;
}

// The channel window keeps channel text while it is off and hidden; turned on later (while
// logged in) it shows what came before. The main display gets the text while the window is off
// or duplication is on.
TEST_F(main_window_test, ChannelTextIsKeptWhileTheChannelWindowIsOff) {
  WendleConfig::SetChannelWindowEnable(0);
  WendleConfig::SetChannelWindowDupe(0);
  mw->relayout();
  vesk_channel_window *channels = mw->channel_window;
  ASSERT_NE(channels, nullptr);
  EXPECT_FALSE(channels->get_panel_parent()->IsShown());

  mw->process_rx_channel_send_data(channel_message("gossip", "Ana: before"));
  vesk_channel_window_panel *gossip = channels->lookup_channel("gossip");
  ASSERT_NE(gossip, nullptr);
  ASSERT_NE(channels->all_panel, nullptr);
  EXPECT_TRUE(holds(text_of(gossip->display), "\nAna: before")) << text_of(gossip->display);
  EXPECT_TRUE(holds(text_of(channels->all_panel->display), "\nAna: before"));
  EXPECT_TRUE(holds(shown(), "\nAna: before")) << shown();

  mw->login_state = 2;
  WendleConfig::SetChannelWindowEnable(1);
  mw->relayout();
  EXPECT_TRUE(channels->get_panel_parent()->IsShown());
  // "(all)", the first tab, is the selected one and shows the earlier text.
  EXPECT_TRUE(channels->all_panel->display->IsShown());
  EXPECT_TRUE(holds(text_of(channels->all_panel->display), "\nAna: before"));

  // On, without duplication: the channel window alone.
  const std::string before = shown();
  mw->process_rx_channel_send_data(channel_message("gossip", "Bram: after"));
  EXPECT_TRUE(holds(text_of(gossip->display), "\nAna: before\nBram: after"));
  EXPECT_EQ(shown(), before);

  mw->login_state = 0;
  WendleConfig::SetChannelWindowEnable(0);
  WendleConfig::SetChannelWindowDupe(1);
}

TEST_F(main_window_test, ConfigCmdAutomapRunsTheActionWord) {
  debug_level = 2;
  WendleConfig::SetAutomapDisplay(1);
  log_capture log;
  mw->config_cmd_automap(nullptr);
  EXPECT_EQ(WendleConfig::GetAutomapDisplay(), 1);
  mw->config_cmd_automap("disable");
  EXPECT_EQ(WendleConfig::GetAutomapDisplay(), 0);
  mw->config_cmd_automap("ENABLE");
  EXPECT_EQ(WendleConfig::GetAutomapDisplay(), 1);
  mw->config_cmd_automap("disable");
  mw->config_cmd_automap("flash");
  EXPECT_EQ(WendleConfig::GetAutomapDisplay(), 1);
  gui_timer_tick_all(200);
  EXPECT_EQ(mw->automap_display->flash_state, 1);
  mw->config_cmd_automap("sideways");
  EXPECT_EQ(logged(log), "Error in vesk_mw::parse_cmd_automap(), bad command 'sideways'.\n");
}

TEST_F(main_window_test, ShowDialogCentresADialogOverTheWindow) {
  mw->Move(40, 30);
  wxDialog *dialog = new wxDialog(mw, wxID_ANY, "centred", wxDefaultPosition, wxSize(200, 100));
  mw->show_dialog(dialog);
  mw->show_dialog(dialog);  // again while shown: still shown, same place
  EXPECT_TRUE(dialog->IsShown());
  const wxPoint at = mw->GetPosition();
  const wxSize outer = mw->GetSize(), size = dialog->GetSize();
  EXPECT_EQ(dialog->GetPosition(),
            wxPoint(at.x + (outer.x - size.x) / 2, at.y + (outer.y - size.y) / 2));
  mw->show_dialog(nullptr);
  dialog->Destroy();
}

// A stand-in "chromium-browser" first on PATH: it writes its process id and its address to a
// file and ends.
class stand_in_browser {
 public:
  stand_in_browser() {
    char pattern[] = "/tmp/qm_logo_link_XXXXXX";
    dir = mkdtemp(pattern) ? pattern : "";
    record = dir + "/address";
    std::ofstream(dir + "/chromium-browser")
        << "#!/bin/sh\nprintf '%s\\n%s\\n' \"$$\" \"$1\" > \"" << record << ".tmp\"\n"
        << "mv \"" << record << ".tmp\" \"" << record << "\"\n";
    chmod((dir + "/chromium-browser").c_str(), 0700);
    old_path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (dir + ":" + old_path).c_str(), 1);
  }
  ~stand_in_browser() {
    setenv("PATH", old_path.c_str(), 1);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  // The address of the next launch; empty when none came within five seconds. The stand-in
  // has ended when this returns.
  std::string next_address() {
    for (int i = 0; i < 500 && access(record.c_str(), F_OK) != 0; i++) wxMilliSleep(10);
    std::ifstream in(record);
    std::string pid, address;
    std::getline(in, pid);
    std::getline(in, address);
    if (!pid.empty()) waitpid(std::stoi(pid), nullptr, 0);
    unlink(record.c_str());
    return address;
  }

  std::string dir, record, old_path;
};

// Where the background puts the logo and a link text for the window as it stands, measured with
// the link's own font.
logo_placement expected_link(vesk_mw *mw, const char *text) {
  wxBitmap scratch(8, 8);
  wxMemoryDC dc(scratch);
  dc.SetFont(wxFont(9, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, true));
  wxCoord tw = 0, th = 0;
  dc.GetTextExtent(text, &tw, &th);
  int w = 0, h = 0;
  mw->GetClientSize(&w, &h);
  const vesk_bitmap *logo = builtin_bitmaps[BUILTIN_LOGO];
  return compute_logo_placement(WendleConfig::GetCurrentLayout(), w, h, logo->GetWidth(),
                                logo->GetHeight(), tw, th);
}

// The left button pressed in the middle of the link rectangle of the last paint.
void click_link_middle(vesk_mw *mw) {
  wxMouseEvent click(wxEVT_LEFT_DOWN);
  click.m_x = mw->link_x + mw->link_width / 2;
  click.m_y = mw->link_y + mw->link_height / 2;
  click.m_leftDown = true;
  click.SetEventObject(mw);
  mw->GetEventHandler()->ProcessEvent(click);
}

bool near(const logo_placement &a, const logo_placement &b) {
  return std::abs(a.text_x - b.text_x) <= 1 && std::abs(a.link_width - b.link_width) <= 1;
}

// The logo link shows and opens the game's web host: the one QUELLMOOR_WEB_HOST names, else the
// built-in one. (The window's updater took the loopback host at construction.)
TEST_F(main_window_test, LogoLinkShowsAndOpensTheWebHost) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  if (!builtin_bitmaps[BUILTIN_LOGO]) load_builtin_images();
  ASSERT_NE(builtin_bitmaps[BUILTIN_LOGO], nullptr);
  stand_in_browser browser;
  ASSERT_FALSE(browser.dir.empty());
  // The two texts must be told apart by where the text goes.
  ASSERT_FALSE(near(expected_link(mw, "127.0.0.1:1"), expected_link(mw, "www.quellmoor.net")));
  mw->Show();
  struct link_case {
    const char *web_host;  // null: unset
    const char *text;
    const char *address;
  } cases[] = {
      {"127.0.0.1:1", "127.0.0.1:1", "http://127.0.0.1:1/?wendle"},
      {nullptr, "www.quellmoor.net", "http://www.quellmoor.net/?wendle"},
  };
  for (const link_case &c : cases) {
    SCOPED_TRACE(c.text);
    environment.web_host.set(c.web_host);
    mw->Refresh();
    const logo_placement want = expected_link(mw, c.text);
    EXPECT_TRUE(pump_until([&] { return near(mw->background->get_placement(), want); }))
        << "text at " << mw->background->get_placement().text_x << ", expected " << want.text_x;

    const std::string before = shown();
    click_link_middle(mw);
    EXPECT_EQ(browser.next_address(), c.address);
    EXPECT_TRUE(holds(shown().substr(before.size()),
                      "\nOpening the main Quellmoor web page in your browser...\n"))
        << shown();
  }
}

// The group display's settings show at once, in the left column and inside the main display:
// Bar Invert and the style draw its bars anew by the next tick, Off hides it and a style shows
// it again with its list.
TEST_F(main_window_test, GroupDisplaySettingsShowAtOnce) {
  mw->Show();
  mw->process_rx_kv_pair("login", "Ana", 0);
  const char *group = "57 100 30 40 80 80 Ana\n96 120 12 60 70 90 Bram\n20 20 0 0 30 30 -a hound-";
  mw->process_tagged_data("group", group, int(strlen(group)));
  vesk_group_display *display = mw->group_display;
  const auto pixels = [display] {
    std::vector<uint32_t> out;
    if (const vesk_screen_copy *copy = display->get_screen_copy())
      for (int y = 0; y < copy->height(); y++)
        for (int x = 0; x < copy->width(); x++) out.push_back(copy->pixel(x, y));
    return out;
  };
  const auto choose = [this](int id) {
    wxCommandEvent item(wxEVT_MENU, id);
    item.SetEventObject(mw);
    mw->GetEventHandler()->ProcessEvent(item);
    tick();
  };
  for (int layout : {MENU_LAYOUT_LEFT_TOP, MENU_LAYOUT_EMBEDDED}) {
    SCOPED_TRACE(layout);
    choose(layout);
    choose(MENU_GROUP_VERTICAL);
    ASSERT_TRUE(pump_until([&] {
      tick();
      return display->IsShownOnScreen() && !pixels().empty();
    }));
    // The layout's first picture: drawn for the panel's new place, as every later one is.
    const std::vector<uint32_t> vertical = pixels();
    const auto differing = [&] {
      const std::vector<uint32_t> now = pixels();
      int n = now.size() == vertical.size() ? 0 : -1;
      for (size_t i = 0; n >= 0 && i < now.size(); i++) n += now[i] != vertical[i];
      return n;
    };

    choose(MENU_GROUP_BAR_INVERT);
    EXPECT_GT(differing(), 0) << "Bar Invert left the bars as they were";
    choose(MENU_GROUP_BAR_INVERT);
    EXPECT_EQ(differing(), 0) << "inverted twice, the bars are not as at first";

    choose(MENU_GROUP_HORIZONTAL);
    EXPECT_GT(differing(), 0) << "the horizontal style left the bars as they were";
    choose(MENU_GROUP_VERTICAL);
    EXPECT_EQ(differing(), 0) << "back in the vertical style, the bars are not as at first";

    choose(MENU_GROUP_OFF);
    EXPECT_FALSE(display->IsShown());
    choose(MENU_GROUP_VERTICAL);
    ASSERT_TRUE(display->IsShown()) << "switched on again, the list stays hidden";
    EXPECT_EQ(differing(), 0) << "switched on again, the bars are not as at first";
  }
}

// With no program on PATH that opens web pages, the logo link and the menu's web pages say so on
// the next tick in the notice's own words, with the address to type by hand. A press on the
// link and a drag of a few pixels while the button is held opens the page once (one notice),
// not once for each motion event.
TEST_F(main_window_test, WithNoBrowserOnePressOnTheLogoLinkGivesOneNotice) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  if (!builtin_bitmaps[BUILTIN_LOGO]) load_builtin_images();
  scratch_dir empty;
  environment_holder path{"PATH", empty.path()};
  mw->Show();
  mw->Refresh();
  ASSERT_TRUE(pump_until([&] { return mw->link_width > 0; }));
  const std::string notice =
      "\n\nSorry, but I can't seem invoke the FireFox browser.  This is the only browser I "
      "currently trust.\nYou can try to get to the link manually by going to:\n\n"
      "http://127.0.0.1:1/?wendle\n\n";

  const std::string before = shown();
  const int x = mw->link_x + mw->link_width / 2, y = mw->link_y + mw->link_height / 2;
  const auto mouse = [&](wxEventType type, int dx, bool held) {
    wxMouseEvent event(type);
    event.m_x = x + dx;
    event.m_y = y;
    event.m_leftDown = held;
    event.SetEventObject(mw);
    mw->GetEventHandler()->ProcessEvent(event);
  };
  mouse(wxEVT_LEFT_DOWN, 0, true);
  for (int dx = 1; dx <= 5; dx++) mouse(wxEVT_MOTION, dx, true);
  mouse(wxEVT_LEFT_UP, 5, false);
  mouse(wxEVT_MOTION, 4, false);
  tick();
  const std::string after = shown().substr(before.size());
  EXPECT_EQ(count_of(after, "Sorry, but I can't seem invoke"), 1) << after;
  EXPECT_NE(after.find(notice), std::string::npos) << after;
  EXPECT_EQ(after.find("Opening the main Quellmoor web page"), std::string::npos) << after;

  // A menu's web page likewise, with its own address and no confirmation.
  const std::string menu_before = shown();
  wxCommandEvent item(wxEVT_MENU, MENU_WEB_RULES);
  item.SetEventObject(mw);
  mw->GetEventHandler()->ProcessEvent(item);
  tick();
  const std::string menu_after = shown().substr(menu_before.size());
  EXPECT_EQ(count_of(menu_after, "Sorry, but I can't seem invoke"), 1) << menu_after;
  EXPECT_NE(menu_after.find("going to:\n\nhttp://" + std::string(kGameHelpHost) + "/rules\n"),
            std::string::npos)
      << menu_after;
}

// An address clicked in the game text opens in the browser only when it is a web page (http,
// https, or no scheme at all, taken as http); any other the recognition finds (ftp://) reaches
// no program, and the notice says it is not opened because it is no web address.
TEST_F(main_window_test, OnlyWebAddressesClickedInTheTextOpen) {
  stand_in_browser browser;
  ASSERT_FALSE(browser.dir.empty());
  struct {
    const char *line;
    const char *opened;  // what the browser gets, or null for the notice
  } cases[] = {
      {"ftp://files.example.org/pub/map.txt", nullptr},
      {"www.example.com/news", "http://www.example.com/news"},
      {"https://example.com/a?b=c", "https://example.com/a?b=c"},
      {"http://example.com:8080/", "http://example.com:8080/"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    mw->print_main_message(c.line);
    int line = mw->main_display->get_last_line();
    for (std::string text; line >= 0; line--) {
      mw->main_display->get_store().line_text(line, text);
      if (text == c.line) break;
    }
    ASSERT_GE(line, 0) << shown();
    const std::string before = shown();
    ASSERT_EQ(mw->main_display->url_clicked_on(line, 2), 1);
    // The first tick opens the address, the second shows a notice the opening queued.
    tick();
    tick();
    const std::string after = shown().substr(before.size());
    if (c.opened) {
      EXPECT_EQ(browser.next_address(), c.opened);
      EXPECT_EQ(after.find("Sorry, but I can't seem invoke"), std::string::npos) << after;
    } else {
      EXPECT_NE(after.find("\n\nThis address is not opened, because it is not a web address "
                           "(http or https):\n\n" + std::string(c.line) + "\n\n"),
                std::string::npos)
          << after;
      EXPECT_EQ(after.find("Sorry, but I can't seem invoke"), std::string::npos) << after;
    }
  }
}

// An address the browser is never given (another scheme, one beginning with '-', which a
// browser would take as an option, an empty one) gets a notice of its own, with a browser at
// hand or none: it is not opened because it is no web address, and nothing invites the player
// to open it by hand. Only a web address that no browser could open gets the apology with the
// address to type.
TEST_F(main_window_test, ARefusedAddressSaysItIsNoWebAddress) {
  scratch_dir empty;
  for (int with_browser = 1; with_browser >= 0; with_browser--) {
    // The stand-in first on PATH, or nothing on it.
    std::unique_ptr<stand_in_browser> browser;
    std::unique_ptr<environment_holder> path;
    if (with_browser)
      browser = std::make_unique<stand_in_browser>();
    else
      path = std::make_unique<environment_holder>("PATH", empty.path());
    for (const char *address : {"ftp://files.example.org/x", "-incognito", "--user-data-dir=/tmp/x",
                                "mailto:ana@example.com", ""}) {
      SCOPED_TRACE(std::string(address) + (with_browser ? " (a browser at hand)" : " (no browser)"));
      const std::string before = shown();
      EXPECT_EQ(mw->launch_browser(address), 0);
      tick();
      const std::string after = shown().substr(before.size());
      EXPECT_NE(after.find("\n\nThis address is not opened, because it is not a web address (http "
                           "or https):\n\n" + std::string(address) + "\n\n"),
                std::string::npos)
          << after;
      EXPECT_EQ(after.find("Sorry"), std::string::npos) << after;
    }
    if (with_browser) {
      EXPECT_EQ(browser->next_address(), "");
    } else {
      const std::string before = shown();
      EXPECT_EQ(mw->launch_browser("http://example.com/"), 0);
      tick();
      EXPECT_NE(shown().find("Sorry, but I can't seem invoke the FireFox browser.", before.size()),
                std::string::npos);
    }
  }
}

// The longest web host a value may name (253 characters and a port) builds every web-site
// address: each menu item, and the logo link, opens its page.
TEST_F(main_window_test, TheLongestWebHostOpensEveryWebPage) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  if (!builtin_bitmaps[BUILTIN_LOGO]) load_builtin_images();
  stand_in_browser browser;
  ASSERT_FALSE(browser.dir.empty());
  const std::string authority = std::string(HOST_NAME_MAX_LENGTH, 'w') + ":65535";
  environment.web_host.set(authority);
  for (int id = MENU_WEB_SITE; id <= MENU_WEB_CHANGES; id++) {
    const web_link *link = find_web_link(id);
    ASSERT_NE(link, nullptr);
    SCOPED_TRACE(link->path);
    const std::string before = shown();
    wxCommandEvent item(wxEVT_MENU, id);
    item.SetEventObject(mw);
    mw->GetEventHandler()->ProcessEvent(item);
    EXPECT_EQ(browser.next_address(), std::string("http://") +
                                          (link->help_server ? kGameHelpHost : authority.c_str()) +
                                          link->path);
    EXPECT_TRUE(holds(shown().substr(before.size()), std::string("\n") + link->confirmation + "\n"))
        << shown();
  }
  mw->Show();
  mw->Refresh();
  EXPECT_TRUE(pump_until([&] { return mw->link_width > 0; }));
  click_link_middle(mw);
  EXPECT_EQ(browser.next_address(), "http://" + authority + "/?wendle");
}

}  // namespace
