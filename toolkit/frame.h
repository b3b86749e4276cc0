// A top-level frame whose size events become one hook; the main window, the popup windows and
// the automap frame derive from it.
//
// A frame costs no more than the screen can show. It is never larger than the X screen (the root
// window, which spans every monitor): a resizable frame hints the screen's size to the window
// manager as its largest, following the screen as it changes, and every larger size it is given
// (by a tool or a script, with or without a window manager) is answered by asking for the
// screen's size (a frame of fixed size: its own) again. A window manager that keeps the frame
// larger all the same is said once in the log.
// Whatever of a frame lies off the screen (a window manager that gives it more all the same, a
// frame moved partly beyond an edge) is neither drawn nor put: what the toolkit repaints is cut
// to the part on the screen, its double buffer included, and a move or a change of the screen
// that brings more of the frame into view repaints that part then.
//
// GUI thread only.
#pragma once

#include <wx/frame.h>

#include <memory>

class wxDC;
class wxRegion;
typedef struct _GdkScreen GdkScreen;
typedef struct _GdkWindow GdkWindow;
struct vesk_least_size;

// Where a frame shows on the screen: (x, y) is the top-left corner of the frame that the window
// manager draws around it (its outer position), width x height the size of its inside (the
// client area). Both are what X gives back for a mapped frame under any manager and with any
// decorations, and what a frame given them (SetClientSize, show_at) shows at again, so a
// placement read, stored and given back neither wanders nor grows or shrinks.
struct vesk_frame_placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class vesk_frame : public wxFrame {
 public:
  // The window name becomes "vesk frame " followed by the title; the frame takes the
  // application's icons when any were added.
  vesk_frame(wxWindow *parent, wxWindowID id, const wxString &title,
             const wxPoint &position = wxDefaultPosition, const wxSize &size = wxDefaultSize,
             long style = wxDEFAULT_FRAME_STYLE);

  ~vesk_frame() override;

  // Every size event of the frame arrives here.
  virtual void notify_of_resize(wxSizeEvent &event) = 0;
  // Called last by a subclass's paint handler; does nothing here.
  void paint_hook(wxDC &dc);
  // Inside a paint handler: rest := what the platform asks to repaint less what lies under the
  // shown embedded windows that paint all their pixels opaquely, the part where the frame's own
  // drawing shows. The platform repaints the frame wherever any child changed, so the frame's
  // paint handler asks this first, and draws nothing when rest is empty. 0 when the platform's
  // region is not known exactly (rest is then left empty).
  int paint_region_outside_panels(wxRegion &rest) const;

  // 1 with where the frame shows, while it is shown and the window manager has mapped it; 0,
  // out untouched, while it is hidden or iconized, or its map is still on its way.
  int get_placement(vesk_frame_placement &out) const;
  // 1 from the frame's map (the window manager has framed and placed it) until it is hidden.
  int is_mapped() const { return mapped; }
  // Shows the hidden frame with its outer top-left corner at (x, y), at the size its inside was
  // given. A frame already shown is moved, as the manager reads the move of a mapped window.
  void show_at(int x, int y);

 protected:
  // The window manager (or the X server, without one) has mapped the frame, each time it does.
  virtual void notify_of_map() {}
  // The frame lays its menu bar out at any size it is given: see the source.
  void AttachMenuBar(wxMenuBar *bar) override;
  void DetachMenuBar() override;

 private:
  void on_size(wxSizeEvent &event);
  // The frame's largest size: the screen's, hinted to the window manager where the frame can be
  // resized (a frame of fixed size hints its own size as its largest already).
  void hint_screen_size();
  // Given width x height, more than its largest size: asks for what of it fits on the screen (a
  // frame of fixed size: for its own size).
  void keep_within_screen(int width, int height);
  // The largest size the frame may have: the screen's, or the least size hinted where that is
  // larger. 0 when there is no screen.
  int largest_size(int *width, int *height) const;
  // Repaints the part of the frame that the screen shows now and did not before.
  void paint_newly_on_screen();
  void hold_menu_bar();
  void release_menu_bar();
  // Tells the window manager the frame's least size (the menu bar's, past GTK: see the source).
  void hint_least_size();
  // Takes the least size's registration off the frame's window.
  void unregister_least_size();
#ifdef __WXGTK3__
  static void frame_allocated(GtkWidget *widget, void *allocation, vesk_frame *frame);
  static int frame_configured(GtkWidget *widget, void *event, vesk_frame *frame);
  static void frame_realized(GtkWidget *widget, vesk_frame *frame);
  static void screen_resized(GdkScreen *screen, vesk_frame *frame);
  // Follows the size of screen (null: none).
  void watch_screen(GdkScreen *screen);
  static int frame_mapped(GtkWidget *widget, void *event, vesk_frame *frame);
  static void frame_hidden(GtkWidget *widget, vesk_frame *frame);
#endif
  // Rewrites the hint when something else has written the frame's size hints.
  struct hints_watch;

  // The least sizes of the menu bar (x, y) and of the whole frame as GTK sees it (width,
  // height) when the window manager was last told of the frame's least size.
  wxRect hinted_sizes;
  // 1 when the hint is to be written again though the least sizes did not change: someone else
  // wrote the hints, the largest size changed, or (where GTK's own writes do not carry the least
  // size) the frame was configured.
  int hints_stale = 1;
  // The least size hinted, registered with the frame's window so that GTK's own writes of the
  // hints carry it too (toolkit/least_size_hint.h), with the X request number of the last write
  // that did; and the window it is registered with, and whether the filter that notices other
  // writes of the hints is installed.
  std::unique_ptr<vesk_least_size> least_hint;
  GdkWindow *least_hint_window = nullptr;
  int watching_hints = 0;
  // 1 from the frame's map until it is hidden (not iconized): the window manager has framed
  // and placed it.
  int mapped = 0;
  // The largest size last hinted (0 x 0: none yet), and the part of the frame the screen showed
  // at its last change of place, size or screen (in the frame's own coordinates).
  wxSize hinted_most;
  wxRect on_screen;
  // The size beyond the largest that was last answered with a request, and how often in a row;
  // a window manager that answers each request with the size it keeps is asked this often.
  static constexpr int kMostAnswers = 3;
  wxSize answered_beyond;
  int answers = 0;
  // 1 once the log has said that a window manager keeps the frame larger.
  int said_kept_larger = 0;
  // The screen whose size changes the frame follows, while it follows one.
  GdkScreen *watched_screen = nullptr;

  wxDECLARE_EVENT_TABLE();
};
