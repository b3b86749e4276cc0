// The command line as a real native control: history rules, Up and Down, hidden mode, and
// typing into it with xdotool as a player does.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/stderr_capture.h"
#include "tests/toolkit/keyboard/queued_keys.h"
#include "tests/toolkit/selection_owner_process.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/clipboard.h"
#include "toolkit/keyboard/command_line_input.h"
#include "toolkit/font.h"
#include "toolkit/global_fonts.h"
#include "toolkit/native_control_font.h"

namespace {

class recording_line : public vesk_command_line_input {
 public:
  recording_line(wxWindow *parent) : vesk_command_line_input(parent, wxID_ANY, "cmd", 100) {}
  void handle_command_entered(const char *line) override {
    entered.push_back(line);
    put_back_entered.push_back(entered_put_back());
    std::string kept;
    std::istringstream lines(line);
    for (std::string one; std::getline(lines, one);)
      if (entered_kept_line(one.c_str())) kept += (kept.empty() ? "" : "|") + one;
    kept_lines_entered.push_back(kept);
    if (!put_back_on_enter.empty()) put_back(put_back_on_enter);
  }
  int handle_key(int keycode, int ctrl, int alt, int shift) override {
    if (ctrl) ctrl_keys.push_back(keycode);
    keys.push_back({keycode, shift});
    return 0;
  }
  int handle_keypad_key(int keypad_code, int repeating) override {
    keypad.push_back({keypad_code, repeating});
    return keypad_code != 0;
  }
  void handle_text_cut(int source, int kept) override { cuts.push_back({source, kept}); }
  void handle_input_dropped(int what) override { dropped.push_back(what); }
  void handle_keys_dropped(int count) override { keys_dropped.push_back(count); }
  void handle_nothing_pasted(const char *reason) override { nothing_pasted.push_back(reason); }
  std::vector<std::string> entered;
  // Every call of handle_input_dropped, and every reason of handle_nothing_pasted.
  std::vector<int> dropped;
  std::vector<std::string> nothing_pasted;
  // Every call of handle_keys_dropped.
  std::vector<int> keys_dropped;
  // For each entered line, whether it held put-back text, and which of its lines were put back
  // (joined with '|').
  std::vector<int> put_back_entered;
  std::vector<std::string> kept_lines_entered;
  // Put back while each line is entered, when not empty.
  wxString put_back_on_enter;
  // Every call of handle_text_cut: what was cut and how many characters were kept.
  std::vector<std::pair<int, int>> cuts;
  std::vector<int> ctrl_keys;
  // Every key that reached handle_key, with its Shift state.
  std::vector<std::pair<int, int>> keys;
  // Every call of handle_keypad_key: the keypad code and whether it was a repeat.
  std::vector<std::pair<int, int>> keypad;
};

struct CommandLine : ::testing::Test {
  void SetUp() override {
    top = new wxFrame(nullptr, wxID_ANY, "command line", wxPoint(700, 420), wxSize(500, 120));
    line = new recording_line(top);
    top->Show();
  }
  void TearDown() override {
    top->Destroy();
    pump_gui_events();
  }
  void type_and_enter(const char *text) {
    line->SetValue(text);
    line->SetInsertionPointEnd();
    line->enter_pressed();
  }
  std::string shown() const { return line->GetValue().ToStdString(); }
  // What the line holds as the player put it there (while hidden, what the native control holds
  // placeholders for).
  std::string held() const { return line->line_text().ToStdString(); }
  // Enters the line, which holds expected_text; whether it held put-back text.
  int entered_kept(const char *expected_text) {
    EXPECT_EQ(held(), expected_text);
    line->SetInsertionPointEnd();
    line->enter_pressed();
    return line->put_back_entered.back();
  }
  // Keys typed with xdotool go to the display's focus window. The GUI library asks for the focus
  // with the time of the last event it saw, and the X server refuses that once an earlier test's
  // window has had the focus and gone: the frame is given it as a window manager would.
  void focus_line() {
    top->Raise();
    line->SetFocus();
    ASSERT_EQ(system("xdotool search --sync --onlyvisible --name '^command line$' windowfocus --sync"), 0);
  }
  // Types keys into the line as the player does: xdotool with each of keys (one invocation's
  // arguments each), once set_up has made the line's state, until done says that all of them
  // have been taken. Another test's window may take the focus on the shared display: the state
  // is then made again and the keys typed again (three times at most). Success when done came
  // with the focus still in the line; else what the last attempt saw: where the focus went, or
  // what the line shows.
  ::testing::AssertionResult type_keys(const std::function<void()> &set_up,
                                       const std::vector<std::string> &keys,
                                       const std::function<bool()> &done) {
    std::string seen;
    for (int attempt = 0; attempt < 3; attempt++) {
      set_up();
      focus_line();
      if (!pump_until([&] { return wxWindow::FindFocus() == line; })) {
        seen = "the line never took the focus: " + focus_text();
        continue;
      }
      seen.clear();
      for (const std::string &k : keys)
        if (seen.empty() && system(("xdotool " + k).c_str()) != 0) seen = "'xdotool " + k + "' failed";
      if (!seen.empty()) continue;
      pump_until([&] { return done() || wxWindow::FindFocus() != line; });
      if (done() && wxWindow::FindFocus() == line) return ::testing::AssertionSuccess();
      if (wxWindow::FindFocus() != line)
        seen = "the focus left the line for " + focus_text();
      else
        seen = "the keys were not all taken";
      seen += "; the line shows '" + line->GetValue().ToStdString() + "'";
    }
    return ::testing::AssertionFailure() << "typing " << ::testing::PrintToString(keys) << ": "
                                         << seen;
  }
  // The window that has the keyboard focus, by its class and name.
  static std::string focus_text() {
    wxWindow *focus = wxWindow::FindFocus();
    if (!focus) return "no window of the test";
    const wxClassInfo *info = focus->GetClassInfo();
    return std::string(info ? wxString(info->GetClassName()).ToStdString() : "a window") + " '" +
           focus->GetName().ToStdString() + "'";
  }
  // Whether a history entry of the line's current history is text.
  bool in_history(const wxString &text) const {
    vesk_command_history *h = line->get_history();
    for (int i = 0; i < h->get_count(); i++)
      if (const wxString *e = h->get_entry(i); e && *e == text) return true;
    return false;
  }
  wxFrame *top = nullptr;
  recording_line *line = nullptr;
};

TEST_F(CommandLine, RepeatsAreStoredOnceAndTheOldestDrops) {
  type_and_enter("a");
  type_and_enter("a");
  type_and_enter("b");
  type_and_enter("a");
  vesk_command_history *h = line->get_history();
  EXPECT_EQ(*h->get_entry(2), "a");
  EXPECT_EQ(*h->get_entry(3), "b");
  EXPECT_EQ(*h->get_entry(4), "a");
  EXPECT_EQ(h->get_entry(5), nullptr);
  EXPECT_EQ(line->entered, (std::vector<std::string>{"a", "a", "b", "a"}));
  for (int i = 0; i < 101; i++) type_and_enter(("cmd" + std::to_string(i)).c_str());
  // 100 commands kept: the newest at 2, "cmd1" the oldest, "cmd0" gone.
  EXPECT_EQ(*h->get_entry(2), "cmd100");
  EXPECT_EQ(*h->get_entry(101), "cmd1");
  EXPECT_EQ(h->get_count(), 102);
  // An empty line is submitted but not stored; so is a line of 10000 characters.
  type_and_enter("");
  type_and_enter(std::string(10000, 'z').c_str());
  EXPECT_EQ(*h->get_entry(2), "cmd100");
  EXPECT_EQ(line->entered.back().size(), 10000u);
}

TEST_F(CommandLine, UpAndDownWalkTheHistory) {
  line->history_up();  // empty history: nothing
  EXPECT_EQ(shown(), "");
  type_and_enter("first");
  type_and_enter("second");
  line->history_up();
  EXPECT_EQ(shown(), "second");
  line->history_up();
  EXPECT_EQ(shown(), "first");
  line->history_up();
  EXPECT_EQ(shown(), "first");
  // Typed text comes back after walking up and down again.
  line->Clear();
  line->history_down();
  line->history_down();
  line->SetValue("draft");
  line->SetInsertionPointEnd();
  line->history_up();
  EXPECT_EQ(shown(), "second");
  line->history_down();
  EXPECT_EQ(shown(), "draft");
  line->history_down();
  EXPECT_EQ(shown(), "");
  line->history_up();
  EXPECT_EQ(shown(), "draft");
  // Inside a two-line entry Up moves to the line feed and leaves the history alone.
  line->SetValue("one\ntwo");
  line->SetInsertionPoint(5);
  line->history_up();
  EXPECT_EQ(shown(), "one\ntwo");
  EXPECT_EQ(line->GetInsertionPoint(), 3);
  // Histories switch with their own positions.
  line->select_history("connected");
  EXPECT_EQ(line->get_history()->get_entry(2), nullptr);
  line->select_history(nullptr);
  EXPECT_EQ(*line->get_history()->get_entry(2), "second");
}

// Text put back for the player joins what the line holds, never replacing it, except the
// entered text while it is being handled; the line holds put-back text until it is entered or
// emptied, however the player edits it or walks the history meanwhile.
TEST_F(CommandLine, PutBackTextIsKeptAfterTheTypedTextAndMarkedUntilEnteredOrEmptied) {
  line->put_back("say a\nsay b");
  EXPECT_EQ(entered_kept("say a\nsay b"), 1);
  EXPECT_EQ(shown(), "");
  line->SetValue("say typed");
  EXPECT_EQ(entered_kept("say typed"), 0);

  // The player's text and cursor stay; the lines follow on a line of their own. Only those are
  // kept lines, each once.
  for (const char *typed : {"say typed", "say typed\n"}) {
    line->SetValue(typed);
    line->SetInsertionPoint(4);
    line->put_back("say back");
    EXPECT_EQ(shown(), "say typed\nsay back");
    EXPECT_EQ(line->GetInsertionPoint(), 4);
    EXPECT_EQ(entered_kept("say typed\nsay back"), 1);
    EXPECT_EQ(line->kept_lines_entered.back(), "say back");
  }
  line->put_back("quit\r\nquit");
  line->AppendText("\nquit\nsay more");
  EXPECT_EQ(entered_kept("quit\r\nquit\nquit\nsay more"), 1);
  EXPECT_EQ(line->kept_lines_entered.back(), "quit|quit");

  // Edited, the text is still held; emptied in any way, it is not, whatever comes after.
  line->put_back("say x");
  line->AppendText(" and y");
  EXPECT_EQ(entered_kept("say x and y"), 1);
  line->put_back("say x");
  line->Remove(0, line->GetLastPosition());
  line->WriteText("say new");
  EXPECT_EQ(entered_kept("say new"), 0);
  line->put_back("say x");
  line->Clear();
  line->SetValue("say new");
  EXPECT_EQ(entered_kept("say new"), 0);

  // Walking the history away and back keeps the mark with the text; a history entry entered
  // instead holds none, and the text comes back after it.
  line->put_back("say held");
  line->history_up();
  EXPECT_EQ(shown(), "say new");
  line->history_down();
  EXPECT_EQ(entered_kept("say held"), 1);
  line->put_back("say held");
  line->history_down();
  EXPECT_EQ(shown(), "");
  line->history_up();
  EXPECT_EQ(entered_kept("say held"), 1);
  line->put_back("say held");
  line->history_up();
  line->history_up();
  EXPECT_EQ(entered_kept("say new"), 0);
  EXPECT_EQ(entered_kept("say held"), 1);

  // Put back while the entered text is handled, it takes that text's place (kept selected or
  // not), and is held.
  for (int keep : {0, 1}) {
    line->set_keep_entered_text(keep);
    line->put_back_on_enter = "say later";
    line->SetValue("//disconnect\nsay later");
    line->SetInsertionPointEnd();
    line->enter_pressed();
    EXPECT_EQ(line->put_back_entered.back(), 0);
    line->put_back_on_enter.clear();
    EXPECT_EQ(entered_kept("say later"), 1);
  }
}

// The text put back is never lost by a walk through the history, nor left behind in a history
// that the line no longer walks, nor stripped of its mark: a history selected while it waits in
// the text being edited takes over once the walk is back at it, or at the next Enter.
TEST_F(CommandLine, KeptTextSurvivesWalksAndSwitchesOfHistories) {
  line->select_history("disconnected");
  type_and_enter("connect\nsay kept");
  // The session comes up, then the login: two switches while the player looks at an entry.
  line->put_back("say kept");
  line->history_up();
  EXPECT_EQ(shown(), "connect\nsay kept");
  line->select_history("connected");
  line->select_history("logged_in");
  line->history_down();
  EXPECT_EQ(line->get_history()->get_name(), "logged_in");
  EXPECT_EQ(entered_kept("say kept"), 1);
  const wxString *newest = line->get_history()->get_entry(2);
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(*newest, "say kept");
  // A failed connect selects the same history again.
  line->put_back("say kept");
  line->history_up();
  line->select_history("logged_in");
  line->history_down();
  EXPECT_EQ(entered_kept("say kept"), 1);
  // Enter on the entry walked to: it goes into the history selected meanwhile, and the kept
  // text comes back into the line.
  line->put_back("say kept");
  line->history_up();
  line->select_history("disconnected");
  EXPECT_EQ(entered_kept("say kept"), 0);
  EXPECT_EQ(line->get_history()->get_name(), "disconnected");
  EXPECT_EQ(entered_kept("say kept"), 1);
  // A history left mid-walk is walked from the kept line when selected again, not from where it
  // was left.
  type_and_enter("one");
  type_and_enter("two");
  line->history_up();
  line->history_up();
  line->select_history("logged_in");
  line->Clear();
  line->put_back("say kept");
  line->select_history("disconnected");
  line->history_down();
  EXPECT_EQ(shown(), "");
  line->history_up();
  EXPECT_EQ(entered_kept("say kept"), 1);
  // Put back amid a walk, the text follows the text being edited, shown again.
  line->SetValue("say typed");
  line->history_up();
  line->put_back("say kept");
  EXPECT_EQ(entered_kept("say typed\nsay kept"), 1);
  EXPECT_EQ(line->kept_lines_entered.back(), "say kept");
  // An entry entered amid a walk leaves the kept lines as they were, apart from what the player
  // added to them.
  line->put_back("say held");
  line->AppendText("\nconnect 4000");
  line->history_up();
  EXPECT_EQ(entered_kept("say typed\nsay kept"), 0);
  EXPECT_EQ(entered_kept("say held\nconnect 4000"), 1);
  EXPECT_EQ(line->kept_lines_entered.back(), "say held");
}

// While the text is hidden, kept text waits out of the line, so that what the player types there
// is entered alone; put back meanwhile, it waits too. When the text shows again it comes back,
// still kept, after what the line holds.
TEST_F(CommandLine, KeptTextIsSetAsideWhileTheTextIsHidden) {
  line->put_back("say p10 one");
  line->hide_text();
  EXPECT_EQ(shown(), "");
  line->WriteText("secret");
  EXPECT_EQ(entered_kept("secret"), 0);
  EXPECT_EQ(line->entered.back(), "secret");
  line->put_back("say p10 two");
  EXPECT_EQ(shown(), "");
  line->show_text();
  EXPECT_EQ(entered_kept("say p10 one\nsay p10 two"), 1);
  // From the text being edited amid a walk: the entry walked to comes back, and the kept text
  // after it.
  type_and_enter("look");
  line->put_back("say walked");
  line->history_up();
  line->hide_text();
  line->history_down();
  line->show_text();
  EXPECT_EQ(shown(), "look");
  line->history_down();
  EXPECT_EQ(entered_kept("say walked"), 1);
  // A second prompt keeps what the first set aside.
  line->put_back("say twice");
  line->hide_text();
  line->hide_text();
  line->show_text();
  line->show_text();
  EXPECT_EQ(entered_kept("say twice"), 1);
}

// A hidden prompt starts an empty line of its own, whatever the line held: the secret typed
// there goes out alone, and once the text shows again the line is back as it was, selection or
// cursor included, and walks on from there. Typed as the player types: a line whose value a test
// sets whole never shows what typing into a line that holds text does.
TEST_F(CommandLine, AHiddenPromptStartsALineOfItsOwn) {
  ASSERT_TRUE(pump_until([&] { return line->IsShownOnScreen(); }));
  struct example {
    const char *held;
    std::function<void()> make;  // the line as the prompt finds it
    std::string back;            // the line once the text shows again
    long from, to;               // its selection, or the cursor at both ends
    std::function<void()> then;  // what follows from there
  };
  const example examples[] = {
      {"typed text", [&] { line->WriteText("say hel"); }, "say hel", 7, 7,
       [&] {
         line->WriteText("lo");
         EXPECT_EQ(entered_kept("say hello"), 0);
       }},
      {"typed text, the cursor inside",
       [&] {
         line->WriteText("say hel");
         line->SetInsertionPoint(2);
       },
       "say hel", 2, 2, [] {}},
      {"the last command, selected",
       [&] {
         line->set_keep_entered_text(1);
         type_and_enter("password");
       },
       "password", 0, 8, [] {}},
      {"an entry walked to",
       [&] {
         type_and_enter("look");
         line->WriteText("say typed");
         line->history_up();
       },
       "look", 4, 4,
       [&] {
         line->history_down();
         EXPECT_EQ(shown(), "say typed");
       }},
      {"kept text", [&] { line->put_back("say kept"); }, "say kept", 8, 8,
       [&] { EXPECT_EQ(entered_kept("say kept"), 1); }},
      {"kept text, amid a walk",
       [&] {
         type_and_enter("look");
         line->put_back("say held");
         line->history_up();
       },
       "look", 4, 4,
       [&] {
         line->history_down();
         EXPECT_EQ(entered_kept("say held"), 1);
       }},
  };
  for (const example &e : examples) {
    SCOPED_TRACE(e.held);
    size_t entered = 0;
    const ::testing::AssertionResult typed = type_keys(
        [&] {
          line->show_text();
          line->set_keep_entered_text(0);
          line->Clear();
          e.make();
          line->hide_text();
          entered = line->entered.size();
        },
        {"type --delay 5 secret", "key Return"},
        [&] { return line->entered.size() > entered; });
    ASSERT_TRUE(typed);
    EXPECT_EQ(line->entered.back(), "secret");
    EXPECT_EQ(line->put_back_entered.back(), 0);
    line->show_text();
    EXPECT_EQ(shown(), e.back);
    long from = -1, to = -1;
    line->GetSelection(&from, &to);
    EXPECT_EQ(from, e.from);
    EXPECT_EQ(to, e.to);
    EXPECT_FALSE(in_history("secret"));
    line->set_keep_entered_text(0);
    e.then();
  }
}

// What is typed at a hidden prompt and left without Enter (the connection dropped, the player
// disconnected) is never shown nor kept: when the text shows again it is gone and the line is
// back as the prompt found it; the next prompt gets an empty line, and its secret goes out alone.
TEST_F(CommandLine, ASecretLeftWithoutEnterIsGoneWhenTheTextShows) {
  ASSERT_TRUE(pump_until([&] { return line->IsShownOnScreen(); }));
  ASSERT_TRUE(type_keys(
      [&] {
        line->show_text();
        line->Clear();
        line->WriteText("say hel");
        line->hide_text();
      },
      {"type --delay 5 hunt"},
      [&] {
        const std::string typed = held();
        return typed.size() >= 4 && typed.compare(typed.size() - 4, 4, "hunt") == 0;
      }));
  line->show_text();
  EXPECT_EQ(shown(), "say hel");
  EXPECT_EQ(line->GetInsertionPoint(), 7);
  EXPECT_FALSE(in_history("hunt"));
  line->hide_text();
  EXPECT_EQ(shown(), "");
  line->enter_pressed();
  EXPECT_EQ(line->entered.back(), "");
  line->show_text();
  EXPECT_EQ(entered_kept("say hel"), 0);
  EXPECT_FALSE(in_history("hunt"));
}

// Tab means nothing in the line: it inserts no tab and keeps the keyboard focus there, with or
// without Shift and Control. The line stands in a window of its own beside another control, as
// in the client's input window, where GTK would move the focus on with Tab; the keys typed after
// it reach the line.
TEST_F(CommandLine, TabKeepsTheKeysInTheLine) {
  line->Destroy();
  wxWindow *holder = new wxWindow(top, wxID_ANY);
  line = new recording_line(holder);
  wxBoxSizer *column = new wxBoxSizer(wxVERTICAL);
  column->Add(holder, 1, wxEXPAND);
  column->Add(new wxButton(top, wxID_ANY, "elsewhere"));
  top->SetSizer(column);
  top->Layout();
  line->SetSize(holder->GetClientSize());
  ASSERT_TRUE(pump_until([&] { return line->IsShownOnScreen(); }));
  ASSERT_TRUE(type_keys(
      [&] {
        line->Clear();
        line->entered.clear();
      },
      {"type --delay 5 'say a'", "key Tab shift+Tab ctrl+Tab ctrl+shift+Tab KP_Tab",
       "type --delay 5 b", "key Return"},
      [&] { return !line->entered.empty(); }));
  EXPECT_EQ(line->entered.back(), "say ab");
}

TEST_F(CommandLine, KeepEnteredTextSelectsIt) {
  line->set_keep_entered_text(1);
  type_and_enter("north");
  EXPECT_EQ(shown(), "north");
  long from = -1, to = -1;
  line->GetSelection(&from, &to);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 5);
}

