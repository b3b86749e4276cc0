// The OpenGL counterpart of the embedded window, and the start-up check that picks the GL
// attribute list the display supports. The client runs only the check and the (empty) broadcasts;
// the canvas class is offered for GL panels.
//
// Threads: GUI thread only.
#pragma once

#include <wx/dcclient.h>
#include <wx/glcanvas.h>

// One candidate of the start-up check: end marker, sample buffers, samples, depth bits.
struct vesk_gl_configuration {
  int end_marker;
  int sample_buffers;
  int samples;
  int depth_bits;
};

// Candidates in order of preference, ended by a row whose end marker is 1.
extern const vesk_gl_configuration gl_configurations[];
constexpr int kGlAttributeCount = 64;
// The chosen attribute list in the wxWidgets encoding, 0-terminated; all zero until the check
// has found a supported row. Every vesk_gl_window is created with it.
extern int gl_attributes[kGlAttributeCount];

// Asks the platform whether the display supports an attribute list. Replaceable for tests;
// by default glx_display_supports, which answers as wxGLCanvas::IsDisplaySupported does
// without loading the GL driver.
typedef bool (*gl_display_query)(const int *attributes);
void set_gl_display_query(gl_display_query query);

// Tries every candidate; the first supported one becomes gl_attributes. When none is
// supported, writes the error line (debug_level above 0) and leaves gl_attributes alone.
void autodetect_gl_config();

struct vesk_gl_point {
  double x, y, z;
};

class vesk_gl_window : public wxGLCanvas {
 public:
  vesk_gl_window(wxWindow *parent, wxWindowID id, const wxPoint &position = wxDefaultPosition,
                 const wxSize &size = wxDefaultSize, long style = 0,
                 const wxString &name = "vesk_gl_window");
  ~vesk_gl_window() override;

  virtual void geometry_changed(bool size_changed) = 0;
  virtual void render(wxPaintDC &dc) = 0;
  virtual void button_font_changed();
  virtual void button_theme_changed();
  virtual void main_font_changed();
  virtual void colors_changed();
  virtual void set_position_and_size(int x, int y, int w, int h);
  virtual void set_size(int w, int h);
  virtual void redraw_all();

  void Refresh(bool erase_background = true, const wxRect *rect = nullptr) override;
  void refresh();

  void set_tooltip(const char *text);
  void set_tooltip_enabled(int value);
  void apply_tooltip();

  void set_eye(const vesk_gl_point &point);
  void set_target_and_up(const vesk_gl_point &target, const vesk_gl_point &up);
  // Model-view := identity, then the look-at transform.
  void apply_camera();
  void set_fov(double degrees);
  void set_clip_planes(double near_plane, double far_plane);
  // max(width, 1) / height when the height is positive, else max(width, 1).
  double aspect_ratio() const;
  static double aspect_ratio(int x1, int y1, int x2, int y2);
  void setup_viewport(int x1, int y1, int x2, int y2);
  void setup_viewport_full();
  // On-screen size in pixels of an object of the given size at the point.
  double projected_size(const vesk_gl_point &point, double size) const;

  static void apply_tooltips_to_all();
  static void broadcast_button_font_changed();
  static void broadcast_button_theme_changed();
  static void broadcast_main_font_changed();
  static void broadcast_colors_changed();
  static int live_count();

 private:
  void apply_projection();
  void place(int x, int y, int w, int h, bool keep_position);
  void on_paint(wxPaintEvent &event);
  void on_size(wxSizeEvent &event);
  void on_erase_background(wxEraseEvent &event);

  wxString tooltip_text;
  int tooltip_enabled = 1;
  double fov = 45.0;
  double near_plane = 1.0;
  double far_plane = 100.0;
  vesk_gl_point eye{0, 0, 2.0};
  vesk_gl_point target{0, 0, 0};
  vesk_gl_point up{0, 1.0, 0};
  wxGLContext *context = nullptr;

  wxDECLARE_EVENT_TABLE();
};
