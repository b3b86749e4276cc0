// A themed button on the real screen: its pixels are read back from a screenshot of the display
// (ImageMagick's import), first in its normal look, then pressed.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/test_deadline.h"
#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/button.h"
#include "toolkit/button_theme.h"
#include "toolkit/theme_codes.h"

namespace {

constexpr int BUTTON_ID = 4712;

class themed_button : public vesk_button {
 public:
  using vesk_button::vesk_button;
};

// Runs the GUI until the condition holds or the tests' wait limit passes. Pumps before every
// check: each check takes a screenshot, which must see the latest paint.
bool pump_screen_until(const std::function<bool()> &done) {
  for (test_deadline limit; !limit.passed();) {
    pump_gui_events();
    wxTheApp->ProcessPendingEvents();
    if (done()) return true;
    wxMilliSleep(10);
  }
  return false;
}

struct screenshot_dir {
  screenshot_dir() {
    char pattern[] = "/tmp/qm_button_screen_XXXXXX";
    path = mkdtemp(pattern) ? pattern : "";
  }
  ~screenshot_dir() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string path;
};

// The whole screen as an image, or an invalid image when the screenshot failed.
wxImage screenshot(const std::string &dir, int number) {
  const std::string file = dir + "/shot" + std::to_string(number) + ".png";
  if (std::system(("import -window root '" + file + "' 2>/dev/null").c_str()) != 0) return wxImage();
  return wxImage(wxString(file), wxBITMAP_TYPE_PNG);
}

long pixel(const wxImage &image, int x, int y) {
  return (long(image.GetRed(x, y)) << 16) | (long(image.GetGreen(x, y)) << 8) | image.GetBlue(x, y);
}

long rgb(const vesk_rgb &c) { return (long(c.red) << 16) | (long(c.green) << 8) | c.blue; }

TEST(ButtonOnScreen, ThemedLooksReachTheScreen) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  const int saved_theme = get_button_theme().code;
  set_button_theme_color(VESK_THEME_GREEN);
  const vesk_rgb *c = get_button_theme().colors;
  screenshot_dir dir;
  ASSERT_FALSE(dir.path.empty());

  // In the bottom-right corner, away from where other tests on the display put their windows.
  auto *top = new wxFrame(nullptr, wxID_ANY, "button on screen", wxPoint(940, 800), wxSize(320, 200));
  auto *button = new themed_button(top, BUTTON_ID);
  button->set_position_and_size(30, 30, 120, 32);
  button->set_label("Go north");
  top->Show();
  ASSERT_TRUE(pump_screen_until([&] { return button->IsShownOnScreen(); }));
  const wxPoint at = button->GetScreenPosition();

  // Plain look: the lit face inside the bevel, the light bevel on the top row.
  long face = -1;
  pump_screen_until([&] {
    button->Refresh();
    button->Update();
    wxImage shot = screenshot(dir.path, 1);
    face = shot.IsOk() ? pixel(shot, at.x + 4, at.y + 4) : -1;
    return face == rgb(c[1]);
  });
  EXPECT_EQ(face, rgb(c[1]));

  // Pressed: the sunken face, dark bevel on the top row. (The pointer is left alone: other
  // tests on the same display use it.)
  button->set_state(vesk_image_button::STATE_PRESSED);
  long pressed_face = -1, top_row = -1;
  pump_screen_until([&] {
    button->Update();
    wxImage shot = screenshot(dir.path, 2);
    if (!shot.IsOk()) return false;
    pressed_face = pixel(shot, at.x + 4, at.y + 4);
    top_row = pixel(shot, at.x + 5, at.y);
    return pressed_face == rgb(c[12]);
  });
  EXPECT_EQ(pressed_face, rgb(c[12]));
  EXPECT_EQ(top_row, rgb(vesk_rgb(c[12].red / 2, c[12].green / 2, c[12].blue / 2)));

  top->Destroy();
  pump_gui_events();
  set_button_theme_color(saved_theme);
}

}  // namespace
