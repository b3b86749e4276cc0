// Whether the X display supports a GL attribute list, answered from the frame-buffer
// configurations that the X server lists over GLX's own protocol.
//
// Asking the GL library (glXChooseFBConfig, which wxGLCanvas::IsDisplaySupported uses) loads the
// display's GL driver first, a large library whose loading is a good part of the client's
// start-up; the client never draws with GL. The server's list answers the same question for the
// attributes of the start-up check, with the matching rules of glXChooseFBConfig.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

// What the check asks of one configuration.
struct glx_criteria {
  int rgba = 0;            // RGBA colour (render type bit), not colour index
  int double_buffer = -1;  // -1 any, else exactly this
  int sample_buffers = 0;  // at least
  int samples = 0;         // at least
  int depth_size = 0;      // at least
};

// The fields of one server configuration that the matching reads.
struct glx_fb_config {
  uint32_t render_type = 0;
  uint32_t double_buffer = 0;
  uint32_t drawable_type = 0;
  uint32_t visual_id = 0;
  uint32_t stereo = 0;
  uint32_t level = 0;
  uint32_t transparent_type = 0;  // GLX_NONE is 0x8000
  uint32_t sample_buffers = 0;
  uint32_t samples = 0;
  uint32_t depth_size = 0;
};

// Reads a wxWidgets GL attribute list (0-terminated). 1 when it holds only RGBA, double
// buffering, sample buffers, samples and depth size; 0 for anything else.
int glx_parse_criteria(const int *wx_attributes, glx_criteria &out);
// glXChooseFBConfig's rules for these criteria and the defaults of everything else: a window
// can be drawn with it through an X visual, not stereo, main plane, no transparent pixel.
bool glx_config_matches(const glx_fb_config &config, const glx_criteria &criteria);
// The configurations of the default screen of the X display the GUI library uses, read once
// and kept; empty when the server has no GLX or could not be asked.
const std::vector<glx_fb_config> &glx_display_configs();
// 1 when the X display the GUI library uses offers GLX (as its server answered).
int glx_display_has_glx();
// True when some configuration matches; false on an X display without GLX. Lists the parse
// refuses, and displays that are not X displays or could not be asked, go to
// wxGLCanvas::IsDisplaySupported.
bool glx_display_supports(const int *wx_attributes);