TEST_F(CommandLine, HiddenInputIsNeverKeptOrShown) {
  type_and_enter("look");
  line->set_keep_entered_text(1);
  line->hide_text();
  EXPECT_FALSE(line->is_text_shown());
  line->SetValue("secret");
  line->SetInsertionPointEnd();
  // The native control holds placeholders only. Up and Down neither store nor replace the
  // secret.
  EXPECT_EQ(line->GetValue(), wxString(6, wxUniChar(0x25cf)));
  line->history_up();
  EXPECT_EQ(held(), "secret");
  line->history_down();
  EXPECT_EQ(held(), "secret");
  EXPECT_FALSE(line->CanCopy());
  line->enter_pressed();
  EXPECT_EQ(line->entered.back(), "secret");
  EXPECT_EQ(shown(), "");  // emptied even with keep_entered_text
  vesk_command_history *h = line->get_history();
  for (int i = 0; i < h->get_count(); i++) {
    const wxString *e = h->get_entry(i);
    EXPECT_TRUE(!e || *e != "secret") << i;
  }
  // Restyling keeps the text invisible: its colour is the background's. What is typed and not
  // entered is gone when the text shows again; what is typed then is drawn in the text colour.
  line->SetValue("pw");
  line->enter_pressed();
  line->WriteText("typed");
  wxTextAttr attr;
  ASSERT_TRUE(line->GetStyle(1, attr));
  EXPECT_EQ(attr.GetTextColour(), wxColour(0, 0, 0));
  line->show_text();
  EXPECT_EQ(shown(), "");
  line->WriteText("typed");
  ASSERT_TRUE(line->GetStyle(1, attr));
  EXPECT_EQ(attr.GetTextColour(), wxColour(255, 255, 255));
}

