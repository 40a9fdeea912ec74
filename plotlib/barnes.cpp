// barnes: two-pass Barnes objective analysis of scattered observations onto the 20 x 20 grid.
//
// The smoothing follows from the data: the first pass's weight parameter kappa0 comes from the
// mean squared nearest-neighbour distance of the observations inside the area and from the
// resolution parameter d; the correction pass uses GAMMA * kappa0. The node coordinates are held
// as 32-bit reals and every later step uses those rounded values.
//
// Two ways to the same bits:
// - the direct path evaluates everything for the call in hand;
// - a plan holds all that depends only on the places, the area and d: the
//   in-area selection, kappa0, whether the first pass is widened, every weight of both passes
//   with its node, the weight sums and the cell of every observation. Applying it to an hour's
//   values forms the remaining sums term for term in the order the direct path forms them, so
//   the grid is the same to the bit for every input.
// A plan is made when a thread meets the same places twice running, and is shared by every
// thread through a small process-wide cache keyed by the exact bits of the places, so that a
// large network's weights are held once, not once per thread. Files whose places change every
// hour stay on the direct path and pay only for remembering the places of the last call.
//
// The sums of the direct path are formed in observation order and its loops are kept free of
// calls and early exits so that the compiler can vectorise the distance computations.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#include "plotlib/plotlib.h"

namespace {

constexpr double GAMMA = 0.3;
constexpr double CUTOFF_FACTOR = 20.0;
constexpr double NO_NEIGHBOUR = 9.999E26;
constexpr double WIDENED_CUTOFF = 1.0E30;
constexpr double SPACING_FACTOR = 4.0;
constexpr int NODES = NGRID * NGRID;
/// Up to this many in-area observations the spacing is found by measuring every pair; above
/// it through a bucket grid, which finds the same nearest distances.
constexpr int PAIRWISE_LIMIT = 64;
/// Plans kept for the whole process: enough for a few files gridded side by side.
constexpr std::size_t SHARED_PLANS = 2;

using NodeCoords = std::array<double, NGRID>;  // values of the 32-bit node coordinates

std::atomic<bool> g_cache_on{true};

// ---------------------------------------------------------------- the entry and the nodes

/// a^b as exp(b ln a), for a > 0.
double power(double a, double b) { return std::exp(b * std::log(a)); }

bool resolution_ok(double d) {
  double d1 = d * ((power(d, GAMMA - 1.0) + 1.0) - power(d, GAMMA));
  return d1 > 0.0 && d1 < 1.0;  // false also when d1 is not a number
}

void node_coordinates(double lo, double hi, NodeCoords& g) {
  double step = (hi - lo) / 19.0;
  for (int i = 0; i < NGRID; ++i) g[i] = static_cast<float>(lo + step * i);
}

/// The 32-bit node coordinates must be finite and the first two apart: an area narrower than
/// a few steps of a 32-bit real at its coordinates puts nodes 1 and 2 on one value (an infinite
/// inverse spacing, not-a-number values in the grid), and one wider than the range of a real
/// gives nodes that are not numbers.
bool node_spacing_ok(const NodeCoords& g) {
  for (double v : g)
    if (!std::isfinite(v)) return false;
  return g[1] > g[0];
}

/// One call's input as barnes receives it, observations clipped to the spans' length.
struct Input {
  std::span<const double> x, y, z;
  int n = 0;
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0, d = 0;
};

bool inside(const Input& in, double x, double y) {
  return x >= in.xmin && x < in.xmax && y >= in.ymin && y < in.ymax;
}

// ---------------------------------------------------------------- nearest-neighbour spacing

/// Squared distances to the nearest distinct in-area neighbour by measuring every pair once:
/// the squared distance is the same both ways round.
void nearest_pairwise(const std::vector<double>& xs, const std::vector<double>& ys, int m,
                      std::vector<double>& least_of) {
  least_of.assign(m, NO_NEIGHBOUR);
  // Distinct arrays: told so, the compiler vectorises the inner loop.
  const double* __restrict x = xs.data();
  const double* __restrict y = ys.data();
  double* __restrict least = least_of.data();
  for (int k = 0; k < m; ++k) {
    double xk = x[k], yk = y[k];
    double best = least[k];
    for (int l = k + 1; l < m; ++l) {
      double dx = x[l] - xk;
      double dy = y[l] - yk;
      double r2 = dx * dx + dy * dy;
      bool distinct = x[l] != xk || y[l] != yk;
      best = distinct && r2 < best ? r2 : best;
      least[l] = distinct && r2 < least[l] ? r2 : least[l];
    }
    least[k] = best;
  }
}

/// A bucket grid over the observations' extent, about two observations to a cell.
///
/// Why it finds the very same least values as measuring every pair: the least value is the
/// minimum of the same computed r2 = dx * dx + dy * dy over the same set, so it is enough that
/// no observation left unvisited could have a computed r2 below the best found. A cell index is
/// c = floor(t), t = (x - x0) * inv rounded, clamped to the last cell. After the cells within
/// ring r of observation k have been visited, an unvisited l has an index difference of at
/// least r + 1 along some axis, hence t_l - t_k > r there, and its true distance along that axis
/// exceeds (r - 1e-11) cell widths (t is within a few units in the last place of its exact
/// value, and there are at most BUCKET_AXIS cells). D = (r - 0.5) * width, rounded, is below
/// that. Rounding is monotone, so the computed |dx| >= D, dx * dx >= D * D and
/// dx * dx + dy * dy >= D * D, all computed, overflow and underflow included. The search stops
/// once best <= D * D, or when the rings cover the whole grid.
class Buckets {
 public:
  static constexpr int BUCKET_AXIS = 4096;

