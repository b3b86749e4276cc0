// Random drawing calls on a small bitmap: every primitive with coordinates, radii and point
// lists taken raw from the input (any int, any float, NaN included). Nothing may write outside
// the bitmap, hang on far-away coordinates or trip the sanitizers. It needs a display (Xvfb) and
// fails at once without one.
#include <wx/app.h>
#include <wx/init.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/font.h"

namespace {

class reader {
 public:
  reader(const uint8_t *data, size_t size) : data(data), size(size) {}
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  int32_t int32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = (v << 8) | byte();
    return static_cast<int32_t>(v);
  }
  // Mostly small numbers near the bitmap, sometimes anything.
  int coord() { return (byte() & 1) ? int32() : static_cast<int8_t>(byte()); }
  float real() {
    if (byte() & 1) return static_cast<int8_t>(byte()) / 4.0f;
    uint32_t bits = static_cast<uint32_t>(int32());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  vesk_rgb color() { return vesk_rgb(byte(), byte(), byte()); }

 private:
  const uint8_t *data;
  size_t size;
  size_t at = 0;
};

vesk_font *font;

}  // namespace

// The display's font and message-bus libraries keep caches and run threads of their own that
// allocate while the fuzzer runs; their memory is theirs, not ours.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  static char program[] = "fuzz_bitmap_primitives";
  static char *argv[] = {program, nullptr};
  int argc = 1;
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    // Without a display no bitmap can be made: every input would pass having tested nothing.
    const char *display = std::getenv("DISPLAY");
    std::fprintf(stderr, "fuzz_bitmap_primitives: no display could be opened (DISPLAY=%s); run it under Xvfb.\n",
                 display ? display : "unset");
    std::exit(1);
  }
  font = new vesk_font(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
  // One-time set-up of the platform's image code happens here, not inside the first input.
  {
    vesk_bitmap warm(8, 8);
    warm.Clear(vesk_color_black);
    warm.DrawText(*font, "warm", 0, 0, vesk_color_white, vesk_color_black);
  }
  // The toolkit's and the font libraries' caches are released at exit, as a program does.
  std::atexit([] {
    delete font;
    font = nullptr;
    wxEntryCleanup();
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  reader in(data, size);
  vesk_bitmap bitmap(24 + in.byte() % 40, 16 + in.byte() % 40);
  vesk_bitmap source(1 + in.byte() % 20, 1 + in.byte() % 20);
  source.Clear(in.color());
  for (int call = 0; call < 32 && in.more(); call++) {
    switch (in.byte() % 18) {
      case 0: bitmap.DrawLine(in.coord(), in.coord(), in.coord(), in.coord(), in.color()); break;
      case 1: bitmap.DrawGradientLine(in.coord(), in.coord(), in.coord(), in.coord(), in.color(), in.color()); break;
      case 2: bitmap.DrawFilledRectangle(in.coord(), in.coord(), in.coord(), in.coord(), in.color()); break;
      case 3: bitmap.DrawXGradientRectangle(in.coord(), in.coord(), in.coord(), in.coord(), in.color(), in.color()); break;
      case 4: bitmap.DrawYGradientRectangle(in.coord(), in.coord(), in.coord(), in.coord(), in.color(), in.color()); break;
      case 5:
        bitmap.DrawGradientRectangle(in.coord(), in.coord(), in.coord(), in.coord(), in.color(), in.color(),
                                     in.color(), in.color());
        break;
      case 6: bitmap.DrawFilledCircle(in.coord(), in.coord(), in.color(), in.real()); break;
      case 7: bitmap.DrawFilledCircle(in.color(), in.real(), in.real(), in.real()); break;
      case 8: bitmap.DrawCircle(in.coord(), in.coord(), in.color(), in.real()); break;
      case 9: bitmap.DrawCircle(in.color(), in.real(), in.real(), in.real()); break;
      case 10: {
        const int count = in.byte() % 12;
        std::vector<vesk_point> points(static_cast<size_t>(count));
        for (auto &p : points) p = {in.coord(), in.coord()};
        bitmap.DrawPolygon(count, points.data(), in.coord(), in.coord(), in.color(), in.color());
        break;
      }
      case 11: {
        const vesk_rgb a = in.color(), b = in.color();
        const int which = in.byte();
        bitmap.DrawEdges(which & 15, (which & 16) ? &a : nullptr, (which & 32) ? &b : nullptr);
        break;
      }
      case 12: bitmap.DrawBorder(in.color()); break;
      case 13: bitmap.DrawBitmapIgnoreAlpha(source, in.coord(), in.coord()); break;
      case 14: bitmap.DrawBitmapUseAlpha((in.byte() & 1) ? bitmap : source, in.coord(), in.coord()); break;
      case 15:
      case 16: {
        std::string text;
        for (int n = in.byte() % 16; n > 0; n--) text.push_back(static_cast<char>(in.byte() | 1));
        if (in.byte() & 1)
          bitmap.DrawText(*font, text.c_str(), in.coord(), in.coord(), in.color(), in.color());
        else
          bitmap.DrawTextTransparent(*font, text.c_str(), in.coord(), in.coord(), in.color());
        break;
      }
      case 17: {
        vesk_bitmap *glyph = font->glyph(in.byte());
        if (glyph) bitmap.DrawTextGlyph(*glyph, in.coord(), in.coord(), in.color(), in.color());
        break;
      }
    }
  }
  return 0;
}
