// The command line's key bindings in the real main window: every binding with and without
// Control and Shift, driven through handle_key, and what it changed in the window and the
// settings; Control+C's copy; the size keys at their bounds; output of a client command typed
// at a password prompt.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "client/main_window/client_text_windows.h"
#include "client/main_window/command_line_editor.h"
#include "client/main_window/main_window.h"
#include "client/main_window/popup_manager.h"
#include "client/settings/wendle_config.h"
#include "client_interface/wendle_rpc_messages.pb.h"
#include "foundation/library_notify.h"
#include "panels/automap/automap_display.h"
#include "tests/client/main_window/main_window_tests.h"
#include "tests/support/log_capture.h"
#include "toolkit/channel_window.h"
#include "toolkit/clipboard.h"
#include "toolkit/global_fonts.h"

namespace {

// What a send without a connection leaves in the log: each one is a line the server would get.
const char kUnsentLine[] = "Error in send_command(), no connection available?";

// How the window stands before a key.
enum start_flags {
  FOLLOWING = 0,
  MAIN_LOCKED = 1,       // the main display scrolled back by kScrolledBack lines
  CHANNEL_LOCKED = 2,    // the channel window scroll-locked
  MAIN_SELECTION = 4,    // text selected in the main display
  NOT_LOGGED_IN = 8,
  LOCKING_SETTING = 16,  // the scrollback-locking setting on
};
constexpr int kScrolledBack = 40;

// Everything a key may change; numbers in the order of the names.
struct window_state {
  std::vector<int> values;
  std::string line;
};
const char *const kStateNames[] = {"font",   "channel", "input",    "automap",    "mapwidth",
                                   "group",  "hpbar",   "enemyhp",  "exp",        "fkeys",
                                   "popups", "scrollbar", "following", "scroll",  "channel_following",
                                   "selection", "sent", "popup1"};
// Sizes, positions and the count of sends are shown as the change; the map's width only as
// its direction.
bool shown_as_change(const std::string &name) {
  return name == "font" || name == "channel" || name == "input" || name == "scroll" ||
         name == "sent";
}

class command_line_editor_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(prepare_main_window_tests(), 1); }

  main_window_environment environment;

  void SetUp() override {
    saved_level = debug_level;
    WendleConfig::SetAutomapDisplay(0);
    WendleConfig::SetAutomapDocked(1);
    mw = new_disconnected_main_window();
    mw->Show();
    mw->relayout();
    editor = mw->command_line();
    ASSERT_NE(editor, nullptr);
    // The refused first connection ends in the disconnected screen, which closes popups.
    for (test_deadline limit; mw->connection->socket && !limit.passed();) {
      mw->tick();
      wxMilliSleep(5);
    }
    ASSERT_EQ(mw->connection->socket, nullptr);
    // The display holds this test's lines only. A new main window shows what was told while no
    // window was up (a settings file found damaged or not saved, by an earlier test in the
    // process), and such a long line wraps into more rows with a bigger font or a narrower
    // display: the newest line's number would move with every key that changes either.
    mw->main_display->clear_text();
    for (int i = 0; i < 300; i++) {
      std::string text = "\nline " + std::to_string(i);
      mw->add_main_text(text.c_str());
    }
    mw->refresh_main_display();
    // One popup window from the server, for Control+1.
    wendle_rpc::popup_window msg;
    msg.set_name("stats");
    msg.set_display_name("Stats");
    msg.set_columns(40);
    msg.set_rows(10);
    mw->process_rx_popup_window_create(msg);
    ASSERT_NE(mw->popup_manager->lookup("stats"), nullptr);
    pump_events();
  }

  void TearDown() override {
    debug_level = saved_level;
    delete mw;
    WendleConfig::SetAutomapDisplay(1);
  }

  // The settings and the window as every row starts: sizes in the middle of their ranges,
  // panels on, the automap and the popup closed, everything following its newest line.
  void start(int flags, const char *line) {
    WendleConfig::SetChannelWindowHeight(25);
    WendleConfig::SetInputHeight(48);
    set_main_font_size(10);
    WendleConfig::SetGroupStatusDisplay(0);
    WendleConfig::SetHpbarEnable(1);
    WendleConfig::SetEnemyHpbarEnable(1);
    WendleConfig::SetExpDisplay(1);
    WendleConfig::SetFkeyButtonDisplay(1);
    WendleConfig::SetPopupDisplay(1);
    WendleConfig::SetMwScrollbarEnable(1);
    WendleConfig::SetLockingScrollbackEnable(flags & LOCKING_SETTING ? 1 : 0);
    if (WendleConfig::GetAutomapDisplay()) mw->set_automap_enabled(0);
    mw->automap_set_scale(9);
    vesk_popup_window *popup = mw->popup_manager->lookup("stats");
    if (popup->IsShown()) mw->popup_manager->toggle_nth_window(1);
    mw->login_state = flags & NOT_LOGGED_IN ? LOGIN_STATE_NONE : LOGIN_STATE_LOGGED_IN;
    mw->relayout();
    mw->main_display->unlock_and_jump_to_end();
    mw->main_display->clear_selection();
    if (flags & MAIN_SELECTION) select_in_main_display();
    if (flags & MAIN_LOCKED) {
      mw->lock_main_scroll();
      mw->main_display->scroll_lines(-kScrolledBack);
    }
    mw->set_channel_following(1);
    if (flags & CHANNEL_LOCKED) mw->set_channel_following(0);
    editor->ChangeValue(line);
    editor->SetInsertionPointEnd();
  }

  // A drag with the left button across the first visible line, as the player selects.
  void select_in_main_display() {
    vesk_main_ansi_display *d = mw->main_display;
    auto send = [d](wxEventType type, int x, bool down) {
      wxMouseEvent e(type);
      e.SetPosition(wxPoint(x, d->get_line_height() / 2 + 2));
      e.SetLeftDown(down);
      e.SetEventObject(d);
      d->GetEventHandler()->ProcessEvent(e);
    };
    send(wxEVT_LEFT_DOWN, 2, true);
    send(wxEVT_MOTION, 60, true);
    send(wxEVT_LEFT_UP, 60, false);
    d->unlock_and_jump_to_end();
    ASSERT_TRUE(mw->main_display_has_selection());
  }

  window_state state(const log_capture &log) {
    window_state s;
    vesk_popup_window *popup = mw->popup_manager->lookup("stats");
    s.values = {get_main_font_size(),
                WendleConfig::GetChannelWindowHeight(),
                WendleConfig::GetInputHeight(),
                WendleConfig::GetAutomapDisplay(),
                mw->automap_display->get_width(),
                WendleConfig::GetGroupStatusDisplay(),
                WendleConfig::GetHpbarEnable(),
                WendleConfig::GetEnemyHpbarEnable(),
                WendleConfig::GetExpDisplay(),
                WendleConfig::GetFkeyButtonDisplay(),
                WendleConfig::GetPopupDisplay(),
                WendleConfig::GetMwScrollbarEnable(),
                mw->is_main_display_following(),
                mw->main_display->get_bottom_line(),
                mw->is_channel_following(),
                mw->main_display_has_selection(),
                count_of(log.text(), kUnsentLine),
                popup && popup->IsShown() ? 1 : 0};
    s.line = editor->GetValue().ToStdString();
    return s;
  }

  // "name before>after" (or "name +n" for sizes and positions) for each change, comma-separated.
  static std::string changes(const window_state &a, const window_state &b) {
    std::string out;
    auto add = [&out](const std::string &item) { out += (out.empty() ? "" : ", ") + item; };
    for (size_t i = 0; i < a.values.size(); i++) {
      const int from = a.values[i], to = b.values[i];
      if (from == to) continue;
      const std::string name = kStateNames[i];
      if (shown_as_change(name))
        add(name + (to > from ? " +" : " ") + std::to_string(to - from));
      else if (name == "mapwidth")
        add(name + (to > from ? " bigger" : " smaller"));
      else
        add(name + " " + std::to_string(from) + ">" + std::to_string(to));
    }
    if (a.line != b.line) add("line " + a.line + ">" + b.line);
    return out;
  }

  vesk_mw *mw = nullptr;
  wendle_command_line_editor *editor = nullptr;
  int saved_level = 0;
};

