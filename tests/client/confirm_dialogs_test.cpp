#include "client/confirm_dialogs.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/wx_string_printer.h"
#include "tests/toolkit/keyboard/queued_keys.h"
#include "toolkit/keyboard/keyboard_home.h"

namespace {

class recording_actions : public confirm_dialog_actions {
 public:
  void submit_command(const char *text, int echo) override {
    lines.push_back(std::string(text) + (echo ? " [echo]" : ""));
  }
  void shutdown() override { shutdowns++; }
  void leave_after_logoff() override { lines.push_back("(leaving after the log-off)"); }
  std::vector<std::string> lines;
  int shutdowns = 0;
};

// Presses a button of the dialog the way a click does: its command event from the button.
void press(wxDialog *dialog, int id) {
  wxWindow *button = dialog->FindWindow(id);
  ASSERT_NE(button, nullptr) << id;
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

std::string label_of(wxDialog *dialog, int id) {
  wxWindow *button = dialog->FindWindow(id);
  return button ? button->GetLabel().ToStdString() : "";
}

std::string message_of(wxDialog *dialog) {
  for (wxWindow *child : dialog->GetChildren())
    if (auto *text = dynamic_cast<wxStaticText *>(child)) return text->GetLabel().ToStdString();
  return "";
}

class ConfirmDialogs : public ::testing::Test {
 protected:
  void TearDown() override { parent->Destroy(); }
  wxFrame *parent = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(100, 100), wxSize(600, 400));
  recording_actions actions;
};

TEST_F(ConfirmDialogs, TitlesMessagesAndButtons) {
  vesk_save_quit_dialog save_quit(parent, &actions);
  EXPECT_EQ(save_quit.GetTitle(), "Save and Leave Quellmoor?");
  EXPECT_EQ(message_of(&save_quit), "Log off and save your character?");
  EXPECT_EQ(label_of(&save_quit, wxID_OK), "&Save and Quit");
  EXPECT_EQ(label_of(&save_quit, wxID_CANCEL), "&Cancel");
  EXPECT_EQ(save_quit.FindWindow(wxID_NO), nullptr);

  vesk_pgm_exit_dialog exit(parent, &actions);
  EXPECT_EQ(exit.GetTitle(), "Logoff Warning");
  EXPECT_EQ(message_of(&exit), "You are currently connected to the game.\n\nLog off and save your character?");
  EXPECT_EQ(label_of(&exit, wxID_OK), "&Logoff");
  EXPECT_EQ(label_of(&exit, wxID_NO), "&Exit Program");

  vesk_newbie_quit_dialog newbie_quit(parent, &actions);
  EXPECT_EQ(newbie_quit.GetTitle(), "Quit Quellmoor?");
  EXPECT_EQ(message_of(&newbie_quit), "Your new character is not yet fully created.\nIf you quit now, "
                                      "your work may be lost.\n\nAre you sure?");
  vesk_newbie_disconnect_dialog newbie_disconnect(parent, &actions);
  EXPECT_EQ(newbie_disconnect.GetTitle(), "Disconnect Warning");
  EXPECT_EQ(label_of(&newbie_disconnect, wxID_OK), "&Disconnect");
  vesk_disconnect_dialog disconnect(parent, &actions);
  EXPECT_EQ(label_of(&disconnect, wxID_NO), "&Disconnect");
  EXPECT_NE(message_of(&disconnect).find("\nIf you really just want to disconnect, click 'Disconnect'."),
            std::string::npos);
  EXPECT_FALSE(disconnect.IsShown());
}

TEST_F(ConfirmDialogs, ButtonsSubmitTheirLinesAndHide) {
  struct button_case {
    std::function<wxDialog *()> make;
    int button;
    std::vector<std::string> lines;
    int shutdowns;
  } cases[] = {
      // The two that ask about leaving the program leave it once the log-off is done.
      {[&] { return new vesk_save_quit_dialog(parent, &actions); }, wxID_OK,
       {"(leaving after the log-off)", "", "recall", "quit -f", "recall", "quit -f"}, 0},
      {[&] { return new vesk_pgm_exit_dialog(parent, &actions); }, wxID_OK,
       {"(leaving after the log-off)", "", "recall", "quit -f", "recall", "quit -f"}, 0},
      {[&] { return new vesk_pgm_exit_dialog(parent, &actions); }, wxID_NO, {}, 1},
      {[&] { return new vesk_newbie_quit_dialog(parent, &actions); }, wxID_OK, {}, 1},
      {[&] { return new vesk_newbie_disconnect_dialog(parent, &actions); }, wxID_OK, {"//disconnect"}, 0},
      {[&] { return new vesk_disconnect_dialog(parent, &actions); }, wxID_OK,
       {"", "recall", "quit", "recall", "quit [echo]"}, 0},
      {[&] { return new vesk_disconnect_dialog(parent, &actions); }, wxID_NO, {"//disconnect"}, 0},
      {[&] { return new vesk_disconnect_dialog(parent, &actions); }, wxID_CANCEL, {}, 0},
      {[&] { return new vesk_pgm_exit_dialog(parent, &actions); }, wxID_CANCEL, {}, 0},
  };
  for (button_case &c : cases) {
    actions = recording_actions();
    wxDialog *dialog = c.make();
    SCOPED_TRACE(dialog->GetTitle().ToStdString() + " button " + std::to_string(c.button));
    show_confirm_dialog(dialog);
    ASSERT_TRUE(dialog->IsShown());
    press(dialog, c.button);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(actions.lines, c.lines);
    EXPECT_EQ(actions.shutdowns, c.shutdowns);
    dialog->Destroy();
  }
}

// Lets the toolkit deliver what is pending (shows, focus changes), with a loop of its own.
void pump() {
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (loop.Pending()) loop.Dispatch();
}

GtkWidget *widget_of(wxDialog *dialog, int id) {
  wxWindow *button = dialog->FindWindow(id);
  return button ? button->GetHandle() : nullptr;
}

// The keyboard picks only the choice that loses nothing: each time a dialog shows, that button
// has the dialog's focus and is its default (Return, Enter and Space pick it), also when the
// player moved the focus before the dialog was last hidden; the other choices that act never
// take the focus (a click or the mnemonic picks them). ("&Cancel" takes it by Tab.)
TEST_F(ConfirmDialogs, TheKeyboardStartsOnTheChoiceThatLosesNothing) {
  struct focus_case {
    std::function<wxDialog *()> make;
    int safe;
    int by_click_only;
  } cases[] = {
      {[&] { return new vesk_save_quit_dialog(parent, &actions); }, wxID_CANCEL, wxID_OK},
      {[&] { return new vesk_newbie_quit_dialog(parent, &actions); }, wxID_CANCEL, wxID_OK},
      {[&] { return new vesk_pgm_exit_dialog(parent, &actions); }, wxID_OK, wxID_NO},
      {[&] { return new vesk_newbie_disconnect_dialog(parent, &actions); }, wxID_CANCEL, wxID_OK},
      {[&] { return new vesk_disconnect_dialog(parent, &actions); }, wxID_OK, wxID_NO},
  };
  for (focus_case &c : cases) {
    wxDialog *dialog = c.make();
    SCOPED_TRACE(dialog->GetTitle().ToStdString());
    GtkWidget *safe = widget_of(dialog, c.safe);
    GtkWidget *risky = widget_of(dialog, c.by_click_only);
    ASSERT_TRUE(safe && risky);
    for (int round = 0; round < 2; round++) {
      show_confirm_dialog(dialog);
      pump();
      ASSERT_TRUE(dialog->IsShown());
      EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(dialog->GetHandle())), safe) << "round " << round;
      EXPECT_TRUE(gtk_widget_has_default(safe)) << "round " << round;
      EXPECT_FALSE(gtk_widget_get_can_focus(risky));
      EXPECT_TRUE(gtk_widget_get_can_focus(widget_of(dialog, wxID_CANCEL)));
      // Where "&Logoff" has it, the player takes the focus on to "&Cancel"; then the dialog goes.
      if (c.safe != wxID_CANCEL) {
        gtk_widget_grab_focus(widget_of(dialog, wxID_CANCEL));
        EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(dialog->GetHandle())),
                  widget_of(dialog, wxID_CANCEL));
      }
      dialog->Hide();
      pump();
    }
    dialog->Destroy();
  }
}