// A text longer than the clipboard's buffer or the Enter buffer is cut there, and the hook hears
// of it; one that fits exactly is not.
TEST_F(CommandLine, TextCutAtABufferIsReported) {
  const int paste_room = VESK_CLIPBOARD_BYTES - 1;
  const int enter_room = vesk_command_line_input::ENTER_BUFFER_BYTES - 1;
  struct example {
    int source;  // where the text goes: pasted, or entered
    int length;
    int kept;
    int cut;
  };
  const example examples[] = {
      {vesk_command_line_input::TEXT_CUT_PASTE, paste_room, paste_room, 0},
      {vesk_command_line_input::TEXT_CUT_PASTE, paste_room + 10, paste_room, 1},
      {vesk_command_line_input::TEXT_CUT_ENTER, enter_room, enter_room, 0},
      {vesk_command_line_input::TEXT_CUT_ENTER, enter_room + 10, enter_room, 1},
  };
  for (const example &e : examples) {
    line->Clear();
    line->cuts.clear();
    // Lines of 99 characters: the native control lays a single long line out slowly.
    std::string text(size_t(e.length), 'y');
    for (size_t i = 99; i < text.size(); i += 100) text[i] = '\n';
    if (e.source == vesk_command_line_input::TEXT_CUT_PASTE) {
      // The primary selection taken directly: the client's own writer would cut the text.
      // (Another test on the shared display may take the selection meanwhile: try again.)
      for (int attempt = 0; attempt < 3 && line->GetLastPosition() == 0; attempt++) {
        wxClipboard *clipboard = wxClipboard::Get();
        ASSERT_TRUE(clipboard->Open());
        clipboard->UsePrimarySelection(true);
        clipboard->SetData(new wxTextDataObject(text));
        clipboard->Close();
        line->manual_clipboard_paste();
      }
      EXPECT_EQ(line->GetLastPosition(), e.kept) << e.length;
    } else {
      line->SetValue(text);
      line->enter_pressed();
      EXPECT_EQ(line->entered.back().size(), size_t(e.kept)) << e.length;
    }
    std::vector<std::pair<int, int>> cuts;
    if (e.cut) cuts.push_back({e.source, e.kept});
    EXPECT_EQ(line->cuts, cuts) << e.length;
  }
}