struct key_case {
  int key;
  int ctrl, alt, shift;
  int flags;            // start_flags
  const char *line;     // the command line's text before the key
  int handled;          // handle_key's result
  std::string changes;  // what the key changed
};

TEST_F(command_line_editor_test, EveryBindingDoesWhatItsTableSays) {
  debug_level = 1;  // sends without a connection are logged, one line each
  start(FOLLOWING, "");
  const int rows = mw->main_display->GetClientSize().GetHeight() / mw->main_display->get_line_height();
  const std::string half = std::to_string(rows / 2);
  const std::string unlocked = "following 0>1, scroll +" + std::to_string(kScrolledBack);
  // The window has no session: a key's line for the server is not sent, and the main display
  // says so in a notice of three lines (an empty one, the notice and the line feed after it).
  const std::string unlocked_not_sent =
      "following 0>1, scroll +" + std::to_string(kScrolledBack + 3);
  const std::vector<key_case> cases = {
      // Without Control.
      {WXK_ESCAPE, 0, 0, 0, MAIN_LOCKED, "look", 1, unlocked},
      {WXK_ESCAPE, 0, 0, 0, CHANNEL_LOCKED, "look", 1, "channel_following 0>1"},
      {WXK_ESCAPE, 0, 0, 0, MAIN_SELECTION, "look", 1, "selection 1>0, line look>"},
      {WXK_PAGEUP, 0, 0, 0, FOLLOWING, "", 1, "following 1>0, scroll -" + half},
      {WXK_PAGEDOWN, 0, 0, 0, MAIN_LOCKED, "", 1, "scroll +" + half},
      {WXK_F5, 0, 0, 0, MAIN_LOCKED, "", 1, unlocked_not_sent},
      {WXK_F5, 0, 0, 1, MAIN_LOCKED, "", 1, unlocked_not_sent},
      {WXK_F5, 0, 1, 0, MAIN_LOCKED, "", 1, unlocked_not_sent},
      {WXK_F5, 0, 0, 0, MAIN_LOCKED | NOT_LOGGED_IN | LOCKING_SETTING, "", 0, ""},
      // Unbound keys type, and leave scroll lock unless the locking setting is on.
      {'A', 0, 0, 0, MAIN_LOCKED, "", 0, unlocked},
      {'A', 0, 0, 0, MAIN_LOCKED | LOCKING_SETTING, "", 0, ""},
      {'A', 1, 0, 0, MAIN_LOCKED, "", 0, unlocked},
      // A modifier on its own is no key: unbound, and it changes nothing (Shift released and
      // pressed again between two Shift+Page Up must not return to the newest line). The Menu
      // key is a key of its own.
      {WXK_SHIFT, 0, 0, 1, MAIN_LOCKED, "look", 0, ""},
      {WXK_SHIFT, 1, 0, 1, MAIN_LOCKED | CHANNEL_LOCKED, "", 0, ""},
      {WXK_CONTROL, 1, 0, 0, MAIN_LOCKED, "look", 0, ""},
      {WXK_CONTROL, 1, 0, 1, MAIN_LOCKED | MAIN_SELECTION, "", 0, ""},
      {WXK_ALT, 0, 1, 0, MAIN_LOCKED, "", 0, ""},
      {WXK_ALT, 1, 1, 1, MAIN_LOCKED | CHANNEL_LOCKED, "", 0, ""},
      {WXK_WINDOWS_LEFT, 0, 0, 0, MAIN_LOCKED, "", 0, ""},
      {WXK_WINDOWS_RIGHT, 0, 0, 0, MAIN_LOCKED, "", 0, ""},
      {WXK_CAPITAL, 0, 0, 0, MAIN_LOCKED, "", 0, ""},
      {WXK_NUMLOCK, 0, 0, 0, MAIN_LOCKED, "", 0, ""},
      {WXK_SCROLL, 0, 0, 0, MAIN_LOCKED, "", 0, ""},
      {WXK_MENU, 0, 0, 0, MAIN_LOCKED, "", 0, unlocked},
      // With Control: sizes.
      {'=', 1, 0, 0, FOLLOWING, "", 1, "font +1"},
      {'+', 1, 0, 0, FOLLOWING, "", 1, "font +1"},
      {WXK_NUMPAD_ADD, 1, 0, 0, FOLLOWING, "", 1, "font +1"},
      {'-', 1, 0, 0, FOLLOWING, "", 1, "font -1"},
      {'_', 1, 0, 0, FOLLOWING, "", 1, "font -1"},
      {WXK_NUMPAD_SUBTRACT, 1, 0, 0, FOLLOWING, "", 1, "font -1"},
      {'=', 1, 0, 1, FOLLOWING, "", 1, "channel +5"},
      {'+', 1, 0, 1, FOLLOWING, "", 1, "channel +5"},
      {WXK_NUMPAD_ADD, 1, 0, 1, FOLLOWING, "", 1, "channel +5"},
      {'-', 1, 0, 1, FOLLOWING, "", 1, "channel -5"},
      {'_', 1, 0, 1, FOLLOWING, "", 1, "channel -5"},
      {WXK_NUMPAD_SUBTRACT, 1, 0, 1, FOLLOWING, "", 1, "channel -5"},
      {'[', 1, 0, 0, FOLLOWING, "", 1, "mapwidth smaller"},
      {']', 1, 0, 0, FOLLOWING, "", 1, "mapwidth bigger"},
      {'[', 1, 0, 1, FOLLOWING, "", 1, "input -12"},
      {']', 1, 0, 1, FOLLOWING, "", 1, "input +12"},
      // Digits: popup windows, or with Shift the panels.
      {'1', 1, 0, 0, FOLLOWING, "", 1, "scroll +3, popup1 0>1"},
      {'1', 1, 0, 0, FOLLOWING | NOT_LOGGED_IN, "", 1, ""},
      {'2', 1, 0, 0, FOLLOWING, "", 1, ""},
      {'0', 1, 0, 0, FOLLOWING, "", 1, ""},
      {'1', 1, 0, 1, FOLLOWING, "", 1, "automap 0>1"},
      {'2', 1, 0, 1, FOLLOWING, "", 1, "group 0>1"},
      {'3', 1, 0, 1, FOLLOWING, "", 1, "hpbar 1>0"},
      {'4', 1, 0, 1, FOLLOWING, "", 1, "enemyhp 1>0"},
      {'5', 1, 0, 1, FOLLOWING, "", 1, "exp 1>0"},
      {'6', 1, 0, 1, FOLLOWING, "", 1, ""},
      {'7', 1, 0, 1, FOLLOWING, "", 1, "fkeys 1>0"},
      {'8', 1, 0, 1, FOLLOWING, "", 1, "popups 1>0"},
      {'9', 1, 0, 1, FOLLOWING, "", 1, "scrollbar 1>0"},
      {'0', 1, 0, 1, FOLLOWING, "", 1, ""},
      // Letters, the same with and without Shift.
      {'P', 1, 0, 0, FOLLOWING, "", 1, "hpbar 1>0"},
      {'P', 1, 0, 1, FOLLOWING, "", 1, "hpbar 1>0"},
      {'C', 1, 0, 0, MAIN_LOCKED, "", 1, unlocked_not_sent},
      {'C', 1, 0, 1, MAIN_SELECTION, "", 1, "selection 1>0"},
      {'C', 1, 0, 0, FOLLOWING, "look", 1, ""},
      {'D', 1, 0, 0, MAIN_LOCKED, "look", 1, unlocked_not_sent + ", line look>"},
      {'D', 1, 0, 1, FOLLOWING, "", 1, "scroll +3"},
      {'\\', 1, 0, 0, MAIN_LOCKED, "look", 1, unlocked_not_sent + ", line look>"},
      {'\\', 1, 0, 1, FOLLOWING, "", 1, "scroll +3"},
      {'K', 1, 0, 0, FOLLOWING, "look", 1, "line look>"},
      {'K', 1, 0, 1, FOLLOWING, "look", 1, "line look>"},
      {'M', 1, 0, 0, FOLLOWING, "", 1, "automap 0>1"},
      {'M', 1, 0, 1, FOLLOWING, "", 1, "automap 0>1"},
      {'Q', 1, 0, 0, MAIN_LOCKED | CHANNEL_LOCKED, "", 1, unlocked},
      {'Q', 1, 0, 1, CHANNEL_LOCKED, "", 1, "channel_following 0>1"},
      {'Q', 1, 0, 0, FOLLOWING, "", 1, ""},
      {'S', 1, 0, 0, FOLLOWING, "", 1, "following 1>0"},
      {'S', 1, 0, 1, FOLLOWING, "", 1, "following 1>0"},
      {'Z', 1, 0, 0, FOLLOWING, "", 1, "following 1>0"},
      {'Z', 1, 0, 1, FOLLOWING, "", 1, "following 1>0"},
      // Scrolling: half a page, or with Shift two lines.
      {WXK_UP, 1, 0, 0, FOLLOWING, "", 1, "following 1>0, scroll -" + half},
      {WXK_UP, 1, 0, 1, FOLLOWING, "", 1, "following 1>0, scroll -2"},
      {WXK_DOWN, 1, 0, 0, MAIN_LOCKED, "", 1, "scroll +" + half},
      {WXK_DOWN, 1, 0, 1, MAIN_LOCKED, "", 1, "scroll +2"},
      {WXK_PAGEUP, 1, 0, 0, FOLLOWING, "", 1, "following 1>0, scroll -" + half},
      {WXK_PAGEUP, 1, 0, 1, FOLLOWING, "", 1, "following 1>0, scroll -2"},
      {WXK_PAGEDOWN, 1, 0, 0, MAIN_LOCKED, "", 1, "scroll +" + half},
      {WXK_PAGEDOWN, 1, 0, 1, MAIN_LOCKED, "", 1, "scroll +2"},
      {WXK_F12, 1, 0, 0, MAIN_LOCKED, "", 1, unlocked_not_sent},
      {WXK_F12, 1, 0, 1, MAIN_LOCKED, "", 1, unlocked_not_sent},
      {WXK_ESCAPE, 1, 0, 0, MAIN_LOCKED, "", 1, unlocked},
      {WXK_ESCAPE, 1, 0, 1, CHANNEL_LOCKED, "", 1, "channel_following 0>1"},
  };
  log_capture log;
  for (const key_case &c : cases) {
    start(c.flags, c.line);
    const window_state before = state(log);
    const int handled = editor->handle_key(c.key, c.ctrl, c.alt, c.shift);
    const window_state after = state(log);
    const std::string label = "key " + std::to_string(c.key) + (c.ctrl ? " ctrl" : "") +
                              (c.alt ? " alt" : "") + (c.shift ? " shift" : "") + " flags " +
                              std::to_string(c.flags);
    EXPECT_EQ(handled, c.handled) << label;
    EXPECT_EQ(changes(before, after), c.changes) << label;
  }
}

