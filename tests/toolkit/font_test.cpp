// Glyph fonts and the global fonts and border colours, measured against the platform's own text
// extents (never against sizes of one machine).
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <string>

#include "tests/toolkit/wx_test_environment.h"
#include "toolkit/bitmap.h"
#include "toolkit/embedded_window.h"
#include "toolkit/font.h"
#include "toolkit/global_fonts.h"
#include "toolkit/textctrl_colors.h"

namespace {

// Measures text with a memory DC, so the expected sizes come from the same platform and font
// settings as the glyphs under test. The 16 by 16 bitmap only gives the DC a surface to work on;
// the text may be larger, as it is measured and not drawn.
wxSize platform_extent(const wxFont &font, const wxString &text) {
  vesk_bitmap scratch(16, 16);
  wxMemoryDC dc(scratch);
  dc.SetFont(font);
  wxCoord w = 0, h = 0;
  dc.GetTextExtent(text, &w, &h);
  // Releases the bitmap while both objects still exist, since a bitmap can be selected into only
  // one DC at a time.
  dc.SelectObject(wxNullBitmap);
  return wxSize(w, h);
}

vesk_font teletype(int points) {
  return vesk_font(points, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
}

// Both sizes start at -1, so a lookup that wrote nothing would show up as (-1, -1) and could not
// pass for the (0, 0) of a code without a glyph.
wxSize glyph_size(const vesk_font &font, int code) {
  int w = -1, h = -1;
  font.get_glyph_size(code, &w, &h);
  return wxSize(w, h);
}

TEST(GlyphFont, GlyphSizesComeFromThePlatform) {
  vesk_font font = teletype(10);
  EXPECT_EQ(glyph_size(font, 'A'), platform_extent(font, "A"));
  EXPECT_GT(glyph_size(font, 'A').x, 0);
  // Codes without a glyph must write zero sizes instead of leaving the outputs alone. Code 200 is
  // refused here although its low seven bits are 72, the letter 'H': a lookup by code does not
  // fold high values, whereas the text functions below treat byte 0xC1 as 'A'.
  for (int code : {0, 31, 127, 200, -5}) EXPECT_EQ(glyph_size(font, code), wxSize(0, 0)) << code;
  EXPECT_EQ(font.glyphs[31], nullptr);
  EXPECT_EQ(font.glyphs[127], nullptr);
  ASSERT_NE(font.glyph('A'), nullptr);
  EXPECT_EQ(font.glyph('A')->GetWidth(), glyph_size(font, 'A').x);
}

// Pixels read as 0xRRGGBB, so the mask 0xFF00 keeps the green channel, which stands for coverage
// in a white on black glyph. Masked values are multiples of 256, so passing 0x8000 takes a green
// of at least 129. A space must have no coverage at all.
TEST(GlyphFont, GlyphsAreWhiteOnBlackCoverage) {
  vesk_font font = teletype(12);
  vesk_bitmap &space = *font.glyph(' ');
  vesk_bitmap &w = *font.glyph('W');
  long brightest = 0;
  for (int y = 0; y < w.GetHeight(); y++)
    for (int x = 0; x < w.GetWidth(); x++) brightest = std::max(brightest, w.GetPixelRGB(x, y) & 0xFF00);
  EXPECT_GT(brightest, 0x8000);
  for (int y = 0; y < space.GetHeight(); y++)
    for (int x = 0; x < space.GetWidth(); x++) ASSERT_EQ(space.GetPixelRGB(x, y), 0);
  // The corner is opaque whether or not the letter reaches it: coverage is held in the colour
  // channels and not in alpha.
  EXPECT_EQ(w.GetPixelAlpha(0, 0), 255);
}

// Runs each text through the font and through the bitmap's static MeasureText, which must agree.
// Widths add up along the line while the height stays that of one glyph, so "Ab" is a.x + b.x wide
// and b.y high.
TEST(GlyphFont, MeasureText) {
  vesk_font font = teletype(9);
  struct measure_case {
    const char *text;
    wxSize expected;
  };
  const wxSize a = glyph_size(font, 'A'), b = glyph_size(font, 'b');
  const measure_case cases[] = {
      {"", wxSize(0, 0)},
      {"A", a},
      {"\xC1", a},                         // byte 0xC1 is the glyph of 'A'
      {"A\x01\x7F\xFF", a},                // bytes without a glyph add nothing
      {"Ab", wxSize(a.x + b.x, b.y)},
  };
  for (const auto &c : cases) {
    int w = -1, h = -1;
    font.measure_text(c.text, &w, &h);
    EXPECT_EQ(wxSize(w, h), c.expected) << c.text;
    int w2 = -1, h2 = -1;
    vesk_bitmap::MeasureText(font, c.text, &w2, &h2);
    EXPECT_EQ(wxSize(w2, h2), c.expected) << c.text;
  }
  // Null text leaves the outputs as they were, so 7 and 9 survive. An empty string differs: it
  // writes (0, 0).
  int w = 7, h = 9;
  font.measure_text(nullptr, &w, &h);
  EXPECT_EQ(wxSize(w, h), wxSize(7, 9));
}

// The glyph bitmaps belong to one size of the font, so each way of changing it must rebuild them;
// otherwise text would still be measured with the 8 point glyphs. The three parts cover a size
// change, a copy from another glyph font and an assignment from a plain wxFont.
TEST(GlyphFont, RebuildsFollowSizeAndAssignment) {
  vesk_font font = teletype(8);
  font.SetPointSize(20);
  EXPECT_EQ(font.GetPointSize(), 20);
  EXPECT_EQ(glyph_size(font, 'W'), platform_extent(font, "W"));
  EXPECT_GT(glyph_size(font, 'W').y, glyph_size(teletype(8), 'W').y);

  // copy_from takes over the compact flag together with the font, so the copy ends with the 11
  // point glyph sizes.
  vesk_font compact = teletype(11);
  compact.compact = 1;
  vesk_font plain = teletype(8);
  plain.copy_from(compact);
  EXPECT_EQ(plain.compact, 1);
  EXPECT_EQ(glyph_size(plain, 'W'), glyph_size(compact, 'W'));

  // A plain wxFont has no compact flag, so the assignment changes the size to 14 but leaves the
  // flag at 1.
  vesk_font keeps = teletype(8);
  keeps.compact = 1;
  keeps = wxFont(wxFontInfo(14).Family(wxFONTFAMILY_TELETYPE));
  EXPECT_EQ(keeps.compact, 1);
  EXPECT_EQ(keeps.GetPointSize(), 14);
  EXPECT_EQ(glyph_size(keeps, 'W'), platform_extent(keeps, "W"));
}

TEST(GlyphText, DrawsGlyphsAndClips) {
  vesk_font font = teletype(12);
  const wxSize a = glyph_size(font, 'A');
  // The clipping check below drops three columns. A width of at least 5 leaves two or more to
  // compare; with 3 or fewer its loop would run zero times and pass without testing anything.
  ASSERT_GT(a.x, 4);
  vesk_bitmap reference(a.x * 3, a.y + 2);
  reference.Clear(vesk_color_black);
  reference.DrawText(font, "A", 0, 0, vesk_color_white, vesk_color_black);

  // Byte 0xE9 is drawn as 'i'; the opaque glyph matches DrawTextGlyph of the glyph bitmap.
  vesk_bitmap by_glyph(a.x * 3, a.y + 2), by_byte(a.x * 3, a.y + 2);
  by_glyph.Clear(vesk_color_black);
  by_byte.Clear(vesk_color_black);
  by_glyph.DrawTextGlyph(*font.glyph('i'), 2, 1, vesk_color_red, vesk_color_blue);
  by_byte.DrawText(font, "\xE9", 2, 1, vesk_color_red, vesk_color_blue);
  for (int y = 0; y < a.y + 2; y++)
    for (int x = 0; x < a.x * 3; x++) ASSERT_EQ(by_byte.GetPixelRGB(x, y), by_glyph.GetPixelRGB(x, y));

  // At x = -3 the glyph loses its three left columns.
  vesk_bitmap cut(a.x * 3, a.y + 2);
  cut.Clear(vesk_color_black);
  cut.DrawText(font, "A", -3, 0, vesk_color_white, vesk_color_black);
  // Column x of the cut text is column x + 3 of the reference. For a glyph 7 pixels wide, columns
  // 0 to 3 are compared with columns 3 to 6.
  for (int y = 0; y < a.y; y++)
    for (int x = 0; x + 3 < a.x; x++) ASSERT_EQ(cut.GetPixelRGB(x, y), reference.GetPixelRGB(x + 3, y));

  // Starting beyond the right or bottom edge draws nothing.
  vesk_bitmap none(a.x * 3, a.y + 2);
  none.Clear(vesk_color_black);
  // White on white makes the whole glyph cell show up on black, so even a cell without ink would
  // be noticed. The null text two lines below must leave the bitmap black as well.
  none.DrawText(font, "AAAA", none.GetWidth() + 1, 0, vesk_color_white, vesk_color_white);
  none.DrawTextTransparent(font, "AAAA", 0, none.GetHeight() + 1, vesk_color_white);
  none.DrawText(font, nullptr, 0, 0, vesk_color_white, vesk_color_white);
  for (int y = 0; y < none.GetHeight(); y++)
    for (int x = 0; x < none.GetWidth(); x++) ASSERT_EQ(none.GetPixelRGB(x, y), 0);

  // A long line runs past the right edge without writing outside it.
  vesk_bitmap narrow(a.x * 3, a.y + 2);
  // No pixel is compared, so the bitmap is not cleared first; the calls only have to return
  // without a bad write. The second starts at (-7, -3) and so crosses the left and top edges too.
  narrow.DrawText(font, std::string(500, 'W').c_str(), 1, 1, vesk_color_white, vesk_color_red);
  narrow.DrawTextTransparent(font, std::string(500, 'W').c_str(), -7, -3, vesk_color_white);
}

// Spaces have no coverage, so the background (10, 20, 30), read back as 0x0A141E, must stay in
// every pixel.
TEST(GlyphText, TransparentTextKeepsTheBackgroundWithoutCoverage) {
  vesk_font font = teletype(12);
  vesk_bitmap b(40, 30);
  b.Clear(vesk_rgb(10, 20, 30));
  b.DrawTextTransparent(font, "  ", 0, 0, vesk_color_white);
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 40; x++) ASSERT_EQ(b.GetPixelRGB(x, y), 0x0A141E);
  // The search is for 0xFEFEFE, one step below pure white in each channel. One such pixel of the
  // '#' is enough, as its place depends on the platform's font.
  b.DrawTextTransparent(font, "#", 0, 0, vesk_color_white);
  bool lit = false;
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 40; x++) lit = lit || b.GetPixelRGB(x, y) == 0xFEFEFE;
  EXPECT_TRUE(lit);
}

