#include "toolkit/native_control_font.h"

#include <cmath>

namespace {

// The size as the style text writes it: whole points, the fraction cut (the platform keeps
// sizes in 1024ths of a point).
int written_points(const wxFont &font) {
  return static_cast<int>(std::lround(font.GetFractionalPointSize() * 1024)) / 1024;
}

}  // namespace

wxFont native_control_font(const wxFont &font) {
  if (!font.IsOk()) return font;
  const int points = written_points(font);
  // A weight written first is read as the weight, and the number after it as the size.
  const bool weight_written = font.GetNumericWeight() != wxFONTWEIGHT_NORMAL;
  if (weight_written || points < 100 || points > 900 || points % 100 != 0) return font;
  wxFont readable(font);
  readable.SetFractionalPointSize(points - 1);
  return readable;
}
