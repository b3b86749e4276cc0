// The two program-wide fonts: the button font (buttons, tabs, panel labels) and the main font
// (text views, the command line, popup windows). Each is created on first use at 8 points,
// teletype family, normal style and weight, compact off, and lives until the process ends.
//
// Every change tells the live windows (button_font_changed or main_font_changed); the size and
// compact setters do so only when the value differs. Sizes below 1 point are ignored (the
// platform refuses them). GUI thread only.
#pragma once

#include <wx/font.h>

#include "toolkit/font.h"

vesk_font &get_button_font();
vesk_font &get_main_font();

// Takes over the given font (the compact flag stays), rebuilds the glyphs and notifies, even
// when nothing differs.
void set_button_font(const wxFont &font);
void set_main_font(const wxFont &font);
// Takes over the given font only when it differs from the current one (face, size, style,
// weight, underline, ...): then rebuilds the glyphs, notifies and gives 1; otherwise nothing
// is rendered or told, and 0.
int change_button_font(const wxFont &font);
int change_main_font(const wxFont &font);
// The same as set_*_font, copying the compact flag too.
void set_button_font_from(const vesk_font &font);
void set_main_font_from(const vesk_font &font);

int get_button_font_size();
int get_main_font_size();
void set_button_font_size(int points);
void set_main_font_size(int points);

int get_main_font_compact();
void set_main_font_compact(int flag);