// Return, Enter and Space answer as they are pressed, and the key the player types next, while
// the answering key is still down and already on its way to the dialog, goes to the command line
// (the parent window here, whose line has the focus): the platform's button would act only at
// the release and take that key meanwhile. Each answer twice.
TEST_F(ConfirmDialogs, AnsweredAsTheKeyGoesDownTheNextKeyGoesToTheCommandLine) {
  auto *line = new wxTextCtrl(parent, wxID_ANY);
  parent->Show();
  line->SetFocus();
  vesk_keyboard_set_home(parent);
  vesk_pgm_exit_dialog dialog(parent, &actions);
  const std::vector<std::string> logoff = {"(leaving after the log-off)", "", "recall", "quit -f",
                                           "recall", "quit -f"};
  std::string typed;
  for (const char *key : {"Return", "KP_Enter", "space", "Return"}) {
    SCOPED_TRACE(key);
    actions = recording_actions();
    show_confirm_dialog(&dialog);
    pump();
    ASSERT_TRUE(dialog.IsShown());
    queue_key_event(&dialog, key, GDK_KEY_PRESS);
    queue_key_event(&dialog, "s", GDK_KEY_PRESS);
    queue_key_event(&dialog, "s", GDK_KEY_RELEASE);
    queue_key_event(&dialog, key, GDK_KEY_RELEASE);
    pump();
    typed += "s";
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(actions.lines, logoff);
    EXPECT_EQ(line->GetValue(), typed);
  }
  vesk_keyboard_set_home(nullptr);
}

