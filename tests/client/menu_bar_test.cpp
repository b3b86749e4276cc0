/*
 * Checks a real wxMenuBar against the settings it displays: its menus and items, the ticks that
 * follow the settings, and the map size items that are greyed out together. The fixture fills the
 * bar and registers a host with the settings owner, so a setting's change travels through the host
 * to the bar, where the tests read it back. The settings owner and the system configuration are
 * shared by the whole process, so each test starts by resetting them.
 */
#include "client/menu_bar.h"

#include <gtest/gtest.h>
#include <wx/menu.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "client/menu_ids.h"
#include "client/settings/config_directory.h"
#include "client/settings/system_config.h"
#include "client/settings/wendle_config.h"
#include "client/settings/wendle_config_host.h"
#include "tests/client/client_test_dirs.h"
#include "tests/support/environment_holder.h"
#include "tests/support/wx_string_printer.h"

namespace {

// The settings owner ticking a real menu bar.
class bar_host : public wendle_config_host {
 public:
  explicit bar_host(wxMenuBar *b) : bar(b) {}
  void check_menu_item(int id, int on) override { menu_bar_check(bar, id, on); }
  wxMenuBar *bar;
};

// The members' order matters: the directory is entered inside home, and host keeps a plain pointer
// into bar, so each is built after what it uses and destroyed before it.
class MenuBar : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(config_directory.entered(), 1);
    fill_menu_bar(bar.get());
    vesk_client_get_system_config()->system_audio_enable = 1;
    vesk_client_get_system_config()->system_music_enable = 1;
    wendle_config_set_host(&host);
    WendleConfig::reset_for_tests();
  }
  void TearDown() override {
    // The reset runs while the host is still registered; the host is then detached, before it and
    // the bar are destroyed with the fixture.
    WendleConfig::reset_for_tests();
    wendle_config_set_host(nullptr);
  }
  // The id must belong to an item in the bar, since the result of FindItem is used unchecked.
  int checked(int id) { return bar->FindItem(id)->IsChecked(); }
  scratch_dir home;
  entered_config_directory config_directory{home.path()};
  std::unique_ptr<wxMenuBar> bar{new wxMenuBar};
  bar_host host{bar.get()};
};

TEST_F(MenuBar, SevenMenusWithTheirItems) {
  // Fatal on a mismatch, because the loop below indexes seven menus.
  ASSERT_EQ(bar->GetMenuCount(), 7u);
  const char *titles[] = {"&File", "&Preferences", "&Themes", "&Popups", "&Maps", "Online &Info", "&Help"};
  for (size_t i = 0; i < 7; i++) EXPECT_EQ(bar->GetMenuLabel(i), titles[i]);
  struct expected_item {
    int id;
    const char *label;
    wxItemKind kind;
  } items[] = {
      {MENU_FILE_SAVE_AND_QUIT, "Save and &Quit", wxITEM_NORMAL},
      {MENU_LAYOUT_LEFT_BOTTOM, "Left Bottom", wxITEM_RADIO},
      {MENU_GROUP_BAR_INVERT, "Bar Invert", wxITEM_CHECK},
      {MENU_CHANNEL_DUPE, "D&uplicate Channel Sends in Main Window", wxITEM_CHECK},
      {MENU_BUTTON_GREY, "Grey", wxITEM_RADIO},
      {MENU_STYLE_BUBBLES, "Bubbles", wxITEM_RADIO},
      {MENU_FONT_COLORS_BRIGHT, "Bright Font Colors", wxITEM_RADIO},
      {MENU_COMPACT_FONT, "Compact Font", wxITEM_CHECK},
      {MENU_CHANGE_BUTTON_FONT, "Change &Button/UI Font", wxITEM_NORMAL},
      {MENU_AUTOMAP_DOCKED, "Docked Map", wxITEM_CHECK},
      {MENU_WEB_FAQ, "F.A.&Q.", wxITEM_NORMAL},
      {MENU_HELP_ABOUT, "&About", wxITEM_NORMAL},
  };
  for (const expected_item &e : items) {
    wxMenuItem *item = bar->FindItem(e.id);
    ASSERT_NE(item, nullptr) << e.id;
    // GetItemLabel keeps the ampersands that mark mnemonics, so the expected labels carry them as
    // well.
    EXPECT_EQ(item->GetItemLabel(), e.label);
    EXPECT_EQ(item->GetKind(), e.kind) << e.id;
    EXPECT_TRUE(item->GetHelp().empty());
  }
  for (int id : {MENU_PROGRAM_EXIT, MENU_WEB_GUIDES, MENU_WEB_AREAS}) EXPECT_EQ(bar->FindItem(id), nullptr);

  // Index 3 is Popups in the titles above; its one item is a disabled placeholder.
  wxMenu *popups = bar->GetMenu(3);
  ASSERT_EQ(popups->GetMenuItemCount(), 1u);
  EXPECT_EQ(popups->FindItemByPosition(0)->GetItemLabel(), "Not Connected");
  EXPECT_FALSE(bar->IsEnabled(MENU_POPUP_NOT_CONNECTED));
}

