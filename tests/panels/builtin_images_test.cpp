/*
 * Loads the built-in images and checks each table row twice: the bitmap that load_builtin_images()
 * left in builtin_bitmaps for its size, and the file's own bytes, decoded again by wxImage, for
 * their alpha. Both decodings need a PNG handler, so that is arranged first. A second load at the
 * end must leave the logo's pointer as it was.
 */
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "panels/builtin_images.h"
#include "toolkit/bitmap.h"

namespace {

TEST(BuiltinImages, DecodeAtTheirSizesWithTransparentCorners) {
  // wxImage takes ownership of the handler added here; the lookup first keeps a second one from
  // being registered.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  load_builtin_images();
  const struct {
    int index, width, height;
  } table[] = {{BUILTIN_ICON_NOT_WIELDING, 17, 17}, {BUILTIN_ICON_ASLEEP, 17, 17},
               {BUILTIN_ICON_BURNING_HANDS, 17, 17}, {BUILTIN_ICON_SHOCKING_GRASP, 17, 17},
               {BUILTIN_ICON_SICKENING_TOUCH, 17, 17}, {BUILTIN_SCROLL_LOCK, 21, 21},
               {BUILTIN_LOGO, 172, 43}};
  for (const auto &row : table) {
    SCOPED_TRACE(get_builtin_image_file(row.index).name);
    vesk_bitmap *bitmap = builtin_bitmaps[row.index];
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), row.width);
    EXPECT_EQ(bitmap->GetHeight(), row.height);
    // The files are 8-bit RGBA: the drawing keeps its alpha, and the background is clear so
    // that the status bar's black shows through.
    wxImage image;
    const builtin_image_file &file = get_builtin_image_file(row.index);
    wxMemoryInputStream stream(file.bytes, file.length);
    ASSERT_TRUE(image.LoadFile(stream, wxBITMAP_TYPE_PNG));
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetAlpha(0, row.height - 1), 0);
    int opaque = 0;
    for (int y = 0; y < row.height; y++)
      for (int x = 0; x < row.width; x++) opaque += image.GetAlpha(x, y) == 255;
    // Integer division sets the bar: a 17 by 17 icon has 289 pixels, so more than 28 must be fully
    // opaque.
    EXPECT_GT(opaque, row.width * row.height / 10);
  }
  // A second call keeps the decoded bitmaps.
  vesk_bitmap *logo = builtin_bitmaps[BUILTIN_LOGO];
  load_builtin_images();
  EXPECT_EQ(builtin_bitmaps[BUILTIN_LOGO], logo);
}

}  // namespace
