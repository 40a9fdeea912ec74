// setmap, mapxy and the range test of the mapped rectangle.
#include "plotlib/mapping.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/graphics/graphics.h"
#include "plotlib/routinestatus.h"
#include "plotlib/state.h"

namespace {

constexpr std::int16_t LINEAR = 1;

/// A world span that a point can be measured against: neither zero nor without a value.
bool usablespan(double a, double b) {
  double span = b - a;
  return span != 0.0 && std::isfinite(span);
}

/// base + N(fraction * span) (sign -1 subtracts), held within the 16-bit range. A fraction
/// that is not a number counts as 0.
std::int16_t topixel(std::int16_t base, int sign, double fraction, int span) {
  constexpr double LOW = std::numeric_limits<std::int16_t>::min();
  constexpr double HIGH = std::numeric_limits<std::int16_t>::max();
  double offset = std::nearbyint(fraction * span);
  if (std::isnan(offset)) offset = 0.0;
  double pixel = base + sign * offset;
  return static_cast<std::int16_t>(std::clamp(pixel, LOW, HIGH));
}

}  // namespace

bool imgchk(std::int16_t ix1, std::int16_t ix2, std::int16_t iy1, std::int16_t iy2) {
  Graphics& g = *plot().host.graphics;
  if (ix1 < 0) return false;
  if (iy1 < 0) return false;
  if (ix2 > g.GetMaxX()) return false;
  if (iy2 > g.GetMaxY()) return false;
  return true;
}

void setmap(std::int16_t ix1, std::int16_t ix2, std::int16_t iy1, std::int16_t iy2, double x1,
            double x2, double y1, double y2, std::int16_t kind) {
  if (kind != LINEAR) {
    SetRoutineStatus(STATUS_ERROR, "nonlinear mapping not supported", "setmap");
    return;
  }
  if (!imgchk(ix1, ix2, iy1, iy2)) {
    SetRoutineStatus(STATUS_ERROR, "one or more image coordinates out of range", "setmap");
    return;
  }
  // xnorm and ynorm divide by the window's width and height.
  if (!usablespan(x1, x2) || !usablespan(y1, y2)) {
    SetRoutineStatus(STATUS_ERROR, "world window has no width or height", "setmap");
    return;
  }
  plot().MapWindow = MapWindowRecord{ix1, ix2, iy1, iy2, x1, x2, y1, y2};
}

double xnorm(double x) {
  const MapWindowRecord& w = plot().MapWindow;
  return (x - w.x1) / (w.x2 - w.x1);
}

double ynorm(double y) {
  const MapWindowRecord& w = plot().MapWindow;
  return (y - w.y1) / (w.y2 - w.y1);
}

void mapxy(double x, double y, std::int16_t& ix, std::int16_t& iy) {
  const MapWindowRecord& w = plot().MapWindow;
  ix = topixel(w.ix1, 1, xnorm(x), w.ix2 - w.ix1);
  iy = topixel(w.iy2, -1, ynorm(y), w.iy2 - w.iy1);
}