// wxWidgets writes the control's font into the style text it gives GTK; at no size may GTK refuse
// it. The text in the control keeps the exact font.
TEST_F(CommandLine, EveryFontSizeGivesTheControlAStyleGtkCanRead) {
  {
    stderr_capture errors;
    for (int size = 1; size <= 1000; size++) {
      line->SetFont(wxFont(wxFontInfo(size).Family(wxFONTFAMILY_TELETYPE)));
      if (size % 100 == 0) {
        line->SetFont(wxFont(wxFontInfo(size).Family(wxFONTFAMILY_TELETYPE).Italic()));
        line->SetFont(wxFont(wxFontInfo(size).Family(wxFONTFAMILY_TELETYPE).Bold()));
      }
    }
    pump_gui_events();
    EXPECT_EQ(errors.text().find("Theme parsing error"), std::string::npos) << errors.text();
  }
  vesk_font hundred(100, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
  line->set_font(&hundred);
  line->WriteText("look");
  wxTextAttr attr;
  ASSERT_TRUE(line->GetStyle(1, attr));
  EXPECT_EQ(attr.GetFont().GetPointSize(), 100);
  EXPECT_EQ(line->GetFont().GetPointSize(), 99);
  line->set_font(&get_main_font());
}

// A restyle (the font bigger, smaller or the same again, the colours, a new size) never changes
// what the line holds, hidden or shown: the native view's text is never written anew (no
// deletion or insertion reaches it), so a secret goes out whole, not as its placeholders, and a
// shown line keeps its text, its selection or cursor, and the mark of the text put back.
TEST_F(CommandLine, ARestyleNeverChangesWhatTheLineHolds) {
  GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(line->GetConnectWidget()));
  int rewrites = 0;
  auto count = +[](GtkTextBuffer *, void *, void *, void *, void *data) {
    ++*static_cast<int *>(data);
  };
  g_signal_connect(buffer, "insert-text", G_CALLBACK(count), &rewrites);
  g_signal_connect(buffer, "delete-range", G_CALLBACK(count), &rewrites);
  vesk_font bigger(get_main_font().GetPointSize() + 4, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                   wxFONTWEIGHT_NORMAL);
  vesk_font smaller(std::max(get_main_font().GetPointSize() - 2, 1), wxFONTFAMILY_TELETYPE,
                    wxFONTSTYLE_ITALIC, wxFONTWEIGHT_BOLD);
  const std::vector<std::pair<const char *, std::function<void()>>> restyles = {
      {"bigger font", [&] { line->set_font(&bigger); }},
      {"smaller font", [&] { line->set_font(&smaller); }},
      {"the same font again", [&] { line->set_font(&get_main_font()); }},
      {"native font", [&] { line->SetFont(bigger); }},
      {"colours", [&] { line->set_text_colors(vesk_rgb{200, 10, 10}, vesk_rgb{0, 0, 60}); }},
      {"text colour", [&] { line->set_text_color(vesk_rgb{255, 255, 255}); }},
      {"background", [&] { line->set_background_color(vesk_rgb{0, 0, 0}); }},
      {"size", [&] { line->SetSize(line->GetSize() + wxSize(20, 7)); }},
  };
  for (const auto &restyle : restyles) {
    SCOPED_TRACE(restyle.first);
    // Hidden: the secret, the cursor inside it, the line set aside with a selection and text put
    // back.
    line->set_font(&get_main_font());
    line->set_text_colors(vesk_rgb{255, 255, 255}, vesk_rgb{0, 0, 0});
    line->show_text();
    line->Clear();
    line->put_back("say kept");
    line->AppendText(" and typed");
    line->SetSelection(4, 8);
    line->hide_text();
    line->WriteText("Abc123");
    line->SetInsertionPoint(3);
    rewrites = 0;
    restyle.second();
    pump_gui_events();
    EXPECT_EQ(rewrites, 0) << "the hidden view's text was written anew";
    EXPECT_EQ(held(), "Abc123");
    EXPECT_EQ(line->GetInsertionPoint(), 3);
    line->SetInsertionPointEnd();
    line->enter_pressed();
    EXPECT_EQ(line->entered.back(), "Abc123");
    // Shown: the line as the prompt found it.
    line->show_text();
    line->set_font(&get_main_font());
    line->set_text_colors(vesk_rgb{255, 255, 255}, vesk_rgb{0, 0, 0});
    rewrites = 0;
    restyle.second();
    pump_gui_events();
    EXPECT_EQ(rewrites, 0) << "the shown view's text was written anew";
    EXPECT_EQ(shown(), "say kept and typed");
    long from = 0, to = 0;
    line->GetSelection(&from, &to);
    EXPECT_EQ(std::make_pair(from, to), std::make_pair(4L, 8L));
    line->SetInsertionPointEnd();
    EXPECT_EQ(entered_kept("say kept and typed"), 1);
  }
  g_signal_handlers_disconnect_by_data(buffer, &rewrites);
  line->set_font(&get_main_font());
}

// A command line shorter than the native control's scroll bars (the window made narrower than
// its panels need, or the command line set low) holding more text than it shows: GTK lays it
// out without a complaint, and with room again the overflowing text gets its bar back.
TEST_F(CommandLine, ShorterThanItsScrollBarsLeavesGtkNothingToComplainOf) {
  ASSERT_TRUE(pump_until([&] { return line->IsShownOnScreen(); }));
  std::string text;
  for (int row = 0; row < 12; row++) text += "abc defgh ijklmnop qrstuvwxyz abc defgh\n";
  line->SetValue(text);
  GtkWidget *control = line->GetHandle();
  GtkWidget *down_bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(control));
  // Where GTK has laid the control out at the size placed last.
  auto laid_out_at = [&](const wxSize &size) {
    line->SetSize(2, 1, size.x, size.y);
    return pump_until([&] {
      GtkAllocation a{};
      gtk_widget_get_allocation(control, &a);
      return a.width == size.x && a.height == size.y;
    });
  };
  {
    stderr_capture errors;
    // As the main window's command line is at 280 pixels wide, at 50 x 50 and 1 x 1, and at its
    // least height; then as narrow and as low at once.
    for (const wxSize &size : {wxSize(4, 46), wxSize(1, 1), wxSize(480, 22), wxSize(30, 30)}) {
      ASSERT_TRUE(laid_out_at(size)) << size.x << " x " << size.y;
      line->AppendText("more\n");
      pump_gui_events();
    }
    ASSERT_TRUE(laid_out_at(wxSize(480, 46)));
    EXPECT_TRUE(pump_until([&] { return gtk_widget_get_child_visible(down_bar); }))
        << "the overflowing text has no scroll bar at 480 x 46";
    EXPECT_EQ(errors.text().find("Gtk-"), std::string::npos) << errors.text();
  }
}

