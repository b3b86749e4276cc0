// A top-level frame whose size events become one hook; the main window, the popup windows and
// the automap frame derive from it. GUI thread only.
#pragma once

#include <wx/frame.h>

class wxDC;
class wxRegion;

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

 protected:
  // The frame lays its menu bar out at any size it is given: see the source.
  void AttachMenuBar(wxMenuBar *bar) override;
  void DetachMenuBar() override;

 private:
  void on_size(wxSizeEvent &event);
  void hold_menu_bar();
  void release_menu_bar();
  // Tells the window manager the frame's least size (the menu bar's, past GTK: see the source).
  void hint_least_size();
#ifdef __WXGTK3__
  static void frame_allocated(GtkWidget *widget, void *allocation, vesk_frame *frame);
  static int frame_configured(GtkWidget *widget, void *event, vesk_frame *frame);
#endif
  // Rewrites the hint when something else has written the frame's size hints.
  struct hints_watch;

  // The least sizes of the menu bar (x, y) and of the whole frame as GTK sees it (width,
  // height) when the window manager was last told of the frame's least size.
  wxRect hinted_sizes;
  // 1 when GTK may have written its own hints since: the frame was configured.
  int hints_stale = 1;
  // The X request number of the last least-size hint written, and whether the filter that
  // notices other writes of the hints is installed.
  unsigned long hint_request = 0;
  int watching_hints = 0;

  wxDECLARE_EVENT_TABLE();
};
