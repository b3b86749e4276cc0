// Benchmarks that draw need the GUI library started (and a display, such as Xvfb's), even though
// nothing is shown.
#pragma once

#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>

class bench_gui_session {
 public:
  // Starts the GUI library; when it cannot, says so (with the ratio line the reports end with).
  explicit bench_gui_session(const char *program) {
    static char name[64];
    snprintf(name, sizeof name, "%s", program);
    static char *argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp);
    started_ = wxEntryStart(argc, argv);
    if (!started_) printf("no display: run under xvfb-run\nratio: unavailable\n");
  }
  ~bench_gui_session() {
    if (started_) wxEntryCleanup();
  }
  bench_gui_session(const bench_gui_session &) = delete;
  bench_gui_session &operator=(const bench_gui_session &) = delete;

  bool started() const { return started_; }

 private:
  bool started_ = false;
};