TEST(NativeControlFont, OnlyASizeGtkWouldTakeForAWeightChanges) {
  struct example {
    int size;
    wxFontWeight weight;
    wxFontStyle style;
    int given;
  };
  const example examples[] = {
      {12, wxFONTWEIGHT_NORMAL, wxFONTSTYLE_NORMAL, 12},
      {99, wxFONTWEIGHT_NORMAL, wxFONTSTYLE_NORMAL, 99},
      {100, wxFONTWEIGHT_NORMAL, wxFONTSTYLE_NORMAL, 99},
      {100, wxFONTWEIGHT_NORMAL, wxFONTSTYLE_ITALIC, 99},
      {100, wxFONTWEIGHT_BOLD, wxFONTSTYLE_NORMAL, 100},
      {150, wxFONTWEIGHT_NORMAL, wxFONTSTYLE_NORMAL, 150},
      {900, wxFONTWEIGHT_NORMAL, wxFONTSTYLE_NORMAL, 899},
      {1000, wxFONTWEIGHT_NORMAL, wxFONTSTYLE_NORMAL, 1000},
  };
  for (const example &e : examples) {
    const wxFont font(
        wxFontInfo(e.size).Family(wxFONTFAMILY_TELETYPE).Style(e.style).Weight(e.weight));
    const wxFont given = native_control_font(font);
    EXPECT_EQ(given.GetPointSize(), e.given) << e.size;
    EXPECT_EQ(given.GetStyle(), e.style) << e.size;
    EXPECT_EQ(given.GetNumericWeight(), font.GetNumericWeight()) << e.size;
  }
  wxFont fraction(wxFontInfo(12).Family(wxFONTFAMILY_TELETYPE));
  fraction.SetFractionalPointSize(200.5);
  EXPECT_EQ(native_control_font(fraction).GetFractionalPointSize(), 199.0);
}

TEST_F(CommandLine, KeypadCodes) {
  EXPECT_EQ(vesk_command_line_input::keypad_code(WXK_NUMPAD_HOME), 1);
  EXPECT_EQ(vesk_command_line_input::keypad_code(WXK_NUMPAD_PAGEDOWN), 8);
  EXPECT_EQ(vesk_command_line_input::keypad_code(WXK_NUMPAD_BEGIN), 9);
  EXPECT_EQ(vesk_command_line_input::keypad_code(WXK_NUMPAD_ADD), 11);
  EXPECT_EQ(vesk_command_line_input::keypad_code(WXK_NUMPAD5), 0);
  EXPECT_EQ(vesk_command_line_input::keypad_code('a'), 0);
}

TEST_F(CommandLine, TypingIntoTheRealControl) {
  ASSERT_TRUE(pump_until([&] { return line->IsShownOnScreen(); }));
  // Another test's window may take the focus on the shared display: type again (bounded).
  for (int attempt = 0; attempt < 3 && line->entered.empty(); attempt++) {
    line->Clear();
    focus_line();
    if (!pump_until([&] { return wxWindow::FindFocus() == line; })) continue;
    ASSERT_EQ(system("xdotool type --delay 5 'look north' && xdotool key Return"), 0);
    pump_until([&] { return !line->entered.empty(); });
  }
  ASSERT_FALSE(line->entered.empty());
  EXPECT_EQ(line->entered.back(), "look north");
  EXPECT_EQ(shown(), "");
  ASSERT_EQ(system("xdotool key Up"), 0);
  ASSERT_TRUE(pump_until([&] { return shown() == "look north"; }));
  ASSERT_EQ(system("xdotool key Down"), 0);
  ASSERT_TRUE(pump_until([&] { return shown().empty(); }));
  // Pasting inserts the plain-ASCII form.
  // (Another test on the shared display may take the selection meanwhile: try again.)
  for (int attempt = 0; attempt < 3 && shown() != "Strasse"; attempt++) {
    line->Clear();
    set_clipboard_data(wxString::FromUTF8("Stra\xc3\x9f" "e"));
    line->manual_clipboard_paste();
  }
  EXPECT_EQ(shown(), "Strasse");
  // So does a middle click, the X way of pasting the primary selection.
  for (int attempt = 0; attempt < 3 && shown() != "Strasse x"; attempt++) {
    line->SetValue("x");
    line->SetInsertionPoint(0);
    set_clipboard_data(wxString::FromUTF8("Stra\xc3\x9f" "e "));
    top->Raise();
    const wxPoint at = line->GetScreenPosition();
    const std::string cmd = "xdotool mousemove " + std::to_string(at.x + 3) + " " +
                            std::to_string(at.y + 3) + " click 2";
    ASSERT_EQ(system(cmd.c_str()), 0);
    pump_until([&] { return shown() != "x"; });
  }
  EXPECT_EQ(shown(), "Strasse x");
}

TEST_F(CommandLine, HiddenTextNeverBecomesThePrimarySelection) {
  ASSERT_TRUE(pump_until([&] { return line->IsShownOnScreen(); }));
  set_clipboard_data("before");
  line->hide_text();
  line->SetValue("hunter2");
  focus_line();
  ASSERT_TRUE(pump_until([&] { return wxWindow::FindFocus() == line; }));
  // Select by keyboard and by mouse, as a player might.
  const wxPoint at = line->GetScreenPosition();
  std::ostringstream cmd;
  cmd << "xdotool key ctrl+a key shift+Home mousemove " << at.x + 5 << " " << at.y + 5
      << " click --repeat 2 1 mousedown 1 mousemove " << at.x + 60 << " " << at.y + 5
      << " mouseup 1";
  ASSERT_EQ(system(cmd.str().c_str()), 0);
  for (int i = 0; i < 40; i++) {
    pump_gui_events();
    wxMilliSleep(5);
  }
  long from = 0, to = 0;
  line->GetSelection(&from, &to);
  EXPECT_EQ(from, to);
  line->Copy();
  // Other tests on the shared display may own the selections meanwhile; the secret never may.
  EXPECT_NE(run_while_pumping("xclip -o -selection primary"), "hunter2");
  EXPECT_NE(run_while_pumping("xclip -o -selection clipboard 2>/dev/null"), "hunter2");
}

// Returns whether the key was kept from the native control.
bool send_key(wxWindow *w, wxEventType type, int code, bool ctrl, bool shift = false) {
  wxKeyEvent e(type);
  e.m_keyCode = code;
  e.m_controlDown = ctrl;
  e.m_shiftDown = shift;
  e.SetEventObject(w);
  return w->GetEventHandler()->ProcessEvent(e);
}

TEST_F(CommandLine, HeldControlKeysRepeatOnlyWhereTheyMayRepeat) {
  send_key(line, wxEVT_KEY_DOWN, 'A', true);
  send_key(line, wxEVT_KEY_DOWN, 'A', true);  // auto-repeat: no key up between
  send_key(line, wxEVT_KEY_UP, 'A', true);
  send_key(line, wxEVT_KEY_DOWN, WXK_PAGEUP, true);
  send_key(line, wxEVT_KEY_DOWN, WXK_PAGEUP, true);
  send_key(line, wxEVT_KEY_UP, WXK_PAGEUP, true);
  EXPECT_EQ(line->ctrl_keys, (std::vector<int>{'A', WXK_PAGEUP, WXK_PAGEUP}));
}