  Buckets(const std::vector<double>& x, const std::vector<double>& y, int m) : x_(x), y_(y) {
    auto [xlo, xhi] = std::minmax_element(x.begin(), x.begin() + m);
    auto [ylo, yhi] = std::minmax_element(y.begin(), y.begin() + m);
    x_axis_ = make_axis(*xlo, *xhi, *ylo, *yhi, m);
    y_axis_ = make_axis(*ylo, *yhi, *xlo, *xhi, m);
    cell_.resize(m);
    start_.assign(static_cast<std::size_t>(x_axis_.cells) * y_axis_.cells + 1, 0);
    for (int k = 0; k < m; ++k) {
      cell_[k] = index(x_axis_.cell(x[k]), y_axis_.cell(y[k]));
      ++start_[cell_[k] + 1];
    }
    for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    members_.resize(m);
    std::vector<int> fill(start_.begin(), start_.end() - 1);
    for (int k = 0; k < m; ++k) members_[fill[cell_[k]]++] = k;
  }

  double least(int k) const {
    int cx = cell_[k] % x_axis_.cells, cy = cell_[k] / x_axis_.cells;
    double best = NO_NEIGHBOUR;
    for (int r = 0;; ++r) {
      visit_ring(k, cx, cy, r, best);
      bool x_covered = cx - r <= 0 && cx + r >= x_axis_.cells - 1;
      bool y_covered = cy - r <= 0 && cy + r >= y_axis_.cells - 1;
      if (x_covered && y_covered) return best;
      if (r == 0) continue;
      double inf = std::numeric_limits<double>::infinity();
      double dmin = std::min(x_covered ? inf : (r - 0.5) * x_axis_.width,
                             y_covered ? inf : (r - 0.5) * y_axis_.width);
      if (best <= dmin * dmin) return best;
    }
  }

 private:
  struct Axis {
    double lo = 0, inv = 0, width = 0;
    int cells = 1;
    int cell(double v) const {
      double t = (v - lo) * inv;  // >= 0 and finite: v >= lo, inv finite
      return t >= cells - 1 ? cells - 1 : static_cast<int>(t);
    }
  };

