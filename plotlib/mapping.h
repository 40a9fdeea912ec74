// World-to-device mapping: setmap fixes the one current mapping (plot().MapWindow), mapxy
// applies it.
//
// Notation: world x runs right and world y up; pixel columns ix run right and pixel rows iy
// run down from 0 at the top of the screen. The window's world x1..x2 goes to columns
// ix1..ix2, its bottom y1 to row iy2 and its top y2 to row iy1. Reversed pairs mirror the
// picture. A pixel is ix = ix1 + N(xnorm(x) * (ix2 - ix1)), iy = iy2 - N(ynorm(y) * (iy2 -
// iy1)), N rounding to the nearest integer with halves to the even one.
#pragma once

#include <cstdint>

/// Sets the mapping of world x1..x2, y1..y2 onto columns ix1..ix2 and rows iy1..iy2 (kind 1,
/// linear, is the only kind). On failure RoutineStatus says why (routine "setmap") and the
/// previous mapping stays; on success RoutineStatus is left as it was.
void setmap(std::int16_t ix1, std::int16_t ix2, std::int16_t iy1, std::int16_t iy2, double x1,
            double x2, double y1, double y2, std::int16_t kind);
/// The pixel of world point (x, y). A pixel beyond the 16-bit range is held at its end.
void mapxy(double x, double y, std::int16_t& ix, std::int16_t& iy);
/// True when ix1 and iy1 are not negative and ix2, iy2 do not pass the screen's largest pixel.
bool imgchk(std::int16_t ix1, std::int16_t ix2, std::int16_t iy1, std::int16_t iy2);
/// Fraction of the window at x: 0 at x1, 1 at x2 (ynorm likewise from y1 to y2).
double xnorm(double x);
double ynorm(double y);