// A modifier key on its own (as the GUI library reports it: its own code, or for AltGr and its
// kin no code and a modifier's keyboard symbol) reaches neither hook and goes on to the native
// control; nor is it the press that the next key repeats: keypad Up right after Alt walks. The
// Menu key and a character without a code (the euro sign) are keys like any other.
TEST_F(CommandLine, ModifierKeysAloneAreNoKeyPresses) {
  line->set_keypad_walking(1);
  struct {
    int code;
    wxUint32 symbol;  // the X keyboard symbol, the raw code under GTK
    wxChar character;
    bool modifier;
  } cases[] = {
      {WXK_SHIFT, 0xffe1, 0, true},         {WXK_SHIFT, 0xffe2, 0, true},
      {WXK_CONTROL, 0xffe3, 0, true},       {WXK_ALT, 0xffe9, 0, true},
      {WXK_ALT, 0xffe7, 0, true},           {WXK_ALT, 0xffeb, 0, true},
      {WXK_WINDOWS_LEFT, 0, 0, true},       {WXK_WINDOWS_RIGHT, 0, 0, true},
      {WXK_CAPITAL, 0xffe5, 0, true},       {WXK_NUMLOCK, 0xff7f, 0, true},
      {WXK_SCROLL, 0xff14, 0, true},        {WXK_NONE, 0xfe03, 0, true},
      {WXK_NONE, 0xff7e, 0, true},          {WXK_NONE, 0xfe11, 0, true},
      {WXK_NONE, 0xfe08, 0, true},          {WXK_NONE, 0xffe6, 0, true},
      {WXK_NONE, 0xffed, 0, true},          {WXK_MENU, 0xff67, 0, false},
      {WXK_NONE, 0x20ac, 0x20ac, false},    {WXK_NONE, 0, 0, false},
  };
  for (const auto &c : cases) {
    line->keys.clear();
    line->keypad.clear();
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = c.code;
    down.m_rawCode = c.symbol;
    down.m_uniChar = c.character;
    down.SetEventObject(line);
    wxKeyEvent up(down);
    up.SetEventType(wxEVT_KEY_UP);
    const std::string label = std::to_string(c.code) + " " + std::to_string(c.symbol);
    EXPECT_FALSE(line->GetEventHandler()->ProcessEvent(down)) << label;
    EXPECT_EQ(line->keys.size(), c.modifier ? 0u : 1u) << label;
    EXPECT_TRUE(send_key(line, wxEVT_KEY_DOWN, WXK_NUMPAD_UP, false)) << label;
    send_key(line, wxEVT_KEY_UP, WXK_NUMPAD_UP, false);
    line->GetEventHandler()->ProcessEvent(up);
    const std::vector<std::pair<int, int>> walked =
        c.modifier ? std::vector<std::pair<int, int>>{{2, 0}}
                   : std::vector<std::pair<int, int>>{{0, 0}, {2, 1}};
    EXPECT_EQ(line->keypad, walked) << label;
  }
}

// While hidden, the keys that would select or copy the secret still reach the client's bindings
// (Shift+Page Up scrolls, Control+C interrupts), as they do shown; past the bindings, the guard
// keeps every one of them from the native control's own (see hidden_text_guard_test.cpp). The
// keys that edit the secret are taken here, whatever the modifiers but Shift, which selects.
TEST_F(CommandLine, HiddenModeLeavesEveryKeyToTheBindingsFirst) {
  line->hide_text();
  line->SetValue("hunter2");
  struct {
    int code;
    bool ctrl, shift;
    bool edits_when_hidden;
  } cases[] = {
      {'C', true, false, false},          {WXK_PAGEUP, false, true, false},
      {WXK_PAGEDOWN, false, true, false}, {WXK_UP, true, true, false},
      {WXK_DOWN, true, true, false},      {WXK_LEFT, false, true, false},
      {WXK_HOME, true, true, false},      {'A', true, false, false},
      {'X', true, false, false},          {WXK_INSERT, true, false, false},
      {WXK_LEFT, true, false, true},      {WXK_HOME, false, false, true},
      {WXK_BACK, false, true, true},      {WXK_DELETE, true, false, true},
  };
  for (const auto &c : cases) {
    line->keys.clear();
    EXPECT_EQ(send_key(line, wxEVT_KEY_DOWN, c.code, c.ctrl, c.shift), c.edits_when_hidden)
        << c.code;
    send_key(line, wxEVT_KEY_UP, c.code, c.ctrl, c.shift);
    EXPECT_EQ(line->keys.size(), 1u) << c.code;
  }
  // Shown, the same keys reach the hook and then the native control.
  line->show_text();
  for (const auto &c : cases) {
    line->keys.clear();
    EXPECT_FALSE(send_key(line, wxEVT_KEY_DOWN, c.code, c.ctrl, c.shift)) << c.code;
    send_key(line, wxEVT_KEY_UP, c.code, c.ctrl, c.shift);
    EXPECT_EQ(line->keys.size(), 1u) << c.code;
  }
}

// The player presses Control, Shift and a digit or bracket key: the hook gets that key, whatever
// symbol Shift puts on it, and never the modifier keys themselves (nor Alt, Super or AltGr
// pressed and released alone).
TEST_F(CommandLine, ShiftedKeysArriveAsTheKeyPressed) {
  ASSERT_TRUE(pump_until([&] { return line->IsShownOnScreen(); }));
  focus_line();
  ASSERT_TRUE(pump_until([&] { return wxWindow::FindFocus() == line; }));
  ASSERT_EQ(system("xdotool key --delay 20 shift ctrl alt super ISO_Level3_Shift ctrl+shift+9 "
                   "ctrl+shift+0 ctrl+shift+bracketleft ctrl+shift+bracketright "
                   "ctrl+shift+equal ctrl+shift+minus ctrl+shift+2 ctrl+9 ctrl+bracketleft"),
            0);
  const std::vector<std::pair<int, int>> expected = {
      {'9', 1}, {'0', 1}, {'[', 1}, {']', 1}, {'=', 1}, {'-', 1}, {'2', 1}, {'9', 0}, {'[', 0}};
  pump_until([&] { return line->ctrl_keys.size() >= expected.size(); });
  EXPECT_EQ(line->keys, expected);
}

}  // namespace

// A key pressed and released.
void queue_key(wxWindow *frame, const char *key) {
  queue_key_event(frame, key, GDK_KEY_PRESS);
  queue_key_event(frame, key, GDK_KEY_RELEASE);
}

// A paste whose owner answers when the test lets it (selection_owner.py --held), and what
// happens while it waits: each step runs in a pass of the main loop of its own, in order, so
// that the keys a step queues are held back by the paste before the next step; then the owner
// sends the rest of its text.
struct paste_in_flight {
  std::vector<std::function<void()>> steps;
  selection_owner_process *owner = nullptr;
  size_t next = 0;

  static gboolean step(gpointer self) {
    auto *p = static_cast<paste_in_flight *>(self);
    if (p->next < p->steps.size()) {
      p->steps[p->next++]();
      g_timeout_add(10, step, p);
    } else {
      p->owner->release();
    }
    return G_SOURCE_REMOVE;
  }
};

