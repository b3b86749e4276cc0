/*
 * Picks a GL attribute list from a table of candidates and implements the canvas base class whose
 * windows are created with it. autodetect_gl_config fills gl_attributes, which the constructor
 * reads, so the check has to run before a window is built for its result to count. Each window
 * joins a shared set of live windows that the broadcasts walk, calling one hook per window. Camera
 * and projection values are kept in the window and turned into GL matrices by their setters, which
 * act on whichever context is current; on_paint makes the window's own context current and then
 * calls the subclass's render.
 */
#include "toolkit/gl_window.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "toolkit/glx_config_query.h"
#include "toolkit/live_window_set.h"
#include "toolkit/wx_app.h"

// The attribute codes of the wxWidgets GL encoding that the candidates use.
static_assert(WX_GL_RGBA == 1 && WX_GL_DOUBLEBUFFER == 4 && WX_GL_DEPTH_SIZE == 11 &&
                  WX_GL_SAMPLE_BUFFERS == 17 && WX_GL_SAMPLES == 18,
              "GL attribute codes changed");

// Sample count outweighs depth: 9 samples with 16 depth bits is tried before 4 samples with 32.
// The last row before the end marker asks for no more than RGBA and double buffering.
const vesk_gl_configuration gl_configurations[] = {
    {0, 1, 9, 32}, {0, 1, 9, 24}, {0, 1, 9, 16}, {0, 1, 4, 32}, {0, 1, 4, 24},
    {0, 1, 4, 16}, {0, 1, 0, 32}, {0, 1, 0, 24}, {0, 1, 0, 16}, {0, 0, 0, 32},
    {0, 0, 0, 24}, {0, 0, 0, 16}, {0, 0, 0, 0},  {1, 0, 0, 0},
};

// The first element doubles as the "found" flag: a chosen list starts with WX_GL_RGBA (1), and
// while it is 0 the constructor passes null instead of an empty list.
int gl_attributes[kGlAttributeCount];

namespace {

bool platform_display_query(const int *attributes) { return glx_display_supports(attributes); }

gl_display_query display_query = platform_display_query;

// Zero columns are left out of the list. {0, 1, 9, 32} becomes 1, 4, 17, 1, 18, 9, 11, 32, 0 and
// returns 9, the longest result possible; the count includes the terminating 0.
int build_attribute_list(const vesk_gl_configuration &row, int *list) {
  int n = 0;
  list[n++] = WX_GL_RGBA;
  list[n++] = WX_GL_DOUBLEBUFFER;
  if (row.sample_buffers) {
    list[n++] = WX_GL_SAMPLE_BUFFERS;
    list[n++] = 1;
  }
  if (row.samples) {
    list[n++] = WX_GL_SAMPLES;
    list[n++] = row.samples;
  }
  if (row.depth_bits) {
    list[n++] = WX_GL_DEPTH_SIZE;
    list[n++] = row.depth_bits;
  }
  list[n++] = 0;
  return n;
}

// Allocated once and never deleted, so a window destroyed late in the program's exit can still
// remove itself.
vesk_live_window_set<vesk_gl_window> &live_gl_windows() {
  static auto *set = new vesk_live_window_set<vesk_gl_window>;
  return *set;
}
// Makes the set exist from load time instead of from the first window.
const auto &live_gl_windows_at_load = live_gl_windows();

template <typename Operation>
void for_each_live(Operation operation) {
  live_gl_windows().for_each(operation);
}

}  // namespace

// Null restores the platform query, so display_query can be called without a check.
void set_gl_display_query(gl_display_query query) {
  display_query = query ? query : platform_display_query;
}