TEST_F(MenuBar, ItemsTickAndUntickWithTheirSettings) {
  // Brings the whole bar in line with the settings as reset; the setters further down move their
  // ticks without another call to it.
  WendleConfig::instance().sync_menus();
  EXPECT_TRUE(checked(MENU_LAYOUT_LEFT_BOTTOM));
  EXPECT_TRUE(checked(MENU_GROUP_VERTICAL));
  EXPECT_TRUE(checked(MENU_BUTTON_GREY - 2));      // blue buttons
  EXPECT_TRUE(checked(MENU_BACKGROUND_RED));       // red background
  EXPECT_TRUE(checked(MENU_STYLE_MAZE2));
  EXPECT_FALSE(checked(MENU_DIRECTION_BUTTONS));
  EXPECT_TRUE(checked(MENU_HINT_BUTTONS));

  WendleConfig::SetHintButtonEnable(0);
  EXPECT_FALSE(checked(MENU_HINT_BUTTONS));
  WendleConfig::SetHintButtonEnable(1);
  EXPECT_TRUE(checked(MENU_HINT_BUTTONS));

  // A radio choice moves within its group and leaves the check item beside it alone.
  WendleConfig::SetGroupStatusInvertedBars(1);
  WendleConfig::SetGroupStatusDisplay(2);
  EXPECT_TRUE(checked(MENU_GROUP_HORIZONTAL));
  EXPECT_FALSE(checked(MENU_GROUP_VERTICAL));
  EXPECT_FALSE(checked(MENU_GROUP_OFF));
  EXPECT_TRUE(checked(MENU_GROUP_BAR_INVERT));

  WendleConfig::SetCurrentTheme(80);
  EXPECT_TRUE(checked(MENU_BUTTON_RED + 7));
  WendleConfig::SetThemeBgSetting(4);
  EXPECT_TRUE(checked(MENU_STYLE_BUBBLES));

  // Written straight into the system configuration, past any setter, so the bar follows only after
  // sync_menus. Music stays ticked, as the two switches are independent.
  vesk_client_get_system_config()->system_audio_enable = 0;
  WendleConfig::instance().sync_menus();
  EXPECT_FALSE(checked(MENU_ENABLE_SOUNDS));
  EXPECT_TRUE(checked(MENU_ENABLE_MUSIC));
  vesk_client_get_system_config()->system_audio_enable = 1;
}

TEST_F(MenuBar, MapSizeItemsFollowTheAutomap) {
  menu_bar_enable_map_sizes(bar.get(), 0);
  // Walks the ids as a range, so the map size ids must stay consecutive from MENU_MAP_BIG to
  // MENU_MAP_DECREASE, each with an item in the bar.
  for (int id = MENU_MAP_BIG; id <= MENU_MAP_DECREASE; id++) EXPECT_FALSE(bar->IsEnabled(id)) << id;
  EXPECT_TRUE(bar->IsEnabled(MENU_AUTOMAP));
  menu_bar_enable_map_sizes(bar.get(), 1);
  for (int id = MENU_MAP_BIG; id <= MENU_MAP_DECREASE; id++) EXPECT_TRUE(bar->IsEnabled(id)) << id;
}

}  // namespace
