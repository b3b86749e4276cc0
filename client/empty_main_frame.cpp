/*
 * Runs the main loop from a repeating timer owned by a frame, from construction until the frame
 * closes or is destroyed.
 */
#include "client/empty_main_frame.h"

#include "net/server_main.h"
#include "toolkit/wx_app.h"

wxBEGIN_EVENT_TABLE(empty_main_frame, vesk_frame)
  EVT_TIMER(kPassTimerId, empty_main_frame::on_pass_timer)
  EVT_CLOSE(empty_main_frame::on_close)
wxEND_EVENT_TABLE()

empty_main_frame::empty_main_frame(const wxString &title, const wxPoint &position,
                                   const wxSize &size)
    : vesk_frame(nullptr, wxID_ANY, title, position, size), pass_timer(this, kPassTimerId) {
  pass_timer.Start(kPassIntervalMs, wxTIMER_CONTINUOUS);
  vesk_wx_set_timer_interval(kPassIntervalMs);
}

empty_main_frame::~empty_main_frame() { pass_timer.Stop(); }

void empty_main_frame::notify_of_resize(wxSizeEvent &event) { event.Skip(); }

void empty_main_frame::on_pass_timer(wxTimerEvent &) { server_main_loop_pass(); }

// The timer stops first so that no further timer pass runs once server_main_shutdown() has begun;
// the destructor's own Stop() covers a frame destroyed without a close.
void empty_main_frame::on_close(wxCloseEvent &) {
  pass_timer.Stop();
  server_main_shutdown();
  Destroy();
}
