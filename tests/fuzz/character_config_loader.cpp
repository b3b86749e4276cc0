// A character settings file as a damaged disk or a hostile hand leaves it, read the way the
// client reads it for the character "Aldric": whatever the input holds, the checked values
// stay inside their bounds, and the record written back reads back to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/settings/character_config.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "tests/support/notify_capture.h"

namespace {

// Any value out of range ends the process through abort(), which the fuzzer records as a failing
// input. Ranges include both ends. It is meant for a record the loader has reported as found.
void check_bounds(const character_config &r) {
  // These switches must hold exactly 0 or 1: a 2 or -1 read from the text aborts, although a plain
  // condition would take it as true.
  for (int value : {r.keypad_walking, r.url_hotlinking, r.compact_mode, r.local_echo, r.cmd_separator,
                    r.cmd_pushthrough, r.hint_button_enable, r.direction_button_enable,
                    r.fkey_button_display, r.button_tooltips, r.status_bar, r.sky_bar, r.exp_display,
                    r.hpbar_enable, r.enemy_hpbar_enable, r.group_status_inverted_bars, r.popup_display,
                    r.locking_scrollback_enable, r.mw_scrollbar_enable, r.automap_docked,
                    r.automap_display, r.channel_window_enable, r.channel_window_dupe,
                    r.colorflash_enable})
    if (value != 0 && value != 1) abort();
  if (r.font_size < kFontSizeMin || r.font_size > kFontSizeMax) abort();
  if (r.button_font_lsize < kFontSizeMin || r.button_font_lsize > kFontSizeMax) abort();
  if (r.current_layout < 0 || r.current_layout > 2) abort();
  if (r.group_status_display < 0 || r.group_status_display > 2) abort();
  if (r.font_colors_setting < 0 || r.font_colors_setting > 3) abort();
  // Only a negative value is refused; no upper limit is checked here.
  if (r.theme_bg_setting < 0) abort();
  if (r.automap_size < kAutomapSizeMin || r.automap_size > kAutomapSizeMax) abort();
  if (r.input_height < kInputHeightMin || r.input_height > kInputHeightMax) abort();
  if (r.channel_window_height < kChannelHeightMin || r.channel_window_height > kChannelHeightMax)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  character_config record("Monospace 8", 8, "Sans 8", 8);
  vesk_xml_string_reader reader(reinterpret_cast<const char *>(data), size);
  // A result of 0 skips every check, so text without a usable record is an ordinary outcome.
  int found = character_config_load_from(reader, "Aldric", &record);
  if (found) {
    check_bounds(record);
    vesk_xml_string_writer writer;
    record.write_config_xml(writer);
    // The second record starts with empty font names and size 8, so a size of 12 matches below
    // only if it travelled through the written text.
    character_config back("", 8, "", 8);
    vesk_xml_string_reader again(writer.text().data(), writer.text().size());
    if (character_config_load_from(again, "Aldric", &back) != 1) abort();
    // Popups are compared by number alone, so a change within one would pass unnoticed here.
    if (back.font_size != record.font_size || back.theme_bg_setting != record.theme_bg_setting ||
        back.current_theme != record.current_theme || back.popups().size() != record.popups().size())
      abort();
  }
  // Runs whether or not a record was found, so captured messages do not pile up from one input to
  // the next.
  notify_capture_clear();
  return 0;
}