TEST_F(command_line_editor_test, SizeKeysStopAtTheirBounds) {
  struct {
    void (*set)(int);
    int (*get)();
    int from;
    int key;
    int to;
  } cases[] = {
      {WendleConfig::SetChannelWindowHeight, WendleConfig::GetChannelWindowHeight, 78, '=', 80},
      {WendleConfig::SetChannelWindowHeight, WendleConfig::GetChannelWindowHeight, 80, '=', 80},
      {WendleConfig::SetChannelWindowHeight, WendleConfig::GetChannelWindowHeight, 12, '-', 10},
      {WendleConfig::SetChannelWindowHeight, WendleConfig::GetChannelWindowHeight, 10, '-', 10},
      {WendleConfig::SetInputHeight, WendleConfig::GetInputHeight, 30, '[', 24},
      {WendleConfig::SetInputHeight, WendleConfig::GetInputHeight, 24, '[', 24},
      {WendleConfig::SetInputHeight, WendleConfig::GetInputHeight, 100, ']', 112},
  };
  for (const auto &c : cases) {
    c.set(c.from);
    EXPECT_EQ(editor->handle_key(c.key, 1, 0, 1), 1);
    EXPECT_EQ(c.get(), c.to) << c.from << " " << static_cast<char>(c.key);
  }
}

