// A top-level frame for the panels under test, with the recording services installed for the
// life of the test; the panels made in it go with it.
#pragma once

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "panels/panel_services.h"
#include "tests/panels/recording_services.h"
#include "tests/toolkit/wx_test_environment.h"

class panel_test_frame : public ::testing::Test {
 protected:
  void SetUp() override {
    top = new wxFrame(nullptr, wxID_ANY, "panels", wxDefaultPosition, wxSize(900, 600));
    new wxWindow(top, wxID_ANY, wxPoint(0, 590), wxSize(1, 1));  // no lone child to stretch
    set_panel_services(&services);
  }
  void TearDown() override {
    set_panel_services(nullptr);
    top->Destroy();
    pump_gui_events();
  }

  wxFrame *top = nullptr;
  recording_services services;
};
