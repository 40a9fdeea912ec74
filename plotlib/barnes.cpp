// barnes: two-pass Barnes objective analysis of scattered observations onto the 20 x 20 grid.
//
// The smoothing follows from the data: the first pass's weight parameter kappa0 comes from the
// mean squared nearest-neighbour distance of the observations inside the area and from the
// resolution parameter d; the correction pass uses GAMMA * kappa0. The node coordinates are held
// as 32-bit reals and every later step uses those rounded values.
//
// The loops over the observations are kept free of calls and early exits so that the compiler
// can vectorise the distance computations; the sums are still formed in observation order, so
// the result is the same as that of a plain step-by-step evaluation.
#include <cassert>
#include <cmath>
#include <numbers>

#include "plotlib/plotlib.h"

namespace {

constexpr double GAMMA = 0.3;
constexpr double CUTOFF_FACTOR = 20.0;
constexpr double NO_NEIGHBOUR = 9.999E26;
constexpr double WIDENED_CUTOFF = 1.0E30;
constexpr double SPACING_FACTOR = 4.0;

/// The in-area observations of one call, in input order, with the node coordinates.
struct Work {
  ObsArray x{}, y{}, z{};
  int m = 0;
  std::array<double, NGRID> xg{}, yg{};  // values of the 32-bit node coordinates
  Grid first{};
  std::array<double, MAXOBS> r2{};  // squared distances from the node in hand
  std::array<int, MAXOBS> near{};   // observations within the cut-off, in order
  std::array<double, MAXOBS> least{};  // squared nearest-neighbour distances
};

/// Observations are processed in blocks of four so that the distance loops need no tail.
int padded(int m) { return (m + 3) & ~3; }

/// a^b as exp(b ln a), for a > 0.
double power(double a, double b) { return std::exp(b * std::log(a)); }

bool resolution_ok(double d) {
  double d1 = d * ((power(d, GAMMA - 1.0) + 1.0) - power(d, GAMMA));
  return d1 > 0.0 && d1 < 1.0;  // false also when d1 is not a number
}

void node_coordinates(double lo, double hi, std::array<double, NGRID>& g) {
  double step = (hi - lo) / 19.0;
  for (int i = 0; i < NGRID; ++i) g[i] = static_cast<float>(lo + step * i);
}

/// The 32-bit node coordinates must be finite and the first two apart: an area narrower than
/// a few steps of a 32-bit real at its coordinates puts nodes 1 and 2 on one value (an infinite
/// inverse spacing, not-a-number values in the grid), and one wider than the range of a real
/// gives nodes that are not numbers.
bool node_spacing_ok(const std::array<double, NGRID>& g) {
  for (double v : g)
    if (!std::isfinite(v)) return false;
  return g[1] > g[0];
}

/// Copies the observations of the half-open area xmin <= x < xmax, ymin <= y < ymax.
void select_in_area(const ObsArray& xobs, const ObsArray& yobs, const ObsArray& zobs, int nobs,
                    double xmin, double ymin, double xmax, double ymax, Work& w) {
  w.m = 0;
  for (int k = 0; k < nobs; ++k) {
    if (xobs[k] >= xmin && xobs[k] < xmax && yobs[k] >= ymin && yobs[k] < ymax) {
      w.x[w.m] = xobs[k];
      w.y[w.m] = yobs[k];
      w.z[w.m] = zobs[k];
      ++w.m;
    }
  }
}

/// The sum over the in-area observations of the squared distance to the nearest distinct
/// in-area neighbour (NO_NEIGHBOUR for one without any). Each pair is measured once: the
/// squared distance is the same both ways round.
double nearest_neighbour_sum(Work& w) {
  w.least.fill(NO_NEIGHBOUR);
  for (int k = 0; k < w.m; ++k) {
    double xk = w.x[k], yk = w.y[k];
    double least = w.least[k];
    for (int l = k + 1; l < w.m; ++l) {
      double dx = w.x[l] - xk;
      double dy = w.y[l] - yk;
      double r2 = dx * dx + dy * dy;
      bool closer = (w.x[l] != xk || w.y[l] != yk) && r2 < least;
      least = closer ? r2 : least;
      bool closer_l = (w.x[l] != xk || w.y[l] != yk) && r2 < w.least[l];
      w.least[l] = closer_l ? r2 : w.least[l];
    }
    w.least[k] = least;
  }
  double s = 0.0;
  for (int k = 0; k < w.m; ++k) s += w.least[k];
  return s;
}

/// Squared distances from (xn, yn) to every in-area observation, into w.r2.
void distances(Work& w, double xn, double yn) {
  int end = padded(w.m);
  for (int k = 0; k < end; ++k) {
    double dx = xn - w.x[k];
    double dy = yn - w.y[k];
    w.r2[k] = dx * dx + dy * dy;
  }
}

/// The observations within the squared cut-off r2max of the node in hand, into w.near, in
/// order; returns their count.
int within(Work& w, double r2max) {
  int count = 0;
  for (int k = 0; k < w.m; ++k) {
    w.near[count] = k;
    count += w.r2[k] <= r2max ? 1 : 0;
  }
  return count;
}

/// First pass with the squared cut-off r2max; false when some node has no observation within
/// it (and the pass must be redone wider).
bool first_pass(Work& w, double r2max, double e, bool last_try) {
  for (int j = 0; j < NGRID; ++j) {
    for (int i = 0; i < NGRID; ++i) {
      distances(w, w.xg[i], w.yg[j]);
      int count = within(w, r2max);
      double wsum = 0.0, vsum = 0.0;
      for (int t = 0; t < count; ++t) {
        int k = w.near[t];
        double wt = std::exp(w.r2[k] * e);
        vsum += wt * w.z[k];
        wsum += wt;
      }
      if (wsum == 0.0 && !last_try) return false;
      w.first[i][j] = wsum == 0.0 ? 0.0 : vsum / wsum;
    }
  }
  return true;
}

/// The cell index (1..19) for the scaled offset t = (coordinate - first node) / node spacing.
/// trunc(t) + 1, held within 1..19: an observation just below the upper edge can reach 20
/// through the rounding of the node coordinates, and one just above the lower edge 0.
int cell_index(double t) {
  if (!(t >= 1.0)) return 1;  // also for t not a number
  if (t >= NGRID - 2) return NGRID - 1;
  return static_cast<int>(t) + 1;
}

/// The bilinear first-pass estimate at in-area observation k.
double first_pass_estimate(const Work& w, int k, double rdx, double rdy) {
  int ix = cell_index((w.x[k] - w.xg[0]) * rdx);
  int iy = cell_index((w.y[k] - w.yg[0]) * rdy);
  assert(ix >= 1 && ix <= NGRID - 1 && iy >= 1 && iy <= NGRID - 1);
  double ddx = w.x[k] - w.xg[ix - 1];
  double ddy = w.y[k] - w.yg[iy - 1];
  double g00 = w.first[ix - 1][iy - 1];
  double g10 = w.first[ix][iy - 1];
  double g01 = w.first[ix - 1][iy];
  double g11 = w.first[ix][iy];
  return (g10 - g00) * ddx * rdx + (g01 - g00) * ddy * rdy +
         ddx * ddy * rdx * rdy * (g11 - g10 + g00 - g01) + g00;
}

void correction_pass(Work& w, Grid& grid, double r2max, double e, double rdx, double rdy) {
  // The first-pass estimate at each observation does not depend on the node.
  ObsArray error{};
  for (int k = 0; k < w.m; ++k) error[k] = w.z[k] - first_pass_estimate(w, k, rdx, rdy);
  for (int j = 0; j < NGRID; ++j) {
    for (int i = 0; i < NGRID; ++i) {
      distances(w, w.xg[i], w.yg[j]);
      int count = within(w, r2max);
      double wsum = 0.0, esum = 0.0;
      for (int t = 0; t < count; ++t) {
        int k = w.near[t];
        double wt = std::exp(w.r2[k] * e);
        esum += wt * error[k];
        wsum += wt;
      }
      grid[i][j] = wsum == 0.0 ? w.first[i][j] : w.first[i][j] + esum / wsum;
    }
  }
}

}  // namespace

