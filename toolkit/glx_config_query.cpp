/*
 * Answers whether a GL attribute list is usable by reading the X server's frame-buffer
 * configurations over XCB and matching them in this process. The read happens on the first
 * question and its result is shared by the later ones. A query first settles whether the server
 * was reached and has GLX, then parses the attribute list into criteria and tries the
 * configurations until one matches. If the server was not reached or the list does not parse,
 * wxWidgets' own check answers instead.
 */
#include "toolkit/glx_config_query.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <wx/glcanvas.h>
#include <wx/utils.h>
#include <xcb/glx.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// One configuration's properties arrive as (attribute, value) pairs.
void set_property(glx_fb_config &config, uint32_t attribute, uint32_t value) {
  // An attribute without a case is dropped, and a field whose attribute does not arrive keeps the
  // value the caller gave it.
  switch (attribute) {
    case GLX_RENDER_TYPE: config.render_type = value; break;
    case GLX_DOUBLEBUFFER: config.double_buffer = value; break;
    case GLX_DRAWABLE_TYPE: config.drawable_type = value; break;
    case GLX_VISUAL_ID: config.visual_id = value; break;
    case GLX_STEREO: config.stereo = value; break;
    case GLX_LEVEL: config.level = value; break;
    case GLX_TRANSPARENT_TYPE: config.transparent_type = value; break;
    case GLX_SAMPLE_BUFFERS: config.sample_buffers = value; break;
    case GLX_SAMPLES: config.samples = value; break;
    case GLX_DEPTH_SIZE: config.depth_size = value; break;
    default: break;
  }
}

// The two flags are separate because a server known to lack GLX gives a firm no, while one that
// could not be reached leaves the question to wxWidgets.
struct server_configs {
  bool read = false;  // false: not an X display, or it could not be asked
  bool glx = false;   // the server offers GLX
  std::vector<glx_fb_config> list;
};

// Asks the server on a connection of our own, so that nothing here disturbs the GUI library's.
server_configs read_configs() {
  server_configs result;
  std::vector<glx_fb_config> &configs = result.list;
  const wxDisplayInfo info = wxGetDisplayInfo();
  if (info.type != wxDisplayX11 || !info.dpy) return result;
  Display *display = static_cast<Display *>(info.dpy);
  // DisplayString is the name the GUI library's display was opened with, so this second connection
  // reaches the same server.
  xcb_connection_t *connection = xcb_connect(DisplayString(display), nullptr);
  if (xcb_connection_has_error(connection)) {
    // xcb_connect returns an object even when it fails, and that object still has to be released.
    xcb_disconnect(connection);
    return result;
  }
  result.read = true;
  // This reply belongs to the connection's cache: it must not be freed, and it has to be read
  // before the disconnect.
  const xcb_query_extension_reply_t *glx = xcb_get_extension_data(connection, &xcb_glx_id);
  result.glx = glx && glx->present;
  if (result.glx) {
    xcb_glx_get_fb_configs_cookie_t cookie =
        xcb_glx_get_fb_configs(connection, static_cast<uint32_t>(DefaultScreen(display)));
    // The reply is malloc memory owned by the caller, hence free as the deleter.
    std::unique_ptr<xcb_glx_get_fb_configs_reply_t, decltype(&free)> reply(
        xcb_glx_get_fb_configs_reply(connection, cookie, nullptr), &free);
    if (reply) {
      const uint32_t *pairs = xcb_glx_get_fb_configs_property_list(reply.get());
      const int length = xcb_glx_get_fb_configs_property_list_length(reply.get());
      const uint32_t count = reply->num_FB_configs, properties = reply->num_properties;
      // The list is a flat run of 32-bit words, two per property. For 3 configurations of 4
      // properties it must hold 24 words; a shorter list is skipped whole, so the loops below
      // cannot read past its end.
      if (static_cast<uint64_t>(count) * properties * 2 <= static_cast<uint64_t>(length)) {
        for (uint32_t i = 0; i < count; i++) {
          glx_fb_config config;
          // GLX_NONE is not zero, so with the field's default a configuration that reports no
          // transparency property would fail the match.
          config.transparent_type = GLX_NONE;
          for (uint32_t j = 0; j < properties; j++) {
            // With 4 properties, the pair for i = 2 and j = 1 starts at word (2 * 4 + 1) * 2 = 18.
            const uint32_t *pair = pairs + (static_cast<size_t>(i) * properties + j) * 2;
            set_property(config, pair[0], pair[1]);
          }
          configs.push_back(config);
        }
      }
    }
  }
  xcb_disconnect(connection);
  return result;
}

const server_configs &configs_once() {
  // The object is never deleted, so references to its list stay valid until the process ends.
  static const server_configs *configs = new server_configs(read_configs());
  return *configs;
}

}  // namespace

int glx_parse_criteria(const int *list, glx_criteria &out) {
  // Resetting first makes the result independent of earlier contents. A refused list can leave out
  // partly filled, so it is meaningful only after a 1.
  out = glx_criteria();
  // A null list counts as an empty one and gives 1 with the default criteria.
  for (int i = 0; list && list[i]; i++) {
    switch (list[i]) {
      case WX_GL_RGBA: out.rgba = 1; break;
      case WX_GL_DOUBLEBUFFER: out.double_buffer = 1; break;
      // The increment steps onto the value, and the loop's own step then reaches the next
      // attribute: WX_GL_RGBA, WX_GL_DEPTH_SIZE, 16, 0 gives rgba 1 and depth_size 16.
      case WX_GL_SAMPLE_BUFFERS: out.sample_buffers = list[++i]; break;
      case WX_GL_SAMPLES: out.samples = list[++i]; break;
      case WX_GL_DEPTH_SIZE: out.depth_size = list[++i]; break;
      default: return 0;
    }
    // After a plain flag this is the flag itself and not zero. After an attribute with a value, an
    // explicit 0 looks like the terminator and is refused as well.
    if (!list[i]) return 0;  // a value was missing
  }
  return 1;
}

bool glx_config_matches(const glx_fb_config &c, const glx_criteria &want) {
  // Render and drawable types are bit masks, so a configuration offering more than the wanted kind
  // still passes.
  if (want.rgba && !(c.render_type & GLX_RGBA_BIT)) return false;
  if (want.double_buffer >= 0 && c.double_buffer != static_cast<uint32_t>(want.double_buffer))
    return false;
  if (!(c.drawable_type & GLX_WINDOW_BIT) || c.visual_id == 0) return false;
  if (c.stereo || c.level || c.transparent_type != GLX_NONE) return false;
  return c.sample_buffers >= static_cast<uint32_t>(want.sample_buffers) &&
         c.samples >= static_cast<uint32_t>(want.samples) &&
         c.depth_size >= static_cast<uint32_t>(want.depth_size);
}

const std::vector<glx_fb_config> &glx_display_configs() { return configs_once().list; }

int glx_display_has_glx() {
  const server_configs &configs = configs_once();
  return configs.read && configs.glx;
}

bool glx_display_supports(const int *wx_attributes) {
  glx_criteria want;
  const server_configs &configs = configs_once();
  // wxWidgets' own query takes GLX for granted: without it, it stops on a failed assertion.
  if (configs.read && !configs.glx) return false;
  if (!configs.read || !glx_parse_criteria(wx_attributes, want))
    return wxGLCanvas::IsDisplaySupported(wx_attributes);
  for (const glx_fb_config &config : glx_display_configs())
    if (glx_config_matches(config, want)) return true;
  return false;
}
