#include "figure/ticks.h"

#include <array>
#include <cmath>

double NiceStep(double lo, double hi, int target) {
  const double span = std::fabs(hi - lo);
  if (!(span > 0.0) || !std::isfinite(span) || target < 1) return 1.0;
  const double raw = span / target;
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : std::array{1.0, 2.0, 5.0, 10.0})
    if (m * decade >= raw * (1 - 1e-9)) return m * decade;
  return 10.0 * decade;
}

std::vector<double> TickValues(double lo, double hi, double step) {
  std::vector<double> out;
  if (!(step > 0.0) || !(hi >= lo)) return out;
  const double slack = step * 1e-6;
  for (double k = std::ceil((lo - slack) / step); k * step <= hi + slack; k += 1.0) {
    out.push_back(k * step == 0.0 ? 0.0 : k * step);
    if (out.size() > 200) break;
  }
  return out;
}