// Counts the notices that the global setters send. It is only created as a child window and never
// handed to a setter, so the counts also show that notices find live windows by themselves.
struct notice_counter : vesk_embedded_window {
  explicit notice_counter(wxWindow *parent) : vesk_embedded_window(parent, wxID_ANY) {}
  void geometry_changed(bool) override {}
  void render(vesk_bitmap &) override {}
  void button_font_changed() override { button_fonts++; }
  void main_font_changed() override { main_fonts++; }
  void colors_changed() override { colors++; }
  int button_fonts = 0, main_fonts = 0, colors = 0;
};

// Each test gets a new window, so its counts start at zero. The fonts and colours are global and
// outlive the fixture, which is why tests that change them put the old values back.
class GlobalLook : public ::testing::Test {
 protected:
  void SetUp() override {
    top = new wxFrame(nullptr, wxID_ANY, "look");
    counter = new notice_counter(top);
  }
  // Destroying a frame only schedules its deletion; handling the pending events carries it out and
  // takes the counter, its child, along before the next test.
  void TearDown() override {
    top->Destroy();
    pump_gui_events();
  }
  wxFrame *top = nullptr;
  notice_counter *counter = nullptr;
};

TEST_F(GlobalLook, FontsStartAtEightPointTeletype) {
  EXPECT_EQ(get_button_font().GetFamily(), wxFONTFAMILY_TELETYPE);
  EXPECT_EQ(get_main_font().GetWeight(), wxFONTWEIGHT_NORMAL);
  EXPECT_EQ(get_main_font().compact, 0);
  EXPECT_EQ(glyph_size(get_main_font(), 'f'), platform_extent(get_main_font(), "f"));
}

