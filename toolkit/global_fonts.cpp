/*
 * Holds two shared fonts as function-local statics and sends each change through the matching
 * notification. The setters alter the font object in place, so a reference obtained earlier keeps
 * pointing at the current font. Each setter notifies last, so a listener that reads the font back
 * finds the new value.
 */
#include "toolkit/global_fonts.h"

#include "toolkit/look_notices.h"

namespace {

constexpr int DEFAULT_POINTS = 8;

vesk_font *make_default_font() {
  return new vesk_font(DEFAULT_POINTS, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                       wxFONTWEIGHT_NORMAL, false, wxEmptyString, wxFONTENCODING_DEFAULT);
}

}  // namespace

// Never destroyed: windows may still draw with them while the program winds down.
vesk_font &get_button_font() {
  static vesk_font *font = make_default_font();
  return *font;
}

vesk_font &get_main_font() {
  static vesk_font *font = make_default_font();
  return *font;
}

void set_button_font(const wxFont &font) {
  get_button_font() = font;
  notify_button_font_changed();
}

void set_main_font(const wxFont &font) {
  get_main_font() = font;
  notify_main_font_changed();
}

int change_button_font(const wxFont &font) {
  // The comparison has to come before the assignment, since set_button_font notifies without
  // looking for a difference.
  if (get_button_font() == font) return 0;
  set_button_font(font);
  return 1;
}

int change_main_font(const wxFont &font) {
  if (get_main_font() == font) return 0;
  set_main_font(font);
  return 1;
}

void set_button_font_from(const vesk_font &font) {
  get_button_font().copy_from(font);
  notify_button_font_changed();
}

void set_main_font_from(const vesk_font &font) {
  get_main_font().copy_from(font);
  notify_main_font_changed();
}

int get_button_font_size() { return get_button_font().GetPointSize(); }

int get_main_font_size() { return get_main_font().GetPointSize(); }

void set_button_font_size(int points) {
  // Returns before touching the font: on a fresh 8-point font, asking for 8 or 0 does nothing,
  // while 9 resizes and notifies.
  if (points < 1 || points == get_button_font_size()) return;
  get_button_font().SetPointSize(points);
  notify_button_font_changed();
}

void set_main_font_size(int points) {
  if (points < 1 || points == get_main_font_size()) return;
  get_main_font().SetPointSize(points);
  notify_main_font_changed();
}

int get_main_font_compact() { return get_main_font().compact; }

void set_main_font_compact(int flag) {
  // Compares numbers, not truth values: with 1 stored, passing 2 counts as a change and notifies.
  if (flag == get_main_font().compact) return;
  get_main_font().compact = flag;
  notify_main_font_changed();
}