void autodetect_gl_config() {
  int found = 0;
  for (const vesk_gl_configuration *row = gl_configurations; row->end_marker == 0; row++) {
    int list[16];
    int count = build_attribute_list(*row, list);
    if (display_query(list)) {
      if (debug_level > 2)
        debug_printf(
            "autodetect_gl_config() - success for sample buffers %d, supersample count %d, depth "
            "buffer %d.%s\n",
            row->sample_buffers, row->samples, row->depth_bits, found ? "" : " (preferred)");
      // Only the first supported row is copied; the loop goes on so that the debug log covers the
      // remaining candidates too.
      if (!found) {
        count = std::min(count, kGlAttributeCount);
        // Clears what an earlier run may have left beyond the end of a shorter list.
        std::fill(gl_attributes, gl_attributes + kGlAttributeCount, 0);
        std::copy(list, list + count, gl_attributes);
        gl_attributes[kGlAttributeCount - 1] = 0;
      }
      found = 1;
    } else if (debug_level > 2) {
      debug_printf(
          "autodetect_gl_config() - failure for sample buffers %d, supersample count %d, depth "
          "buffer %d.\n",
          row->sample_buffers, row->samples, row->depth_bits);
    }
  }
  if (!found && debug_level > 0)
    debug_printf("Error in autodetect_gl_config() - no valid configurations found.\n");
}

wxBEGIN_EVENT_TABLE(vesk_gl_window, wxGLCanvas)
  EVT_PAINT(vesk_gl_window::on_paint)
  EVT_SIZE(vesk_gl_window::on_size)
  EVT_ERASE_BACKGROUND(vesk_gl_window::on_erase_background)
wxEND_EVENT_TABLE()

vesk_gl_window::vesk_gl_window(wxWindow *parent, wxWindowID id, const wxPoint &position,
                               const wxSize &size, long style, const wxString &name)
    : wxGLCanvas(parent, id, gl_attributes[0] ? gl_attributes : nullptr, position, size, style,
                 name) {
  live_gl_windows().add(this);
  context = new wxGLContext(this);
}

vesk_gl_window::~vesk_gl_window() {
  // Leaves the set first, so no broadcast reaches a window that is being torn down.
  live_gl_windows().remove(this);
  delete context;
}

void vesk_gl_window::button_font_changed() {}
void vesk_gl_window::button_theme_changed() {}
void vesk_gl_window::main_font_changed() {}
void vesk_gl_window::colors_changed() {}

// Both sizes are raised to at least 1. geometry_changed is called after a pure move as well, then
// with false.
void vesk_gl_window::place(int x, int y, int w, int h, bool keep_position) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  int old_w = 0, old_h = 0;
  // The old size has to be read before SetSize replaces it.
  GetSize(&old_w, &old_h);
  bool changed = w != old_w || h != old_h;
  // wxSIZE_ALLOW_MINUS_ONE makes a coordinate of -1 a real position; without it wxWidgets would
  // keep the current one.
  if (keep_position)
    SetSize(w, h);
  else
    SetSize(x, y, w, h, wxSIZE_ALLOW_MINUS_ONE);
  geometry_changed(changed);
}

void vesk_gl_window::set_position_and_size(int x, int y, int w, int h) { place(x, y, w, h, false); }

void vesk_gl_window::set_size(int w, int h) { place(0, 0, w, h, true); }

// Repaints nothing itself: the subclass is told that the size changed and reacts as it would to a
// real change.
void vesk_gl_window::redraw_all() { geometry_changed(true); }

void vesk_gl_window::Refresh(bool erase_background, const wxRect *rect) {
  wxGLCanvas::Refresh(erase_background, rect);
}

void vesk_gl_window::refresh() { Refresh(false); }

void vesk_gl_window::set_tooltip(const char *text) {
  if (text)
    tooltip_text = wxString::FromUTF8(text);
  else
    tooltip_text.clear();
  apply_tooltip();
}

// The text is kept while tooltips are off, so enabling them again needs no new set_tooltip.
void vesk_gl_window::set_tooltip_enabled(int value) {
  tooltip_enabled = value;
  apply_tooltip();
}

void vesk_gl_window::apply_tooltip() { vesk_wx_apply_tooltip(this, tooltip_enabled, tooltip_text); }

void vesk_gl_window::set_eye(const vesk_gl_point &point) {
  eye = point;
  apply_camera();
}

