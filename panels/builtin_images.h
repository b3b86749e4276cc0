// The seven small images stored inside the program: the status bar's five state icons, its
// scroll-lock icon and the logo on the main window's background. They are PNG files (8-bit
// RGBA) embedded by the build and decoded once at start-up.
//
// Threads: GUI thread only. Ownership: the decoded bitmaps live until the program ends.
#pragma once

class vesk_bitmap;

enum builtin_image_index {
  BUILTIN_ICON_NOT_WIELDING = 0,  // 17 x 17, state icons 0 to 4 of the status bar
  BUILTIN_ICON_ASLEEP = 1,
  BUILTIN_ICON_BURNING_HANDS = 2,
  BUILTIN_ICON_SHOCKING_GRASP = 3,
  BUILTIN_ICON_SICKENING_TOUCH = 4,
  BUILTIN_SCROLL_LOCK = 5,        // 21 x 21
  BUILTIN_LOGO = 6,               // 172 x 43
  BUILTIN_IMAGE_COUNT = 7
};

// The embedded bytes of one PNG file (index 0..6).
struct builtin_image_file {
  const unsigned char *bytes;
  int length;
  const char *name;
};
const builtin_image_file &get_builtin_image_file(int index);

// Filled by load_builtin_images; an entry whose file does not decode stays null, and every user
// checks for that.
extern vesk_bitmap *builtin_bitmaps[BUILTIN_IMAGE_COUNT];

// Decodes the seven images (logo, scroll lock, then the icons). Needs the PNG handler to be
// registered with the toolkit's image class first. Calling it again replaces nothing.
void load_builtin_images();
