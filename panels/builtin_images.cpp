/*
 * Turns the PNG bytes embedded in the program into bitmaps held in a global table, with one slot
 * per image index. A slot stays null when its bytes do not decode.
 */
#include "panels/builtin_images.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include "foundation/library_notify.h"
#include "toolkit/bitmap.h"

vesk_bitmap *builtin_bitmaps[BUILTIN_IMAGE_COUNT];

namespace {

vesk_bitmap *decode(int index) {
  const builtin_image_file &file = get_builtin_image_file(index);
  wxMemoryInputStream stream(file.bytes, file.length);
  wxImage image;
  if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG) || !image.IsOk()) {
    if (debug_level > 0)
      debug_printf("Error in load_builtin_images(), built-in image %s does not decode.\n",
                   file.name);
    return nullptr;
  }
  return new vesk_bitmap(image);
}

}  // namespace

void load_builtin_images() {
  static const int order[BUILTIN_IMAGE_COUNT] = {
      BUILTIN_LOGO, BUILTIN_SCROLL_LOCK, BUILTIN_ICON_NOT_WIELDING, BUILTIN_ICON_ASLEEP,
      BUILTIN_ICON_BURNING_HANDS, BUILTIN_ICON_SHOCKING_GRASP, BUILTIN_ICON_SICKENING_TOUCH};
  // Only empty slots are decoded, so a repeat call keeps the pointers already in the table and
  // tries again just those images that failed.
  for (int index : order)
    if (!builtin_bitmaps[index]) builtin_bitmaps[index] = decode(index);
}
