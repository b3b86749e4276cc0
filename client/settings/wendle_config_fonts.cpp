// The font dialog and the font-size items hand over wxFont objects; the record keeps them as
// native descriptions in UTF-8, the family's name as the GUI library gives it.
#include <wx/font.h>

#include <string>

#include "client/settings/wendle_config.h"
#include "toolkit/wx_string_ascii.h"

void wendle_config_store_main_font(const wxFont &font) {
  WendleConfig::instance().active()->set_main_font(
      wxstring_to_utf8(font.GetNativeFontInfoDesc()).c_str(), font.GetPointSize());
}

void wendle_config_store_button_font(const wxFont &font) {
  WendleConfig::instance().active()->set_button_font(
      wxstring_to_utf8(font.GetNativeFontInfoDesc()).c_str(), font.GetPointSize());
}