void vesk_gl_window::set_target_and_up(const vesk_gl_point &new_target, const vesk_gl_point &new_up) {
  target = new_target;
  up = new_up;
  apply_camera();
}

// Needs a current GL context, as do the setters that call it.
void vesk_gl_window::apply_camera() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);
}

// Ends in model-view mode, so matrix calls that follow do not alter the projection by accident.
void vesk_gl_window::apply_projection() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(fov, aspect_ratio(), near_plane, far_plane);
  glMatrixMode(GL_MODELVIEW);
}

void vesk_gl_window::set_fov(double degrees) {
  fov = degrees;
  apply_projection();
}

void vesk_gl_window::set_clip_planes(double new_near, double new_far) {
  near_plane = new_near;
  far_plane = new_far;
  apply_projection();
}

// The cast keeps the fraction: 300 x 200 gives 1.5. A height of 0 gives the width itself, which
// avoids a division by zero.
double vesk_gl_window::aspect_ratio(int x1, int y1, int x2, int y2) {
  int width = std::max(x2 - x1, 1);
  int height = y2 - y1;
  return height > 0 ? double(width) / height : double(width);
}

double vesk_gl_window::aspect_ratio() const {
  int width = 0, height = 0;
  GetClientSize(&width, &height);
  return aspect_ratio(0, 0, width, height);
}

// Resets both matrices, so the camera and the projection must be applied after this call, not
// before. GL_LEQUAL lets a later fragment of equal depth replace an earlier one.
void vesk_gl_window::setup_viewport(int x1, int y1, int x2, int y2) {
  glViewport(x1, y1, x2 - x1, y2 - y1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void vesk_gl_window::setup_viewport_full() {
  int width = 0, height = 0;
  GetClientSize(&width, &height);
  setup_viewport(0, 0, width, height);
}

double vesk_gl_window::projected_size(const vesk_gl_point &point, double size) const {
  double dx = point.x - eye.x, dy = point.y - eye.y, dz = point.z - eye.z;
  // The floor of 1 avoids a division by zero at the eye and caps the growth of very near objects.
  double d = std::max(1.0, std::sqrt(dx * dx + dy * dy + dz * dz));
  // Small-angle estimate in degrees (57.3 per radian). Size 0.5 at distance 2 gives about 14.3
  // degrees; with a fov of 45 and a client width of 400 the result is about 127 pixels.
  double angle = size * 57.3 / d;
  int width = 0, height = 0;
  GetClientSize(&width, &height);
  return width * angle / fov;
}

void vesk_gl_window::apply_tooltips_to_all() {
  for_each_live([](vesk_gl_window *w) { w->apply_tooltip(); });
}

void vesk_gl_window::broadcast_button_font_changed() {
  for_each_live([](vesk_gl_window *w) { w->button_font_changed(); });
}

void vesk_gl_window::broadcast_button_theme_changed() {
  for_each_live([](vesk_gl_window *w) { w->button_theme_changed(); });
}

void vesk_gl_window::broadcast_main_font_changed() {
  for_each_live([](vesk_gl_window *w) { w->main_font_changed(); });
}

void vesk_gl_window::broadcast_colors_changed() {
  for_each_live([](vesk_gl_window *w) { w->colors_changed(); });
}

int vesk_gl_window::live_count() { return live_gl_windows().count(); }

void vesk_gl_window::on_paint(wxPaintEvent &) {
  // Created even when nothing will be drawn, because wxWidgets requires a wxPaintDC in every paint
  // handler.
  wxPaintDC dc(this);
  if (!(IsShown() && IsShownOnScreen())) return;
  // Must precede render, whose GL calls would otherwise go to another window's context or to none.
  SetCurrent(*context);
  render(dc);
  glFlush();
  SwapBuffers();
}

// Does not call geometry_changed; that comes from place and redraw_all.
void vesk_gl_window::on_size(wxSizeEvent &) {}

// Handling the event without erasing keeps the background from being painted over the GL image,
// which would flicker.
void vesk_gl_window::on_erase_background(wxEraseEvent &) {}