void barnes(const ObsArray& xobs, const ObsArray& yobs, const ObsArray& zobs, std::int16_t nobs,
            Grid& grid, double xmin, double ymin, double xmax, double ymax, double d) {
  SetRoutineStatus(STATUS_NORMAL, "normal completion", "Barnes");
  if (!resolution_ok(d)) {
    SetRoutineStatus(STATUS_ERROR, "resolution parameter \"d\" out of range", "barnes");
    return;
  }
  if (xmin > xmax || ymin > ymax) {
    SetRoutineStatus(STATUS_ERROR, "one or more lower boundary greater than upper", "Barnes");
    return;
  }
  Work w;
  node_coordinates(xmin, xmax, w.xg);
  node_coordinates(ymin, ymax, w.yg);
  int count = nobs < 0 ? 0 : (nobs > MAXOBS ? MAXOBS : nobs);
  select_in_area(xobs, yobs, zobs, count, xmin, ymin, xmax, ymax, w);
  if (w.m == 0) {
    SetRoutineStatus(STATUS_ERROR, "no observation inside the grid area", "Barnes");
    return;
  }
  if (!node_spacing_ok(w.xg) || !node_spacing_ok(w.yg)) {
    SetRoutineStatus(STATUS_ERROR, "area too narrow or too wide for the grid", "Barnes");
    return;
  }
  double s = SPACING_FACTOR * nearest_neighbour_sum(w) / w.m;
  double kappa0 = -std::log(d) * s / (std::numbers::pi * std::numbers::pi);
  double kappa1 = GAMMA * kappa0;
  double r2max = CUTOFF_FACTOR * kappa0;
  double rdx = 1.0 / (w.xg[1] - w.xg[0]);
  double rdy = 1.0 / (w.yg[1] - w.yg[0]);
  double e = -1.0 / kappa0;
  if (!first_pass(w, r2max, e, false)) first_pass(w, WIDENED_CUTOFF, e, true);
  e = -1.0 / kappa1;
  r2max = CUTOFF_FACTOR * kappa0;
  correction_pass(w, grid, r2max, e, rdx, rdy);
}
