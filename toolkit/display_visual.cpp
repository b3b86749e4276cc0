/*
 * Asks GDK for the default screen's system visual and, when it is not TrueColor, describes the
 * display in words for the caller to show.
 */
#include "toolkit/display_visual.h"

#include <gdk/gdk.h>

#include <cstdio>

namespace {

const char *visual_class_name(GdkVisualType type) {
  switch (type) {
    case GDK_VISUAL_STATIC_GRAY: return "StaticGray";
    case GDK_VISUAL_GRAYSCALE: return "GrayScale";
    case GDK_VISUAL_STATIC_COLOR: return "StaticColor";
    case GDK_VISUAL_PSEUDO_COLOR: return "PseudoColor";
    case GDK_VISUAL_TRUE_COLOR: return "TrueColor";
    case GDK_VISUAL_DIRECT_COLOR: return "DirectColor";
  }
  // Reached only for a value outside the enumerators, so the %s below still gets a string.
  return "an unknown visual class";
}

}  // namespace

int vesk_display_visual_usable(char *reason, size_t size) {
  // Cleared first, so a result of 1 leaves an empty reason.
  if (reason && size) reason[0] = 0;
  // No GDK display: the toolkit draws elsewhere, and this check has nothing to say.
  GdkScreen *screen = gdk_screen_get_default();
  GdkVisual *visual = screen ? gdk_screen_get_system_visual(screen) : nullptr;
  if (!visual) return 1;
  const GdkVisualType type = gdk_visual_get_visual_type(visual);
  if (type == GDK_VISUAL_TRUE_COLOR) return 1;
  // With a null reason or size 0 the caller still gets the result, without the text.
  if (reason && size) {
    const char *name = gdk_display_get_name(gdk_screen_get_display(screen));
    std::snprintf(reason, size, "the display %s shows %s at depth %d", name ? name : "(unnamed)",
                  visual_class_name(type), gdk_visual_get_depth(visual));
  }
  return 0;
}