  /// An axis of the extent lo..hi with the cells shared out in proportion to the two sides.
  static Axis make_axis(double lo, double hi, double olo, double ohi, int m) {
    Axis a;
    a.lo = lo;
    double side = hi - lo, other = ohi - olo;
    if (!(side > 0.0)) return a;
    double target = m / 2.0;
    double cells = other > 0.0 ? std::sqrt(target * side / other) : target;
    a.cells = static_cast<int>(std::clamp(std::round(cells), 1.0, double{BUCKET_AXIS}));
    a.inv = a.cells / side;
    a.width = side / a.cells;
    if (!std::isfinite(a.inv) || !(a.width > 0.0)) a = Axis{lo, 0, 0, 1};
    return a;
  }

  int index(int cx, int cy) const { return cy * x_axis_.cells + cx; }

  void visit_cell(int k, int c, double& best) const {
    double xk = x_[k], yk = y_[k];
    for (int t = start_[c]; t < start_[c + 1]; ++t) {
      int l = members_[t];
      double dx = x_[l] - xk;
      double dy = y_[l] - yk;
      double r2 = dx * dx + dy * dy;
      if ((x_[l] != xk || y_[l] != yk) && r2 < best) best = r2;
    }
  }

  /// The cells whose larger index distance from (cx, cy) is r.
  void visit_ring(int k, int cx, int cy, int r, double& best) const {
    int i0 = std::max(cx - r, 0), i1 = std::min(cx + r, x_axis_.cells - 1);
    int j0 = std::max(cy - r, 0), j1 = std::min(cy + r, y_axis_.cells - 1);
    for (int j = j0; j <= j1; ++j) {
      if (j == cy - r || j == cy + r) {
        for (int i = i0; i <= i1; ++i) visit_cell(k, index(i, j), best);
        continue;
      }
      if (cx - r >= 0) visit_cell(k, index(cx - r, j), best);
      if (r > 0 && cx + r < x_axis_.cells) visit_cell(k, index(cx + r, j), best);
    }
  }

