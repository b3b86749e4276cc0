// Direction of a vector, counted from the positive x axis towards the positive y axis.
#pragma once

// Whole degrees 0..359 (rounded half up); a vector with dx 0 gives 90 (dy >= 0) or 270.
int vesk_angle_degrees(int dx, int dy);
// The unrounded direction, 0 to 360.
double vesk_angle_degrees(double dx, double dy);
