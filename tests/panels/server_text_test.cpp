// Strings the server sends that the panels draw with the client's own fonts: each is read from
// UTF-8 into the client's ASCII as it arrives, so a name with accents or control bytes is drawn
// with the very pixels of its ASCII form, and the panels' own limits apply to the text as read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_interface/wendle_rpc_messages.pb.h"
#include "panels/command_button.h"
#include "panels/fkey_bar.h"
#include "panels/group_display.h"
#include "panels/hint_buttons.h"
#include "panels/status_bar.h"
#include "panels/status_display.h"
#include "tests/panels/panel_test_frame.h"
#include "tests/panels/panel_test_messages.h"
#include "toolkit/bitmap.h"

namespace {

class ServerText : public panel_test_frame {
 protected:
  // What a window draws, pixel by pixel.
  static std::vector<long> pixels(vesk_embedded_window *w) {
    vesk_bitmap &b = w->get_backing();
    w->render(b);
    std::vector<long> all;
    for (int y = 0; y < b.GetHeight(); y++)
      for (int x = 0; x < b.GetWidth(); x++) all.push_back(b.GetPixelRGB(x, y));
    return all;
  }

  // The drawings compared, each in a panel of its own (public: the cases name them).
 public:
  // The status display showing an enemy of that name.
  std::vector<long> enemy(const std::string &name) {
    auto *display = new vesk_status_display(top, wxID_ANY, "main status display");
    display->show_enemy = 1;
    display->set_position_and_size(0, 0, 800, 21);
    display->set_enemy(name.c_str(), 50);
    return pixels(display);
  }
  // The status bar showing that time of day.
  std::vector<long> time_of_day(const std::string &time) {
    auto *bar = new vesk_status_bar(top, wxID_ANY, "main status bar");
    bar->set_position_and_size(0, 30, 800, 20);
    wendle_rpc::sky_and_time sky;
    sky.set_printed_time_of_day_string(time);
    bar->set_sky_and_time(sky);
    return pixels(bar);
  }
  // Hint button 1 with that label.
  std::vector<long> hint(const std::string &label) {
    // The group is no window: its buttons are the frame's, and go with it.
    vesk_hint_buttons hints(top, wxID_ANY);
    hints.set_position_and_size(10, 60, 97, 400);
    hints.setup_button(button(1, label.c_str(), "look"));
    return pixels(hints.get_button(1));
  }
  // Function key 1 bound to that action.
  std::vector<long> function_key(const std::string &action) {
    vesk_fkey_manager keys(top, wxID_ANY);
    keys.set_position_and_size(200, 60, keys.get_width_for_height(60), 60);
    keys.setup_button(button(1, "", action.c_str()));
    return pixels(keys.get_button(1));
  }
  // The group display with one member of that name.
  std::vector<long> group_member(const std::string &name) {
    auto *group = new vesk_group_display(top, wxID_ANY, "main group display");
    group->placement = 1;
    group->set_position_and_size(0, 200, 200, 1);
    group->set_text(("100 120 50 50 80 100 " + name).c_str());
    return pixels(group);
  }
};

TEST_F(ServerText, IsDrawnAsItsAsciiForm) {
  using draw = std::vector<long> (ServerText::*)(const std::string &);
  const struct {
    const char *where;
    draw drawn;
    std::string sent, ascii;
  } cases[] = {
      {"enemy", &ServerText::enemy, "Gr\xc3\xbcnling", "Gruenling"},
      {"enemy", &ServerText::enemy, "\x1b[31mOrc\x01", "[31mOrc"},
      {"time of day", &ServerText::time_of_day, "noon\xc3\xa9", "noone"},
      {"hint button", &ServerText::hint, "Caf\xc3\xa9", "Cafe"},
      {"function key", &ServerText::function_key, "cast \xc3\xa9lan", "cast elan"},
      {"group member", &ServerText::group_member, "Zo\xc3\xab", "Zoe"},
  };
  for (const auto &c : cases) {
    const std::vector<long> sent = (this->*c.drawn)(c.sent);
    const std::vector<long> ascii = (this->*c.drawn)(c.ascii);
    EXPECT_TRUE(sent == ascii) << c.where << " " << c.ascii << ": not the pixels of its ASCII form";
    EXPECT_FALSE(ascii == (this->*c.drawn)("")) << c.where << " " << c.ascii << " draws nothing";
  }
}

// The panels keep what they keep of the text as read: a label of 450 accented letters keeps
// 399 letters, not what is left of 399 bytes.
TEST_F(ServerText, LimitsApplyToTheTextAsRead) {
  std::string accented;
  for (int i = 0; i < 450; i++) accented += "\xc3\xa9";
  vesk_hint_buttons hints(top, wxID_ANY);
  hints.setup_button(button(2, accented.c_str(), "look"));
  EXPECT_EQ(std::string(hints.get_button(2)->get_label()), std::string(399, 'e'));
  vesk_fkey_manager keys(top, wxID_ANY);
  keys.setup_button(button(2, "", accented.c_str()));
  EXPECT_EQ(keys.get_button(2)->action_text, std::string(399, 'e'));
  // The command goes back to the server as the server wrote it.
  hints.setup_button(button(3, "Caf\xc3\xa9", ""));
  EXPECT_EQ(hints.get_button(3)->get_command(), "Caf\xc3\xa9");
}

}  // namespace
