/*
 * Finds a vector's direction from the arctangent of its absolute slope, 0 to 90 degrees, then uses
 * the signs of dx and dy to move it into the right quadrant.
 */
#include "foundation/angle.h"

#include <cmath>
#include <cstdlib>

namespace {
// The constant the direction has always been computed with; kept for identical sectors.
constexpr double PI_APPROX = 3.141592654;
}  // namespace

int vesk_angle_degrees(int dx, int dy) {
  if (dx == 0) return dy >= 0 ? 90 : 270;
  double a = atan(fabs(static_cast<double>(dy) / static_cast<double>(dx))) * 180.0 / PI_APPROX;
  // Rounds before choosing the quadrant: dx 2, dy -1 gives 26.57, so 27, then -27 and finally 333.
  int n = static_cast<int>(floor(a + 0.5));
  int result;
  if (dx > 0)
    result = dy >= 0 ? n : -n;
  else
    result = dy >= 0 ? 180 - n : n - 180;
  while (result < 0) result += 360;
  while (result > 360) result -= 360;
  return result;
}

double vesk_angle_degrees(double dx, double dy) {
  if (!(fabs(dx) > 0)) return dy >= 0 ? 90.0 : 270.0;
  double a = atan(fabs(dy / dx)) * 180.0 / PI_APPROX;
  double result;
  if (dx > 0)
    result = dy >= 0 ? a : -a;
  else
    result = dy >= 0 ? 180 - a : a - 180;
  while (result < 0) result += 360;
  while (result > 360) result -= 360;
  return result;
}