// A paste belongs to the side of the prompt's switch it began on, and each key held back while
// it waits to the side it was typed on: the line as it shows, also once a prompt has set it
// aside (the text and the keys go there, in their order, at the place the paste began), or the
// secret of the prompt that stood, which takes them only while it stands. Each case is the line
// as the paste finds it, what happens while it waits, and what follows: the secret the keys of
// the prompt made, and the line once the text shows.
TEST_F(CommandLine, APasteAndTheKeysHeldMeanwhileLandOnTheSideTheyWereTypedFor) {
  ASSERT_TRUE(pump_until([&] { return line->IsShownOnScreen(); }));
  const std::string x = "x", hide = "(prompt)", show = "(prompt over)";
  struct example {
    const char *what;
    bool hidden_first;
    const char *typed;      // the line as the paste finds it, the cursor at its end
    long from, to;          // a selection in it, when from < to
    std::vector<std::string> meanwhile;  // keys ("x", "Return") and the prompt's switches
    std::string secret;                  // the line once the held keys are in, while hidden
    std::string back;                    // the line once the text shows
    std::vector<int> dropped;
  };
  using L = vesk_command_line_input;
  const example examples[] = {
      {"begun before the prompt, answered while it stands", false, "say one ", 0, 0,
       {"x", hide, "p", "w"}, "pw", "say one PASTEDx", {}},
      {"begun before the prompt, a selection replaced", false, "say hello world", 4, 9,
       {hide}, "", "say PASTED world", {}},
      {"begun before the prompt, answered once it is over", false, "say one ", 0, 0,
       {"x", hide, "p", show, "y"}, "", "say one PASTEDxy", {L::DROPPED_PROMPT_KEYS}},
      {"begun before the prompt, Enter and editing keys held", false, "say one", 0, 0,
       {"x", "Return", "l", "o", "o", "k", "BackSpace", "Left", "Delete", "Home", "c", "F5", hide},
       "", "say onePASTEDx\nclo", {L::HELD_FROM_PROMPT}},
      {"begun at the prompt, answered while it stands", true, "hun", 0, 0, {"t", "e"},
       "hunPASTEDte", "", {}},
      {"begun at the prompt, answered once it is over", true, "hun", 0, 0, {"t", show, "l"},
       "", "l", {L::DROPPED_PASTE, L::DROPPED_PROMPT_KEYS}},
      {"begun at the prompt, answered at the next one", true, "hun", 0, 0,
       {"t", show, hide, "n"}, "n", "", {L::DROPPED_PASTE, L::DROPPED_PROMPT_KEYS}},
  };
  // One owner answers the pastes. Another test's program may take the selection on the shared
  // display: a case is tried again (three times at most), with an owner anew, until the owner
  // was the one asked.
  std::unique_ptr<selection_owner_process> owner;
  size_t answers = 0;
  auto asked_count = [&] {
    size_t n = 0;
    for (size_t at = 0; (at = owner->output().find("asked\n", at)) != std::string::npos; at++) n++;
    return n;
  };
  for (const example &e : examples) {
    SCOPED_TRACE(e.what);
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; attempt++) {
      line->show_text();
      line->Clear();
      line->dropped.clear();
      line->entered.clear();
      line->nothing_pasted.clear();
      if (e.hidden_first) line->hide_text();
      line->WriteText(e.typed);
      if (e.from < e.to) line->SetSelection(e.from, e.to);
      // The line takes the focus (and with a selection in it, the primary selection) in idle
      // time, which the paste's wait would give it.
      line->SetFocus();
      pump_gui_events();
      if (attempt > 0 || !owner || e.from < e.to) {
        owner = std::make_unique<selection_owner_process>(
            std::vector<std::string>{"--held", "PASTED"});
        answers = 0;
      }
      ASSERT_TRUE(owner->owns);
      paste_in_flight paste;
      paste.owner = owner.get();
      for (const std::string &m : e.meanwhile) {
        paste.steps.push_back([&, m] {
          if (m == hide)
            line->hide_text();
          else if (m == show)
            line->show_text();
          else
            queue_key(top, m.c_str());
        });
      }
      g_timeout_add(10, paste_in_flight::step, &paste);
      line->manual_clipboard_paste();
      asked = asked_count() > answers;
      answers = asked_count();
      // The keys held meanwhile are handled once the paste is over.
      GdkDisplay *display = gdk_display_get_default();
      ASSERT_TRUE(pump_until([&] { return !gdk_display_peek_event(display); }));
      pump_gui_events();
    }
    ASSERT_TRUE(asked) << "the test's owner was never asked for its text";
    EXPECT_EQ(line->nothing_pasted, std::vector<std::string>());
    EXPECT_EQ(line->is_text_shown() ? std::string() : held(), e.secret);
    EXPECT_EQ(line->entered, std::vector<std::string>());
    line->show_text();
    EXPECT_EQ(shown(), e.back);
    EXPECT_EQ(line->dropped, e.dropped);
  }
}

// A key's repeats belong to the side of the prompt's edges where the key went down: held across
// the prompt's coming, its going or the secret's Enter, it repeats no further until it is
// pressed again. Each case is the line before the prompt (and the secret typed, when the prompt
// stands first), the presses ("+q" a press without release, which a second one repeats; "-q"
// the release; "q" both) and the prompt's switches, and what follows: the lines entered, the
// secret at the end while hidden, and the line once the text shows.
TEST_F(CommandLine, AHeldKeyRepeatsOnlyOnTheSideWhereItWentDown) {
  ASSERT_TRUE(pump_until([&] { return line->IsShownOnScreen(); }));
  const std::string hide = "(prompt)", show = "(prompt over)";
  struct example {
    const char *what;
    const char *before;  // the line before the prompt
    const char *secret;  // typed at the prompt, when it stands first; null: shown first
    std::vector<std::string> steps;
    std::vector<std::string> entered;
    std::string secret_after;  // while hidden at the end
    std::string shown_after;
  };
  const example examples[] = {
      {"a letter held when the prompt comes", "say ", nullptr,
       {"+q", "+q", hide, "+q", "+q", "-q", "p", "w"}, {}, "pw", "say qq"},
      {"pressed again past the edge, it types there", "say ", nullptr,
       {"+q", hide, "+q", "-q", "+q", "-q"}, {}, "q", "say q"},
      {"a letter held at the prompt's end", "", "abc",
       {"+z", "+z", show, "+z", "+z", "-z"}, {}, "", ""},
      {"Enter held at the end", "say kept", "pw",
       {"+Return", "+Return", "+Return", show, "+Return", "+Return", "-Return"}, {"pw"}, "",
       "say kept"},
      {"Backspace held at the end", "say hello", "pwd",
       {"+BackSpace", "+BackSpace", show, "+BackSpace", "+BackSpace", "-BackSpace"}, {}, "",
       "say hello"},
  };
  for (const example &e : examples) {
    SCOPED_TRACE(e.what);
    line->show_text();
    line->Clear();
    line->entered.clear();
    line->WriteText(e.before);
    if (e.secret) {
      line->hide_text();
      line->WriteText(e.secret);
    }
    line->SetFocus();
    pump_gui_events();
    for (const std::string &step : e.steps) {
      if (step == hide) {
        line->hide_text();
      } else if (step == show) {
        line->show_text();
      } else {
        if (step[0] != '-') queue_key_event(top, step.c_str() + (step[0] == '+'), GDK_KEY_PRESS);
        if (step[0] != '+') queue_key_event(top, step.c_str() + (step[0] == '-'), GDK_KEY_RELEASE);
      }
      GdkDisplay *display = gdk_display_get_default();
      ASSERT_TRUE(pump_until([&] { return !gdk_display_peek_event(display); }));
      pump_gui_events();
    }
    EXPECT_EQ(line->entered, e.entered);
    EXPECT_EQ(line->is_text_shown() ? std::string() : held(), e.secret_after);
    line->show_text();
    EXPECT_EQ(shown(), e.shown_after);
  }
}

// A key released while the main window had lost the keyboard (to another program) was never
// seen to go up: pressed again once the keyboard is back, it is a new press, not the first one
// still held, and types on the side of the prompt that stands then. Kept by the keyboard, it
// would be taken as held across the prompt's coming, and dropped.
TEST_F(CommandLine, APressAfterTheKeyboardCameBackIsANewPress) {
  ASSERT_TRUE(pump_until([&] { return line->IsShownOnScreen(); }));
  keys_down_at_the_server none{};
  line->show_text();
  line->Clear();
  line->WriteText("say ");
  line->SetFocus();
  pump_gui_events();
  GdkDisplay *display = gdk_display_get_default();
  auto handled = [&] {
    EXPECT_TRUE(pump_until([&] { return !gdk_display_peek_event(display); }));
    pump_gui_events();
  };
  queue_key_event(top, "q", GDK_KEY_PRESS);
  handled();
  queue_focus_event(top, false);
  handled();
  line->hide_text();
  queue_focus_event(top, true);
  handled();
  queue_key_event(top, "q", GDK_KEY_PRESS);
  queue_key_event(top, "q", GDK_KEY_RELEASE);
  handled();
  EXPECT_EQ(held(), "q");
  line->show_text();
  EXPECT_EQ(shown(), "say q");
}

