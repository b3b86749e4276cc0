// Plain text through the X11 primary selection (the selection that selecting text sets and a
// middle click pastes). Text read or written is converted to the client's 7-bit ASCII.
//
// Threads: GUI thread only.
#pragma once

#include <wx/string.h>

typedef union _GdkEvent GdkEvent;

// The clipboard buffers' size: at most this many bytes minus one per transfer.
constexpr int VESK_CLIPBOARD_BYTES = 500000;

// 1 when text was read into out, 0 when the selection offers no text, offers it only in a form
// not read here (TEXT, COMPOUND_TEXT), its owner did not answer in time or refused, or a read
// is already waiting; then a non-null reason (of reason_size bytes) says which. The text is
// taken as UTF8_STRING when the selection offers it, else as STRING (Latin-1), and converted as
// selection_text.h says. A non-null cut is set to 1 when the text was longer than the buffer
// holds and out has only its beginning, else 0.
//
// The owner is another program, and may never answer: one read waits about two seconds in all
// for its answers; a long text that comes piece by piece is read on as long as no piece is more
// than that late, for twenty seconds at the most. Meanwhile the main loop runs (drawing, timers,
// the network), but keys and clicks are held back and handled, in order, once the read is over;
// whatever event handler the process has in place stays the one that handles them, and all else.
// A non-null held is told of each key press and button press as it is held back, in order, so
// that the caller can tell later what was current when it was typed: once for each read that
// holds it (a read begun while the keys of an earlier one are still to be handled holds those
// again).
class held_input_listener {
 public:
  virtual void input_held(const GdkEvent *event) = 0;

 protected:
  ~held_input_listener() = default;
};
int get_clipboard_data(wxString &out, int *cut = nullptr, char *reason = nullptr,
                       int reason_size = 0, held_input_listener *held = nullptr);
// For tests: the longest a text that keeps coming is read on (20 s outside tests).
void set_clipboard_longest_read_for_tests(double seconds);
void set_clipboard_data(const wxString &text);