  const std::vector<double>& x_;
  const std::vector<double>& y_;
  Axis x_axis_, y_axis_;
  std::vector<int> cell_, start_, members_;
};

/// The sum, in observation order, of the squared distances to the nearest distinct in-area
/// neighbour (NO_NEIGHBOUR for an observation without any).
double nearest_neighbour_sum(const std::vector<double>& x, const std::vector<double>& y, int m,
                             std::vector<double>& least) {
  if (m <= PAIRWISE_LIMIT) {
    nearest_pairwise(x, y, m, least);
  } else {
    Buckets buckets(x, y, m);
    least.resize(m);
    for (int k = 0; k < m; ++k) least[k] = buckets.least(k);
  }
  double s = 0.0;
  for (int k = 0; k < m; ++k) s += least[k];
  return s;
}

// ---------------------------------------------------------------- what both paths share

/// The in-area observations of one call, in input order, and the constants of the passes.
struct Setup {
  NodeCoords xg{}, yg{};
  std::vector<int> index;  // input position of each in-area observation
  std::vector<double> x, y;
  int m = 0;
  double kappa0 = 0, kappa1 = 0, rdx = 0, rdy = 0;
};

/// Node coordinates, in-area selection, spacing and the pass constants; false with
/// RoutineStatus set when the area holds no observation or cannot hold the nodes.
bool set_up(const Input& in, Setup& s, std::vector<double>& least) {
  node_coordinates(in.xmin, in.xmax, s.xg);
  node_coordinates(in.ymin, in.ymax, s.yg);
  s.index.clear();
  s.x.clear();
  s.y.clear();
  for (int k = 0; k < in.n; ++k) {
    if (!inside(in, in.x[k], in.y[k])) continue;
    s.index.push_back(k);
    s.x.push_back(in.x[k]);
    s.y.push_back(in.y[k]);
  }
  s.m = static_cast<int>(s.index.size());
  if (s.m == 0) {
    SetRoutineStatus(STATUS_ERROR, "no observation inside the grid area", "Barnes");
    return false;
  }
  if (!node_spacing_ok(s.xg) || !node_spacing_ok(s.yg)) {
    SetRoutineStatus(STATUS_ERROR, "area too narrow or too wide for the grid", "Barnes");
    return false;
  }
  double spacing = SPACING_FACTOR * nearest_neighbour_sum(s.x, s.y, s.m, least) / s.m;
  s.kappa0 = -std::log(in.d) * spacing / (std::numbers::pi * std::numbers::pi);
  s.kappa1 = GAMMA * s.kappa0;
  s.rdx = 1.0 / (s.xg[1] - s.xg[0]);
  s.rdy = 1.0 / (s.yg[1] - s.yg[0]);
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

/// Where an observation lies among the nodes, for the bilinear first-pass estimate there.
struct Cell {
  int ix = 1, iy = 1;
  double ddx = 0, ddy = 0;
  double cross = 0;  // ddx * ddy * rdx * rdy, the first factors of the cross term in order
};

Cell cell_of(const Setup& s, int k) {
  Cell c;
  c.ix = cell_index((s.x[k] - s.xg[0]) * s.rdx);
  c.iy = cell_index((s.y[k] - s.yg[0]) * s.rdy);
  assert(c.ix >= 1 && c.ix <= NGRID - 1 && c.iy >= 1 && c.iy <= NGRID - 1);
  c.ddx = s.x[k] - s.xg[c.ix - 1];
  c.ddy = s.y[k] - s.yg[c.iy - 1];
  c.cross = c.ddx * c.ddy * s.rdx * s.rdy;
  return c;
}

double first_pass_estimate(const Grid& first, const Cell& c, double rdx, double rdy) {
  double g00 = first[c.ix - 1][c.iy - 1];
  double g10 = first[c.ix][c.iy - 1];
  double g01 = first[c.ix - 1][c.iy];
  double g11 = first[c.ix][c.iy];
  return (g10 - g00) * c.ddx * rdx + (g01 - g00) * c.ddy * rdy +
         c.cross * (g11 - g10 + g00 - g01) + g00;
}

// ---------------------------------------------------------------- the direct path

/// Working storage of the direct path, kept per thread so that a call allocates nothing once
/// the thread has met its largest network.
struct Direct {
  std::vector<double> z, r2, least, error;
  std::vector<int> near;
  Grid first{};
};

/// Squared distances from (xn, yn) to every in-area observation, into w.r2 (padded to a
/// multiple of four so that the loop needs no tail).
void distances(const Setup& s, Direct& w, double xn, double yn) {
  int end = (s.m + 3) & ~3;
  const double* __restrict x = s.x.data();
  const double* __restrict y = s.y.data();
  double* __restrict r2 = w.r2.data();
  for (int k = 0; k < end; ++k) {
    double dx = xn - x[k];
    double dy = yn - y[k];
    r2[k] = dx * dx + dy * dy;
  }
}

/// The observations within the squared cut-off r2max of the node in hand, into w.near, in
/// order; returns their count.
int within(const Setup& s, Direct& w, double r2max) {
  const double* __restrict r2 = w.r2.data();
  int* __restrict near = w.near.data();
  int count = 0;
  for (int k = 0; k < s.m; ++k) {
    near[count] = k;
    count += r2[k] <= r2max ? 1 : 0;
  }
  return count;
}

/// First pass with the squared cut-off r2max; false when some node has no observation within
/// it (and the pass must be redone wider).
bool first_pass(const Setup& s, Direct& w, double r2max, double e, bool last_try) {
  for (int j = 0; j < NGRID; ++j) {
    for (int i = 0; i < NGRID; ++i) {
      distances(s, w, s.xg[i], s.yg[j]);
      int count = within(s, w, r2max);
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

void correction_pass(const Setup& s, Direct& w, Grid& grid, double r2max, double e) {
  // The first-pass estimate at each observation does not depend on the node.
  for (int k = 0; k < s.m; ++k)
    w.error[k] = w.z[k] - first_pass_estimate(w.first, cell_of(s, k), s.rdx, s.rdy);
  for (int j = 0; j < NGRID; ++j) {
    for (int i = 0; i < NGRID; ++i) {
      distances(s, w, s.xg[i], s.yg[j]);
      int count = within(s, w, r2max);
      double wsum = 0.0, esum = 0.0;
      for (int t = 0; t < count; ++t) {
        int k = w.near[t];
        double wt = std::exp(w.r2[k] * e);
        esum += wt * w.error[k];
        wsum += wt;
      }
      grid[i][j] = wsum == 0.0 ? w.first[i][j] : w.first[i][j] + esum / wsum;
    }
  }
}

void barnes_direct(const Input& in, Grid& grid) {
  thread_local Setup s;
  thread_local Direct w;
  if (!set_up(in, s, w.least)) return;
  int padded = (s.m + 3) & ~3;
  s.x.resize(padded, 0.0);  // the padding is measured and never used
  s.y.resize(padded, 0.0);
  w.r2.resize(padded);
  w.near.resize(s.m);
  w.error.resize(s.m);
  w.z.resize(s.m);
  for (int k = 0; k < s.m; ++k) w.z[k] = in.z[s.index[k]];
  double r2max = CUTOFF_FACTOR * s.kappa0;
  double e = -1.0 / s.kappa0;
  if (!first_pass(s, w, r2max, e, false)) first_pass(s, w, WIDENED_CUTOFF, e, true);
  correction_pass(s, w, grid, CUTOFF_FACTOR * s.kappa0, -1.0 / s.kappa1);
}

// ---------------------------------------------------------------- the plan

/// The exact bits of the places, the area and d: what a plan depends on.
struct Key {
  std::vector<double> x, y;
  double area[5] = {};  // xmin, ymin, xmax, ymax, d

  void assign(const Input& in) {
    x.assign(in.x.begin(), in.x.begin() + in.n);
    y.assign(in.y.begin(), in.y.begin() + in.n);
    double a[5] = {in.xmin, in.ymin, in.xmax, in.ymax, in.d};
    std::memcpy(area, a, sizeof area);
  }
  bool matches(const Input& in) const {
    double a[5] = {in.xmin, in.ymin, in.xmax, in.ymax, in.d};
    std::size_t bytes = static_cast<std::size_t>(in.n) * sizeof(double);
    if (x.size() != static_cast<std::size_t>(in.n) || std::memcmp(area, a, sizeof a) != 0)
      return false;
    return bytes == 0 || (std::memcmp(x.data(), in.x.data(), bytes) == 0 &&
                          std::memcmp(y.data(), in.y.data(), bytes) == 0);
  }
};

/// One pass's weights grouped by observation: observation k's terms are entries
/// start[k]..start[k + 1] - 1, each a node (q - 1) * 20 + (r - 1) and its weight. Every node's
/// terms thus come in observation order, the order in which the direct path adds them.
/// A dense pass has all 400 nodes for every observation, in node order, and no node numbers.
struct Pass {
  std::vector<std::uint32_t> start;
  std::vector<std::uint16_t> node;
  std::vector<double> weight;
  std::array<double, NODES> wsum{};
  bool dense = false;

  /// The sums over observation k of weight * value[k], node by node, into sum.
  void apply(const std::vector<double>& value, std::array<double, NODES>& sum) const {
    sum.fill(0.0);
    int m = static_cast<int>(start.size()) - 1;
    if (dense) {
      for (int k = 0; k < m; ++k) {
        const double* w = weight.data() + static_cast<std::size_t>(k) * NODES;
        double v = value[k];
        for (int n = 0; n < NODES; ++n) sum[n] += w[n] * v;
      }
      return;
    }
    for (int k = 0; k < m; ++k) {
      double v = value[k];
      for (std::uint32_t t = start[k]; t < start[k + 1]; ++t) sum[node[t]] += weight[t] * v;
    }
  }
};

struct Plan {
  Key key;
  std::vector<int> index;  // input position of each in-area observation
  std::vector<Cell> cells;
  double rdx = 0, rdy = 0;
  Pass first, correction;
};

/// Squared distance from node n to in-area observation k, formed as the direct path forms it.
double node_distance(const Setup& s, int n, int k) {
  double dx = s.xg[n / NGRID] - s.x[k];
  double dy = s.yg[n % NGRID] - s.y[k];
  return dx * dx + dy * dy;
}

/// The weights of one pass: exp(r2 * e) for every observation within r2max of a node. The
/// terms are counted first so that the storage is taken once, at its final size.
Pass make_pass(const Setup& s, double r2max, double e) {
  Pass p;
  std::size_t terms = 0;
  for (int k = 0; k < s.m; ++k)
    for (int n = 0; n < NODES; ++n) terms += node_distance(s, n, k) <= r2max ? 1 : 0;
  p.dense = terms == static_cast<std::size_t>(s.m) * NODES;
  p.start.reserve(s.m + 1);
  p.start.push_back(0);
  p.weight.reserve(terms);
  if (!p.dense) p.node.reserve(terms);
  for (int k = 0; k < s.m; ++k) {
    for (int n = 0; n < NODES; ++n) {
      double r2 = node_distance(s, n, k);
      if (!(r2 <= r2max)) continue;
      double wt = std::exp(r2 * e);
      if (!p.dense) p.node.push_back(static_cast<std::uint16_t>(n));
      p.weight.push_back(wt);
      p.wsum[n] += wt;
    }
    p.start.push_back(static_cast<std::uint32_t>(p.weight.size()));
  }
  return p;
}

/// Every node must have some observation within the cut-off, else the first pass is made
/// with every observation on every node. As in the direct path the test is on the weight sum.
bool cut_off_reaches_every_node(const Pass& p) {
  for (double wsum : p.wsum)
    if (wsum == 0.0) return false;
  return true;
}

/// The plan for in, or null (RoutineStatus set) when the call fails.
std::shared_ptr<const Plan> make_plan(const Input& in) {
  Setup s;
  std::vector<double> least;
  if (!set_up(in, s, least)) return nullptr;
  auto plan = std::make_shared<Plan>();
  plan->key.assign(in);
  plan->index = s.index;
  plan->rdx = s.rdx;
  plan->rdy = s.rdy;
  plan->cells.resize(s.m);
  for (int k = 0; k < s.m; ++k) plan->cells[k] = cell_of(s, k);
  double e = -1.0 / s.kappa0;
  plan->first = make_pass(s, CUTOFF_FACTOR * s.kappa0, e);
  if (!cut_off_reaches_every_node(plan->first)) plan->first = make_pass(s, WIDENED_CUTOFF, e);
  plan->correction = make_pass(s, CUTOFF_FACTOR * s.kappa0, -1.0 / s.kappa1);
  return plan;
}

/// Per-thread storage for applying a plan.
struct Applied {
  std::vector<double> z, error;
  std::array<double, NODES> sum{};
  Grid first{};
};

/// The grid of in by plan; false, grid untouched, for values that are not numbers. Sums of
/// numbers, infinities included, are the same whichever way round each addition is made, but
/// where two not-a-number values meet the result is one of the two, which the order decides:
/// such hours take the direct path, whose order is the reference.
bool apply_plan(const Plan& plan, const Input& in, Grid& grid) {
  thread_local Applied a;
  int m = static_cast<int>(plan.index.size());
  a.z.resize(m);
  a.error.resize(m);
  bool numbers = true;
  for (int k = 0; k < m; ++k) {
    a.z[k] = in.z[plan.index[k]];
    numbers &= !std::isnan(a.z[k]);
  }
  if (!numbers) return false;
  plan.first.apply(a.z, a.sum);
  for (int n = 0; n < NODES; ++n) {
    double wsum = plan.first.wsum[n];
    a.first[n / NGRID][n % NGRID] = wsum == 0.0 ? 0.0 : a.sum[n] / wsum;
  }
  for (int k = 0; k < m; ++k)
    a.error[k] = a.z[k] - first_pass_estimate(a.first, plan.cells[k], plan.rdx, plan.rdy);
  plan.correction.apply(a.error, a.sum);
  for (int n = 0; n < NODES; ++n) {
    double wsum = plan.correction.wsum[n];
    double f = a.first[n / NGRID][n % NGRID];
    grid[n / NGRID][n % NGRID] = wsum == 0.0 ? f : f + a.sum[n] / wsum;
  }
  return true;
}

// ---------------------------------------------------------------- the cache

/// The plans shared by all threads. An entry whose plan is still being made has a null plan;
/// other threads meeting its places meanwhile take the direct path rather than make another.
class SharedPlans {
 public:
  /// The plan for in: found, or made by this thread; null when another thread is making it
  /// or the call fails (RoutineStatus then set).
  std::shared_ptr<const Plan> get(const Input& in) {
    std::shared_ptr<Key> key;
    {
      std::lock_guard lock(mutex_);
      for (Entry& e : entries_) {
        if (e.key->matches(in)) return e.plan;
      }
      key = std::make_shared<Key>();
      key->assign(in);
      if (entries_.size() == SHARED_PLANS) entries_.erase(entries_.begin());
      entries_.push_back({key, nullptr});
    }
    std::shared_ptr<const Plan> plan = make_plan(in);
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->key != key) continue;
      if (plan) it->plan = plan;
      else entries_.erase(it);
      break;
    }
    return plan;
  }

 private:
  struct Entry {
    std::shared_ptr<Key> key;
    std::shared_ptr<const Plan> plan;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

SharedPlans& shared_plans() {
  static SharedPlans plans;
  return plans;
}

/// What one thread remembers between calls: the plan in use and the places of its last call.
struct ThreadCache {
  std::shared_ptr<const Plan> plan;
  Key last;
  bool last_set = false;
};

/// The plan to use for in, or null for the direct path.
std::shared_ptr<const Plan> plan_for(const Input& in, bool& failed) {
  thread_local ThreadCache cache;
  failed = false;
  if (cache.plan && cache.plan->key.matches(in)) return cache.plan;
  if (!cache.last_set || !cache.last.matches(in)) {
    cache.last.assign(in);
    cache.last_set = true;
    return nullptr;
  }
  std::shared_ptr<const Plan> plan = shared_plans().get(in);
  failed = !plan && RoutineStatus().code != STATUS_NORMAL;
  if (plan) cache.plan = plan;
  return plan;
}

}  // namespace

void barnescache(bool on) { g_cache_on = on; }

void barnes(std::span<const double> xobs, std::span<const double> yobs,
            std::span<const double> zobs, std::int16_t nobs, Grid& grid, double xmin,
            double ymin, double xmax, double ymax, double d) {
  SetRoutineStatus(STATUS_NORMAL, "normal completion", "Barnes");
  if (!resolution_ok(d)) {
    SetRoutineStatus(STATUS_ERROR, "resolution parameter \"d\" out of range", "barnes");
    return;
  }
  if (xmin > xmax || ymin > ymax) {
    SetRoutineStatus(STATUS_ERROR, "one or more lower boundary greater than upper", "Barnes");
    return;
  }
  std::size_t held = std::min({xobs.size(), yobs.size(), zobs.size(), std::size_t{MAXOBS}});
  int n = nobs < 0 ? 0 : std::min<int>(nobs, static_cast<int>(held));
  Input in{xobs, yobs, zobs, n, xmin, ymin, xmax, ymax, d};
  bool failed = false;
  std::shared_ptr<const Plan> plan = g_cache_on ? plan_for(in, failed) : nullptr;
  if (failed) return;
  if (!plan || !apply_plan(*plan, in, grid)) barnes_direct(in, grid);
}