// The size and compact setters stay silent when the value is the one already set, but
// set_main_font notifies even for the same font. The main count reaches 5: the same font, size +
// 3, compact on, the plain font and compact off.
TEST_F(GlobalLook, FontChangesNotifyOnlyWhenSomethingChanges) {
  const int size = get_main_font_size();
  set_main_font_size(size);
  set_main_font_compact(get_main_font_compact());
  EXPECT_EQ(counter->main_fonts, 0);
  set_main_font(get_main_font());
  EXPECT_EQ(counter->main_fonts, 1);
  set_main_font_size(size + 3);
  EXPECT_EQ(counter->main_fonts, 2);
  EXPECT_EQ(glyph_size(get_main_font(), 'W'), platform_extent(get_main_font(), "W"));
  set_main_font_compact(1);
  EXPECT_EQ(counter->main_fonts, 3);
  EXPECT_EQ(get_main_font_compact(), 1);
  // Taking over a plain wxFont keeps the compact flag.
  set_main_font(wxFont(wxFontInfo(size).Family(wxFONTFAMILY_TELETYPE)));
  EXPECT_EQ(get_main_font_compact(), 1);
  EXPECT_EQ(get_main_font_size(), size);
  set_main_font_compact(0);

  set_button_font_size(get_button_font_size());
  // Sizes of zero or less are ignored: no notice is sent and the old size stays.
  set_button_font_size(0);
  set_main_font_size(-3);
  EXPECT_EQ(counter->button_fonts, 0);
  EXPECT_EQ(get_main_font_size(), size);
  set_button_font_size(get_button_font_size() + 1);
  set_button_font_size(get_button_font_size() - 1);
  EXPECT_EQ(counter->button_fonts, 2);
  EXPECT_EQ(counter->main_fonts, 5);
}

