/*
 * Builds one theme object per theme code from a constant colour table and keeps track of which is
 * current. The whole set is made together at the first call to any of the public functions, and
 * lookup goes by code through that set. The current theme is a pointer into the same array, so
 * callers share the objects and get no copies. A change moves the pointer first and sends the
 * notice second, so a listener that asks for the current theme gets the new one.
 */
#include "toolkit/button_theme.h"

#include "foundation/library_notify.h"
#include "toolkit/look_notices.h"
#include "toolkit/theme_codes.h"

namespace {

// One row per colour role, one column per theme in the order of vesk_theme_codes.
constexpr vesk_rgb ROLE_COLORS[vesk_button_theme::COLOR_COUNT][VESK_THEME_COUNT] = {
    // 0: frame of panels
    {{192, 0, 0}, {160, 96, 64}, {192, 192, 0}, {144, 192, 0}, {0, 192, 0}, {48, 144, 192}, {48, 48, 192}, {192, 96, 192}, {192, 192, 192}},
    // 1: lit: face
    {{80, 0, 0}, {80, 48, 32}, {96, 96, 96}, {72, 96, 0}, {0, 80, 0}, {0, 64, 80}, {0, 0, 80}, {80, 0, 80}, {80, 80, 80}},
    // 2: lit: label
    {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 0}, {255, 255, 255}, {255, 255, 255}},
    // 3: lit, hover: frame
    {{96, 96, 96}, {96, 96, 96}, {192, 192, 0}, {144, 192, 0}, {48, 96, 48}, {48, 144, 192}, {48, 48, 192}, {96, 48, 96}, {128, 128, 128}},
    // 4: lit, hover: face
    {{64, 0, 0}, {64, 48, 32}, {64, 64, 64}, {48, 64, 0}, {0, 64, 0}, {0, 48, 64}, {0, 0, 64}, {64, 0, 64}, {64, 64, 64}},
    // 5: lit, hover: label
    {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 0}, {255, 255, 255}, {255, 255, 255}},
    // 6: unlit: face
    {{48, 0, 0}, {48, 32, 16}, {48, 48, 48}, {32, 48, 0}, {0, 48, 0}, {0, 32, 48}, {0, 0, 48}, {48, 0, 48}, {48, 48, 48}},
    // 7: unlit: label
    {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 0}, {255, 255, 255}, {255, 255, 255}},
    // 8: unlit, hover: frame
    {{128, 128, 128}, {128, 128, 128}, {255, 255, 0}, {192, 255, 0}, {64, 128, 64}, {144, 192, 255}, {64, 64, 255}, {128, 64, 128}, {128, 128, 128}},
    // 9: unlit, hover: face
    {{64, 0, 0}, {64, 48, 32}, {64, 64, 64}, {48, 64, 0}, {0, 64, 0}, {0, 48, 64}, {0, 0, 64}, {64, 0, 64}, {64, 64, 64}},
    // 10: unlit, hover: label
    {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 0}, {255, 255, 255}, {255, 255, 255}},
    // 11: pressed, hover: frame
    {{64, 64, 64}, {64, 64, 64}, {128, 128, 0}, {96, 128, 0}, {32, 64, 32}, {0, 96, 128}, {0, 0, 128}, {64, 32, 64}, {64, 64, 64}},
    // 12: pressed: face
    {{48, 0, 0}, {48, 32, 16}, {48, 48, 48}, {32, 48, 0}, {0, 48, 0}, {0, 32, 48}, {0, 0, 48}, {48, 0, 48}, {32, 32, 32}},
    // 13: pressed: label
    {{192, 192, 192}, {192, 192, 192}, {192, 192, 192}, {192, 192, 192}, {192, 192, 192}, {192, 192, 192}, {192, 192, 192}, {192, 192, 192}, {192, 192, 192}},
    // 14: toggled on: face
    {{48, 0, 0}, {48, 32, 16}, {48, 48, 48}, {32, 48, 0}, {0, 48, 0}, {0, 32, 48}, {0, 0, 48}, {48, 0, 48}, {48, 48, 48}},
    // 15: toggled on: label
    {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 0}, {255, 255, 255}, {255, 255, 255}},
    // 16: toggled on, hover: frame
    {{96, 96, 96}, {96, 96, 96}, {192, 192, 0}, {144, 192, 0}, {48, 96, 48}, {0, 144, 192}, {0, 0, 192}, {96, 48, 96}, {96, 96, 96}},
    // 17: toggled on, hover: face
    {{32, 0, 0}, {32, 24, 16}, {32, 32, 32}, {16, 32, 0}, {0, 32, 0}, {0, 24, 32}, {0, 0, 32}, {32, 0, 32}, {32, 32, 32}},
    // 18: toggled on, hover: label
    {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 0}, {255, 255, 255}, {255, 255, 255}},
    // 19: disabled: face
    {{32, 0, 0}, {32, 24, 16}, {32, 32, 32}, {16, 32, 0}, {0, 32, 0}, {0, 24, 32}, {0, 0, 32}, {32, 0, 32}, {32, 32, 32}},
    // 20: disabled: label
    {{96, 96, 96}, {96, 96, 96}, {96, 96, 96}, {96, 96, 96}, {96, 96, 96}, {96, 96, 96}, {96, 96, 96}, {96, 96, 96}, {96, 96, 96}},
};

// current points into this object's own themes array, so pass the object by reference: in a copy
// it would still point into the original.
struct button_themes {
  vesk_button_theme themes[VESK_THEME_COUNT];
  vesk_button_theme *current = nullptr;

  // The table is indexed by role and then theme, a theme by role alone, so the loops turn it
  // round: themes[2].colors[0] takes ROLE_COLORS[0][2], which is {192, 192, 0}.
  button_themes() {
    for (int t = 0; t < VESK_THEME_COUNT; t++) {
      for (int role = 0; role < vesk_button_theme::COLOR_COUNT; role++)
        themes[t].colors[role] = ROLE_COLORS[role][t];
      // Codes, names and colour columns share the index t; reordering one of them alone would pair
      // a code with another theme's colours.
      themes[t].code = vesk_theme_codes[t];
      themes[t].name = vesk_theme_names[t];
    }
    // Has to follow the loop, because find compares the codes filled in there. The grey code must
    // be among vesk_theme_codes, as get_button_theme dereferences current without a test.
    current = find(VESK_THEME_GREY);
  }

  vesk_button_theme *find(int code) {
    for (auto &theme : themes)
      if (theme.code == code) return &theme;
    return nullptr;
  }
};

button_themes &all_themes() {
  // Never deleted, so references handed out stay valid even while static objects are destroyed at
  // exit.
  static button_themes *themes = new button_themes;
  return *themes;
}

}  // namespace

// The reference stays with the theme that was current at the call; after a change, callers must
// ask again. Writing through it alters the shared theme and sends no notice.
vesk_button_theme &get_button_theme() { return *all_themes().current; }

const vesk_button_theme *find_button_theme(int code) { return all_themes().find(code); }

void set_button_theme_color(int code) {
  button_themes &themes = all_themes();
  vesk_button_theme *theme = themes.find(code);
  if (!theme) {
    if (debug_level > 1) debug_printf("Error in set_button_theme_color() - null theme for index %d.\n", code);
    theme = themes.find(VESK_THEME_GREY);
  }
  // Each theme exists once, so comparing addresses is enough. An unknown code while grey is
  // current also ends here, without a notice.
  if (theme == themes.current) return;
  themes.current = theme;
  notify_button_theme_changed();
}
