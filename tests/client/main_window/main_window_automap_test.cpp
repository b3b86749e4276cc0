// The automap inside the real main window: where it is docked, what the server's messages do to
// it, its frame's close box, and the wall bump's sound switch.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include <string>

#include "client/main_window/client_text_windows.h"
#include "client/main_window/main_window.h"
#include "client/settings/system_config.h"
#include "client/settings/wendle_config.h"
#include "panels/automap/automap_display.h"
#include "panels/automap/automap_frame.h"
#include "sound/audio/audio_mixer.h"
#include "sound/audio/soundpack.h"
#include "tests/client/main_window/main_window_tests.h"
#include "tests/panels/automap/automap_sample_map.h"
#include "toolkit/wx_app.h"

namespace {

class main_window_automap : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(prepare_main_window_tests(), 1); }

  main_window_environment environment;

  void SetUp() override {
    WendleConfig::SetAutomapDisplay(1);
    WendleConfig::SetAutomapDocked(1);
    WendleConfig::SetCurrentLayout(2);
    mw = new vesk_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    ASSERT_NE(mw->automap_display, nullptr);
    ASSERT_NE(mw->automap_frame, nullptr);
  }

  void TearDown() override {
    delete mw;
    WendleConfig::SetAutomapDisplay(1);
    WendleConfig::SetAutomapDocked(1);
  }

  vesk_mw *mw = nullptr;
};

TEST_F(main_window_automap, DockedInTheWindowTheTextOrItsFrame) {
  vesk_automap_display *automap = mw->automap_display;
  EXPECT_EQ(automap->GetName(), "main automap");
  EXPECT_EQ(mw->automap_frame->GetTitle(), "Quellmoor Map");
  EXPECT_EQ(automap->GetParent(), mw);
  EXPECT_FALSE(mw->automap_frame->IsShown());

  // Layout 2 puts it at the bottom of the left column.
  mw->relayout();
  int w = 0, h = 0;
  mw->GetClientSize(&w, &h);
  EXPECT_EQ(automap->GetPosition(), wxPoint(2, h - 2 - automap->get_height()));

  // Undocked: in its own frame at (0, 0), the frame's client area its size. The frame floats on
  // the main window: it shows only once the main window has mapped, so that a window manager
  // keeps it above.
  WendleConfig::SetAutomapDocked(0);
  mw->dock_automap();
  EXPECT_EQ(automap->GetParent(), mw->automap_frame);
  EXPECT_FALSE(mw->automap_frame->IsShown());
  mw->Show();
  ASSERT_TRUE(pump_until([&] { return mw->is_mapped() != 0; }));
  EXPECT_TRUE(mw->automap_frame->IsShown());
  EXPECT_EQ(automap->GetPosition(), wxPoint(0, 0));
  EXPECT_EQ(mw->automap_frame->GetClientSize(), wxSize(automap->get_width(), automap->get_height()));

  // Layout 0: an overlay in the main text, hidden while not logged in.
  WendleConfig::SetAutomapDocked(1);
  WendleConfig::SetCurrentLayout(0);
  mw->dock_automap();
  EXPECT_EQ(automap->GetParent(), mw->main_display);
  EXPECT_EQ(mw->main_display->automap_overlay, automap);
  EXPECT_FALSE(mw->automap_frame->IsShown());
  mw->relayout();
  EXPECT_FALSE(automap->IsShown());
  WendleConfig::SetCurrentLayout(2);
  mw->dock_automap();
}

TEST_F(main_window_automap, ClosingTheFrameSwitchesTheAutomapOff) {
  mw->Show();
  ASSERT_TRUE(pump_until([&] { return mw->is_mapped() != 0; }));
  WendleConfig::SetAutomapDocked(0);
  mw->dock_automap();
  ASSERT_TRUE(mw->automap_frame->IsShown());
  mw->automap_frame->Close();
  EXPECT_EQ(WendleConfig::GetAutomapDisplay(), 0);
  EXPECT_FALSE(mw->automap_frame->IsShown());
  EXPECT_FALSE(mw->automap_display->IsShown());
}

TEST_F(main_window_automap, ServerMessagesReachTheAutomap) {
  vesk_automap_display *automap = mw->automap_display;
  mw->login_state = LOGIN_STATE_LOGGED_IN;
  std::string text = automap_sample_map('A', 0);
  mw->process_tagged_data("map", text.data(), static_cast<int>(text.size()));
  EXPECT_EQ(automap->renderer.cells(11, 11).room_id, 7);
  EXPECT_EQ(automap->renderer.offset_y, 2 * automap->renderer.scale);

  mw->process_rx_kv_pair("dirs", nullptr, 0x205);
  EXPECT_EQ(automap->renderer.exit_mask, 0x205);
  mw->process_rx_kv_pair("areaname", "Old Town", 0);
  EXPECT_STREQ(automap->area_name.data(), "Old Town");
  mw->process_rx_kv_pair("combat", nullptr, 0);
  EXPECT_EQ(automap->in_combat, 1);
  mw->process_rx_kv_pair("ncombat", nullptr, 0);
  EXPECT_EQ(automap->in_combat, 0);

  // A failed move during the scroll does nothing; at rest it pushes the map.
  mw->process_rx_kv_pair("walkfail", "1", 1);
  EXPECT_EQ(automap->renderer.offset_x, 0);
  while (automap->renderer.animation_tick()) {
  }
  mw->process_rx_kv_pair("walkfail", "1", 1);
  EXPECT_EQ(automap->renderer.offset_x, 2 * automap->renderer.scale / 3);

  // The disconnect resets it.
  mw->automap_reset();
  EXPECT_EQ(automap->renderer.cells(11, 11).room_id, 0);
  EXPECT_STREQ(automap->area_name.data(), "");
}

TEST_F(main_window_automap, ScaleFromMenusAndSettings) {
  mw->automap_set_scale(13);
  EXPECT_EQ(mw->automap_display->renderer.scale, 13);
  EXPECT_EQ(WendleConfig::GetAutomapSize(), 13);
  mw->automap_step_scale(1);
  EXPECT_EQ(WendleConfig::GetAutomapSize(), 15);
  mw->automap_step_scale(-1);
  mw->automap_step_scale(-1);
  EXPECT_EQ(mw->automap_display->get_width(), 18 * 11 + 5);
  mw->automap_set_scale(9);
}

TEST_F(main_window_automap, WallBumpSoundsOnlyWithSoundEffectsOn) {
  vesk_client_system_config *system = vesk_client_get_system_config();
  const int saved = system->system_audio_enable;
  auto bump_objects = [&] {
    mw->automap_display->renderer.stop_and_clear();
    const int before = vesk_audio_mixer_count_objects().pending;
    mw->automap_display->renderer.start_wall_bump(2);
    return vesk_audio_mixer_count_objects().pending - before;
  };
  system->system_audio_enable = 1;
  mw->soundpack->unmute_sound_effects();
  EXPECT_EQ(bump_objects(), 1);
  mw->soundpack->mute_sound_effects();
  EXPECT_EQ(bump_objects(), 0);
  mw->soundpack->unmute_sound_effects();
  system->system_audio_enable = 0;
  EXPECT_EQ(bump_objects(), 0);
  system->system_audio_enable = saved;
}

}  // namespace