// Escape hides the dialog as it goes down; held, its repeats and its release go nowhere, though
// the X server sends them on to the dialog and, once the keyboard is back, to the main window,
// whose command line keeps the line half typed there (Escape would empty it).
TEST_F(ConfirmDialogs, EscapeHeldHidesTheDialogAndNothingMore) {
  keys_down_at_the_server held{"Escape"};
  auto *line = new wxTextCtrl(parent, wxID_ANY);
  std::vector<int> line_keys;
  line->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent &event) {
    line_keys.push_back(event.GetKeyCode());
    event.Skip();
  });
  parent->Show();
  line->SetFocus();
  line->ChangeValue("say partial");
  vesk_keyboard_set_home(parent);
  vesk_pgm_exit_dialog dialog(parent, &actions);
  show_confirm_dialog(&dialog);
  pump();
  ASSERT_TRUE(dialog.IsShown());
  queue_key_event(&dialog, "Escape", GDK_KEY_PRESS);
  for (int i = 0; i < 3; i++) queue_key_event(&dialog, "Escape", GDK_KEY_PRESS);
  for (int i = 0; i < 3; i++) queue_key_event(parent, "Escape", GDK_KEY_PRESS);
  queue_key_event(parent, "Escape", GDK_KEY_RELEASE);
  pump();
  EXPECT_FALSE(dialog.IsShown());
  EXPECT_EQ(actions.lines, std::vector<std::string>());
  EXPECT_EQ(line_keys, std::vector<int>());
  EXPECT_EQ(line->GetValue(), "say partial");
  vesk_keyboard_set_home(nullptr);
}

TEST_F(ConfirmDialogs, ShownCentredOverTheParent) {
  vesk_save_quit_dialog dialog(parent, &actions);
  show_confirm_dialog(&dialog);
  show_confirm_dialog(&dialog);  // again while shown: still shown, same place
  EXPECT_TRUE(dialog.IsShown());
  wxPoint at = parent->GetPosition();
  wxSize outer = parent->GetSize(), size = dialog.GetSize();
  wxPoint expected(at.x + (outer.x - size.x) / 2, at.y + (outer.y - size.y) / 2);
  EXPECT_EQ(dialog.GetPosition(), expected);
  dialog.Hide();
}

}  // namespace