// Keys typed at a prompt after its secret went out, while the game checks it, are dropped unseen
// when the text shows again, and the hook hears how many (never what); each secret entered
// starts the count anew. A secret half typed and never entered goes as ever.
TEST_F(CommandLine, KeysTypedAfterASecretWentOutAreDroppedAndCounted) {
  ASSERT_TRUE(pump_until([&] { return line->IsShownOnScreen(); }));
  struct example {
    const char *what;
    std::vector<const char *> keys;  // typed at the prompt
    std::vector<std::string> entered;
    std::vector<int> told;
  };
  const example examples[] = {
      {"a command typed after the secret",
       {"p", "w", "Return", "l", "o", "o", "k", "space", "n", "BackSpace"}, {"pw"}, {7}},
      {"a second secret, then keys", {"p", "Return", "s", "Return", "x", "y"}, {"p", "s"}, {2}},
      {"Tab among them", {"p", "Return", "Tab", "x", "Tab"}, {"p"}, {3}},
      {"Up and Down among them", {"p", "Return", "Up", "x", "Down"}, {"p"}, {3}},
      {"Up and Down alone", {"p", "Return", "Up", "Down", "Up"}, {"p"}, {3}},
      {"nothing typed after the secret", {"p", "w", "Return"}, {"pw"}, {}},
      {"a secret never entered", {"h", "u", "n"}, {}, {}},
  };
  for (const example &e : examples) {
    SCOPED_TRACE(e.what);
    line->show_text();
    line->Clear();
    line->entered.clear();
    line->keys_dropped.clear();
    line->WriteText("say hi");
    line->hide_text();
    line->SetFocus();
    pump_gui_events();
    for (const char *k : e.keys) queue_key(top, k);
    GdkDisplay *display = gdk_display_get_default();
    ASSERT_TRUE(pump_until([&] { return !gdk_display_peek_event(display); }));
    pump_gui_events();
    line->show_text();
    EXPECT_EQ(line->entered, e.entered);
    EXPECT_EQ(line->keys_dropped, e.told);
    EXPECT_EQ(shown(), "say hi");
  }
}

// A drop on the line: text dragged with the pointer from another window (a plain GTK window
// that offers it as text, as another program's does), as the player drags it. Shown, the line
// takes it as a paste is taken: in plain ASCII, where it is dropped; at a prompt it takes no
// drop, and the secret stays as it was. (The pointer is the display's: these tests take turns
// with the others that move it.)
struct CommandLineDrops : CommandLine {};

// Emissions of a signal on one widget, counted by an emission hook: also those that a handler
// stops.
struct emission_hook_count {
  emission_hook_count(GtkWidget *widget, const char *signal) : widget(widget) {
    id = g_signal_lookup(signal, GTK_TYPE_WIDGET);
    hook = g_signal_add_emission_hook(id, 0, counted, this, nullptr);
  }
  ~emission_hook_count() { g_signal_remove_emission_hook(id, hook); }
  static gboolean counted(GSignalInvocationHint *, guint, const GValue *values, void *data) {
    auto *self = static_cast<emission_hook_count *>(data);
    if (g_value_get_object(&values[0]) == self->widget) self->count++;
    return TRUE;
  }
  GtkWidget *widget;
  guint id = 0;
  gulong hook = 0;
  int count = 0;
};

// Emissions of a signal on one widget, counted by a handler of its own.
struct emission_count {
  emission_count(GtkWidget *widget, const char *signal) : widget(widget) {
    handler = g_signal_connect_swapped(widget, signal, G_CALLBACK(+[](emission_count *self) {
                                         self->count++;
                                         return FALSE;
                                       }),
                                       this);
  }
  ~emission_count() { g_signal_handler_disconnect(widget, handler); }
  GtkWidget *widget;
  gulong handler = 0;
  int count = 0;
};

// The drags begun on a widget whose context GTK still holds. A drag is over only once its context
// has gone: until then GTK takes every change to the screen's windows from the root window, and
// with it what other programs ask of the window manager (the process's own requests too).
struct drags_under_way {
  explicit drags_under_way(GtkWidget *widget) : widget(widget) {
    handler = g_signal_connect_swapped(widget, "drag-begin", G_CALLBACK(begun), this);
  }
  ~drags_under_way() {
    g_signal_handler_disconnect(widget, handler);
    for (GdkDragContext *context : contexts) g_object_weak_unref(G_OBJECT(context), gone, this);
  }
  static void begun(drags_under_way *self, GdkDragContext *context) {
    self->contexts.push_back(context);
    g_object_weak_ref(G_OBJECT(context), gone, self);
  }
  static void gone(gpointer data, GObject *context) {
    auto &contexts = static_cast<drags_under_way *>(data)->contexts;
    contexts.erase(std::remove(contexts.begin(), contexts.end(),
                               reinterpret_cast<GdkDragContext *>(context)),
                   contexts.end());
  }
  GtkWidget *widget;
  gulong handler = 0;
  std::vector<GdkDragContext *> contexts;
};

TEST_F(CommandLineDrops, ADropIsTakenAsAPasteAndRefusedAtAPrompt) {
  // The drag source: a window whose whole face drags the text.
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(window), 700, 250);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 80);
  GtkWidget *face = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), face);
  gtk_drag_source_set(face, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_text_targets(face);
  g_signal_connect(face, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget *, GdkDragContext *, GtkSelectionData *data, guint,
                                  guint) {
                     gtk_selection_data_set_text(data, "Stra\xc3\x9f" "e", -1);
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(face) && line->IsShownOnScreen(); }));
  struct example {
    int hidden;
    std::string line;  // the line, or the secret, once the drag is over
  };
  for (const example &e : {example{0, "say Strasse"}, example{1, "pw"}}) {
    SCOPED_TRACE(e.hidden ? "hidden" : "shown");
    // The drag is tried again (three times at most) when it never began: the pointer is the
    // display's.
    emission_count begins(face, "drag-begin");
    emission_count ends(face, "drag-end");
    drags_under_way drags(face);
    emission_hook_count over_line(line->GetConnectWidget(), "drag-motion");
    for (int attempt = 0; attempt < 3 && begins.count == 0; attempt++) {
      line->show_text();
      line->Clear();
      line->WriteText("say ");
      if (e.hidden) {
        line->hide_text();
        line->WriteText("pw");
      }
      pump_gui_events();
      int x = 0, y = 0;
      gdk_window_get_origin(gtk_widget_get_window(face), &x, &y);
      const wxPoint from(x + 20, y + 20);
      const wxPoint to = line->GetScreenPosition() + wxPoint(line->GetSize().x / 2, 8);
      auto move = [](const wxPoint &at, const char *then) {
        const std::string command = "xdotool mousemove " + std::to_string(at.x) + " " +
                                    std::to_string(at.y) + " " + then;
        return system(command.c_str()) == 0;
      };
      ASSERT_TRUE(move(from, "mousedown 1"));
      // In steps: the drag begins past its threshold, then crosses into the line, which is told
      // of it before the button goes up.
      for (int step = 1; step <= 10; step++) {
        ASSERT_TRUE(move(from + (to - from) * step / 10, ""));
        if (!begins.count) pump_until([&] { return begins.count > 0; }, 100);
        pump_gui_events();
      }
      pump_until([&] { return over_line.count > 0; });
      ASSERT_EQ(system("xdotool mouseup 1"), 0);
      pump_until([&] { return ends.count > 0; });
    }
    ASSERT_GT(begins.count, 0) << "the drag never began";
    ASSERT_GT(ends.count, 0) << "the drag never ended";
    ASSERT_TRUE(pump_until([&] { return drags.contexts.empty(); }))
        << drags.contexts.size() << " drag(s) still under way after the drag ended";
    pump_gui_events();
    EXPECT_EQ(held(), e.line);
    EXPECT_EQ(line->GetLastPosition(), long(e.line.size()));
  }
  gtk_widget_destroy(window);
}
