// The client tests that build real widgets (menu bar, dialogs) need the GUI library started on
// the test display; the others do not notice it.
#include <gtest/gtest.h>
#include <wx/init.h>

#include "tests/support/private_display.h"
#include "tests/toolkit/wx_state_probe.h"
#include "toolkit/wx_app.h"

namespace {

class client_wx_environment : public ::testing::Environment {
 public:
  void SetUp() override {
    static char program[] = "client_tests";
    static char *argv[] = {program, nullptr};
    int argc = 1;
    vesk_wx_set_program_hooks([] {}, [] {});
    ASSERT_TRUE(start_private_display()) << "no X server of our own for the client tests";
    wxApp::SetInstance(new vesk_wx);
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display for the client tests";
    // As the program's start goes on (with an empty boot): OnInit sets the GUI library's event
    // modes and the locale and takes the start-up's GDK_GL out of the environment.
    ASSERT_TRUE(wxTheApp->CallOnInit());
    add_wx_state_probes();
  }
  void TearDown() override { wxEntryCleanup(); }
};

const auto *registered = ::testing::AddGlobalTestEnvironment(new client_wx_environment);

}  // namespace