TEST_F(command_line_editor_test, ControlCCopiesTheLineAsPlainTextButNeverAPassword) {
  start(FOLLOWING, "");
  editor->ChangeValue(wxString::FromUTF8("say Stra\xc3\x9f" "e"));
  editor->SetInsertionPoint(4);
  EXPECT_EQ(editor->handle_key('C', 1, 0, 0), 1);
  wxString copied;
  ASSERT_EQ(get_clipboard_data(copied), 1);
  EXPECT_EQ(copied, "say Strasse");
  EXPECT_EQ(editor->GetInsertionPoint(), 4);
  long from = 0, to = 0;
  editor->GetSelection(&from, &to);
  EXPECT_EQ(from, to);

  set_clipboard_data("before");
  editor->hide_text();
  editor->ChangeValue("hunter2");
  debug_level = 1;
  log_capture log;
  EXPECT_EQ(editor->handle_key('C', 1, 0, 0), 1);
  ASSERT_EQ(get_clipboard_data(copied), 1);
  EXPECT_EQ(copied, "before");
  EXPECT_EQ(count_of(log.text(), kUnsentLine), 0);
  EXPECT_EQ(editor->line_text(), "hunter2");
  // The empty hidden line interrupts, as the shown one does: without a session it says that
  // nothing was sent, and sends nothing.
  editor->ChangeValue("");
  const std::string before = text_of(mw->main_display);
  EXPECT_EQ(editor->handle_key('C', 1, 0, 0), 1);
  EXPECT_EQ(text_of(mw->main_display).substr(before.size()),
            "\n\nNot connected: this line was not sent.\n");
  EXPECT_EQ(count_of(log.text(), kUnsentLine), 0);
}

