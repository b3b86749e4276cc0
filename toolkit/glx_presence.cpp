#include "toolkit/glx_presence.h"

#include <wx/utils.h>
// After the GUI library's headers: the X11 headers define macros (None, Bool, Status) that
// would clash with them.
#include <GL/glx.h>

int display_has_glx() {
  const wxDisplayInfo info = wxGetDisplayInfo();
  if (info.type != wxDisplayX11 || !info.dpy) return 0;
  int error_base = 0;
  int event_base = 0;
  return glXQueryExtension(static_cast<Display *>(info.dpy), &error_base, &event_base) ? 1 : 0;
}