// Settings are applied on every login: the same font again renders no glyph and tells nobody.
TEST_F(GlobalLook, ChangingToTheSameFontDoesNothing) {
  const wxFont main_before(get_main_font()), button_before(get_button_font());
  // The glyph addresses are kept so that the later comparison can tell whether the glyph bitmaps
  // were replaced.
  const vesk_bitmap *main_glyph = get_main_font().glyph('A');
  const vesk_bitmap *button_glyph = get_button_font().glyph('A');
  EXPECT_EQ(change_main_font(wxFont(get_main_font())), 0);
  EXPECT_EQ(change_button_font(wxFont(get_button_font())), 0);
  // A copied wxFont shares its data with the source. This one is built from the description
  // string, so it is found equal only if the fonts are compared by value.
  wxFont same_description;
  ASSERT_TRUE(same_description.SetNativeFontInfo(get_main_font().GetNativeFontInfoDesc()));
  EXPECT_EQ(change_main_font(same_description), 0);
  EXPECT_EQ(get_main_font().glyph('A'), main_glyph);
  EXPECT_EQ(get_button_font().glyph('A'), button_glyph);
  EXPECT_EQ(counter->main_fonts + counter->button_fonts, 0);

  wxFont larger(main_before);
  larger.SetPointSize(main_before.GetPointSize() + 2);
  EXPECT_EQ(change_main_font(larger), 1);
  EXPECT_EQ(counter->main_fonts, 1);
  EXPECT_EQ(glyph_size(get_main_font(), 'W'), platform_extent(get_main_font(), "W"));
  wxFont bold(button_before);
  bold.SetWeight(wxFONTWEIGHT_BOLD);
  EXPECT_EQ(change_button_font(bold), 1);
  EXPECT_EQ(counter->button_fonts, 1);
  EXPECT_EQ(get_button_font().GetWeight(), wxFONTWEIGHT_BOLD);

  // Restores both fonts for later tests. These are real changes too, which brings the total to two
  // notices for each font.
  EXPECT_EQ(change_main_font(main_before), 1);
  EXPECT_EQ(change_button_font(button_before), 1);
  EXPECT_EQ(counter->main_fonts + counter->button_fonts, 4);
}

TEST_F(GlobalLook, BorderColoursDefaultsAndNotice) {
  const vesk_textctrl_colors saved = get_textctrl_colors();
  const vesk_textctrl_colors defaults;
  EXPECT_EQ(defaults.inner_width, 1);
  EXPECT_EQ(defaults.inner_color, vesk_rgb(128, 128, 128));
  EXPECT_EQ(defaults.inner_locked_color, vesk_rgb(192, 0, 0));
  EXPECT_EQ(defaults.outer_width, 1);
  EXPECT_EQ(defaults.outer_color, vesk_rgb(255, 255, 255));
  EXPECT_EQ(defaults.outer_locked_color, vesk_rgb(255, 0, 0));
  vesk_textctrl_colors changed = defaults;
  changed.outer_width = 3;
  set_textctrl_colors(changed);
  EXPECT_EQ(get_textctrl_colors().outer_width, 3);
  EXPECT_EQ(counter->colors, 1);
  set_textctrl_colors(saved);
}

}  // namespace