// The windows of the main window, children's children included, that can take the keyboard
// focus now: shown, enabled and willing, the command line aside. Top-level windows (dialogs, the
// automap's frame) have a focus of their own.
// Names a window so that a reader finds it: its class, its name and label where it has them, and
// the same of the windows it lies in, inside first ("vesk_channel_window 'channels' in ...").
std::string window_description(const wxWindow *w) {
  std::string text;
  for (const wxWindow *p = w; p; p = p->GetParent()) {
    if (!text.empty()) text += " in ";
    int status = 0;
    char *demangled = abi::__cxa_demangle(typeid(*p).name(), nullptr, nullptr, &status);
    text += status == 0 && demangled ? demangled : typeid(*p).name();
    free(demangled);
    const std::string name = p->GetName().ToStdString(), label = p->GetLabel().ToStdString();
    if (!name.empty()) text += " '" + name + "'";
    if (!label.empty() && label != name) text += " labelled '" + label + "'";
    if (p->IsTopLevel()) break;
  }
  const wxRect at = w->GetRect();
  return text + " (at " + std::to_string(at.x) + "," + std::to_string(at.y) + " " +
         std::to_string(at.width) + "x" + std::to_string(at.height) + ")";
}

void windows_taking_focus(wxWindow *parent, const wxWindow *except, std::vector<wxWindow *> &out) {
  for (wxWindow *child : parent->GetChildren()) {
    if (child->IsTopLevel() || !child->IsShown()) continue;
    if (child != except && child->CanAcceptFocus()) out.push_back(child);
    windows_taking_focus(child, except, out);
  }
}

