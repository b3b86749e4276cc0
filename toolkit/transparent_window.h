// A layout group without a window of its own: it remembers a rectangle and a shown flag inside
// a parent window and leaves placing and showing its children there to the subclass. The
// parent window is not owned. GUI thread only.
#pragma once

class wxWindow;

class vesk_transparent_window {
 public:
  explicit vesk_transparent_window(wxWindow *parent);
  virtual ~vesk_transparent_window();

  virtual void show(bool value) = 0;
  virtual void layout(int x, int y, int w, int h) = 0;

  // Stores the rectangle, then layout.
  void set_position_and_size(int x, int y, int w, int h);
  // Stores the flag, then show, even when nothing changed.
  void set_shown(int value);

 protected:
  int x = 0;
  int y = 0;
  int w = 10;
  int h = 10;
  int shown = 1;
  wxWindow *parent;
};
