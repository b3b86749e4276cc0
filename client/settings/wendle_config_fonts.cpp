// The font dialog and the font-size items hand over wxFont objects; the record keeps them as
// plain-ASCII native descriptions.
#include <wx/font.h>

#include "client/settings/wendle_config.h"
#include "foundation/string_buffer.h"
#include "toolkit/wx_string_ascii.h"

namespace {

void describe(const wxFont &font, vesk_fixed_string &description) {
  wxstring_to_ascii(font.GetNativeFontInfoDesc(), description);
}

}  // namespace

void wendle_config_store_main_font(const wxFont &font) {
  vesk_fixed_string description;
  describe(font, description);
  WendleConfig::instance().active()->set_main_font(description.data(), font.GetPointSize());
}

void wendle_config_store_button_font(const wxFont &font) {
  vesk_fixed_string description;
  describe(font, description);
  WendleConfig::instance().active()->set_button_font(description.data(), font.GetPointSize());
}