// No other window of the main window keeps the keyboard focus, where the keys typed would be
// lost without a word: whichever takes it (a click, a key that moves the focus) hands it back to
// the command line at once, and the key typed next, with xdotool as the player types, reaches
// the command line. Tried on every window that can take the focus.
TEST_F(command_line_editor_test, EveryOtherWindowHandsTheKeysBackToTheCommandLine) {
  mw->SetTitle("Quellmoor keys");
  ASSERT_TRUE(pump_until([&] { return mw->IsShownOnScreen(); }));
  std::vector<wxWindow *> windows;
  windows_taking_focus(mw, editor, windows);
  ASSERT_GT(windows.size(), 5u);
  auto within = [](int ms, const std::function<bool()> &done) {
    for (test_deadline limit(ms); !limit.passed(); wxMilliSleep(5)) {
      pump_events();
      if (done()) return true;
    }
    return false;
  };
  for (wxWindow *w : windows) {
    const std::string name = window_description(w);
    // Another test's window may take the focus on the shared display: then the key is typed
    // again (bounded); a key lost while the window kept the focus is lost to w.
    bool typed = false;
    for (int attempt = 0; attempt < 3 && !typed; attempt++) {
      editor->ChangeValue("");
      editor->SetFocus();
      mw->Raise();
      ASSERT_EQ(system("xdotool search --sync --onlyvisible --name '^Quellmoor keys$' "
                       "windowfocus --sync"), 0);
      if (!pump_until([&] { return wxWindow::FindFocus() == editor; })) continue;
      w->SetFocus();
      pump_events();
      ASSERT_EQ(system("xdotool key x"), 0);
      typed = within(2000, [&] { return editor->GetValue() == "x"; });
      if (!typed && system("xdotool getwindowfocus getwindowname | grep -qx 'Quellmoor keys'") == 0)
        break;
    }
    EXPECT_TRUE(typed) << "the key typed after " << name << " took the focus was lost";
  }
}

// A client command at a password prompt has no echo; its own refresh must bring its text to
// the screen at once.
TEST_F(command_line_editor_test, ClientCommandOutputAtAPasswordPromptIsPaintedAtOnce) {
  int paints = 0;
  mw->main_display->Bind(wxEVT_PAINT, [&paints](wxPaintEvent &e) {
    paints++;
    e.Skip();
  });
  // Until the display has gone a quarter of a second without a paint (a busy machine may still
  // be showing and laying out the new window at first).
  auto settle = [&paints] {
    test_deadline limit;
    for (int quiet = 0; quiet < 50 && !limit.passed();) {
      paints = 0;
      pump_events();
      wxMilliSleep(5);
      quiet = paints ? 0 : quiet + 1;
    }
    return paints;
  };
  settle();
  editor->hide_text();
  for (const char *command : {"//history", "//echo shown", "//lag"}) {
    ASSERT_EQ(settle(), 0) << "the main display repaints by itself";
    mw->process_command(command, 1);
    for (test_deadline limit; paints == 0 && !limit.passed();) pump_events(), wxMilliSleep(5);
    EXPECT_GT(paints, 0) << command;
  }
}

}  // namespace
