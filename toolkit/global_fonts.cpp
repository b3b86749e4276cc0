#include "toolkit/global_fonts.h"

#include "foundation/string_buffer.h"
#include "toolkit/look_notices.h"
#include "toolkit/wx_string_ascii.h"

namespace {

constexpr int DEFAULT_POINTS = 8;

vesk_font *make_default_font() {
  return new vesk_font(DEFAULT_POINTS, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                       wxFONTWEIGHT_NORMAL, false, wxEmptyString, wxFONTENCODING_DEFAULT);
}

void describe(const vesk_font &font, std::string &description, int &size) {
  vesk_fixed_string text;
  wxstring_to_ascii(font.GetNativeFontInfoDesc(), text);
  description.assign(text.data(), text.length());
  size = font.GetPointSize();
}

// The font of the description at the size, or false when the description is empty or unreadable.
bool font_from_description(const char *description, wxFont *font) {
  if (!description || !*description) return false;
  wxFont parsed;
  if (!parsed.SetNativeFontInfo(wxString::FromUTF8(description)) || !parsed.IsOk()) return false;
  *font = parsed;
  return true;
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
  if (points == get_button_font_size()) return;
  get_button_font().SetPointSize(points);
  notify_button_font_changed();
}

void set_main_font_size(int points) {
  if (points == get_main_font_size()) return;
  get_main_font().SetPointSize(points);
  notify_main_font_changed();
}

int get_main_font_compact() { return get_main_font().compact; }

void set_main_font_compact(int flag) {
  if (flag == get_main_font().compact) return;
  get_main_font().compact = flag;
  notify_main_font_changed();
}

void get_main_font_description(std::string &description, int &size) {
  describe(get_main_font(), description, size);
}

void get_button_font_description(std::string &description, int &size) {
  describe(get_button_font(), description, size);
}

void apply_main_font_description(const char *description, int size) {
  wxFont font;
  if (!font_from_description(description, &font)) {
    if (size >= 1) set_main_font_size(size);
    return;
  }
  if (size >= 1) font.SetPointSize(size);
  set_main_font(font);
}

void apply_button_font_description(const char *description, int size) {
  wxFont font;
  if (!font_from_description(description, &font)) {
    if (size >= 1) set_button_font_size(size);
    return;
  }
  if (size >= 1) font.SetPointSize(size);
  set_button_font(font);
}
