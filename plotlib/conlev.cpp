// conlev, trace and their helpers: the border and interior scans, one step of the sweep
// about a node, the crossing log and the hand-off of crossings to the pen.
#include "plotlib/conlev.h"

#include <algorithm>
#include <utility>

#include "plotlib/pen.h"
#include "plotlib/state.h"

namespace {

/// The pen as the tracer's target: a pen-up for a line's first point, a segment for the others.
class PenTarget : public TraceTarget {
 public:
  void start(double q, double r, bool /*border*/) override { penup(q, r); }
  void next(double q, double r, double level) override { pendown(q, r, level); }
};

thread_local PenTarget g_pen;
thread_local TraceTarget* g_target = &g_pen;

double z(const Grid& grid, int q, int r) {
  return grid[static_cast<std::size_t>(q - 1)][static_cast<std::size_t>(r - 1)];
}

bool inside(int q, int r) { return q >= 1 && q <= NGRID && r >= 1 && r <= NGRID; }

/// Entries the log can hold: its capacity, never more than its storage.
int logroom() { return std::clamp(plot().crosslog.capacity, 0, MAXCROSS); }

bool inlog(std::int16_t n) {
  const CrossingLog& log = plot().crosslog;
  int held = std::min<int>(log.count, logroom());
  const auto* end = log.entries.begin() + held;
  return std::find(log.entries.begin(), end, n) != end;
}

/// Counts one more entry and stores n; false when the log was full.
bool logadd(std::int16_t n) {
  CrossingLog& log = plot().crosslog;
  ++log.count;
  if (log.count > logroom()) return false;
  log.entries[static_cast<std::size_t>(log.count - 1)] = n;
  return true;
}

/// Hands the crossing on the edge from high node (q, r) to low node (q + dq, r + dr) to the
/// target: the start of a line for its first point, a segment for every later one.
void crossing(const Grid& grid, int q, int r, int dq, int dr, double level, bool first,
              bool border) {
  double t = cutfrac(z(grid, q, r), z(grid, q + dq, r + dr), level);
  double x = dq != 0 ? q + t * dq : q;
  double y = dq != 0 ? r : r + t * dr;
  double px = xtrans(x, y), py = ytrans(x, y);
  if (first) {
    g_target->start(px, py, border);
  } else {
    g_target->next(px, py, level);
    ++plot().pen.segcount;
  }
}

/// The edge test of the scans: the value rises from below the level at a to it or above at b.
bool rises(double a, double b, double level) { return a < level && level <= b; }

void traceborder(const Grid& grid, int q, int r, int dq, int dr, int dir, double level) {
  auto sq = static_cast<std::int16_t>(q), sr = static_cast<std::int16_t>(r);
  auto sdq = static_cast<std::int16_t>(dq), sdr = static_cast<std::int16_t>(dr);
  auto sdir = static_cast<std::int16_t>(dir);
  trace(grid, sq, sr, sdq, sdr, sdir, level, true);
}

/// Walks the border once (row 1 with q rising, column 20 with r rising, row 20 with q falling,
/// column 1 with r falling) and traces each line from its one end where the value rises.
void borderphase(const Grid& grid, double level) {
  for (int i = 2; i <= NGRID; ++i) {
    if (rises(z(grid, i - 1, 1), z(grid, i, 1), level)) traceborder(grid, i, 1, -1, 0, 1, level);
    if (rises(z(grid, i, NGRID), z(grid, i - 1, NGRID), level))
      traceborder(grid, i - 1, NGRID, 1, 0, 5, level);
  }
  for (int j = 2; j <= NGRID; ++j) {
    if (rises(z(grid, NGRID, j - 1), z(grid, NGRID, j), level))
      traceborder(grid, NGRID, j, 0, -1, 7, level);
    if (rises(z(grid, 1, j), z(grid, 1, j - 1), level)) traceborder(grid, 1, j - 1, 0, 1, 3, level);
  }
}

/// Closed lines: each is started from its first direction-1 crossing not yet in the log.
/// False when the log overflowed and the level is to stop.
bool interiorphase(const Grid& grid, double level) {
  for (int r = 2; r <= NGRID - 1; ++r) {
    for (int i = 2; i <= NGRID; ++i) {
      if (!rises(z(grid, i - 1, r), z(grid, i, r), level)) continue;
      const std::int16_t n = cellid(static_cast<std::int16_t>(i), static_cast<std::int16_t>(r));
      if (inlog(n)) continue;
      if (!logadd(n)) return false;
      auto q = static_cast<std::int16_t>(i), rr = static_cast<std::int16_t>(r);
      std::int16_t dq = -1, dr = 0, dir = 1;
      trace(grid, q, rr, dq, dr, dir, level, false);
    }
  }
  return true;
}

// Every (node, direction) state occurs at most once on one line, so no line has more steps.
constexpr long MAX_TRACE_STEPS = 8L * NGRID * NGRID + 8;

}  // namespace

std::int16_t cellid(std::int16_t q, std::int16_t r) {
  return static_cast<std::int16_t>(q + NGRID * (r - 1));
}

double cutfrac(double za, double zb, double level) { return (za - level) / (za - zb); }

double xtrans(double x, double /*y*/) { return x; }
double ytrans(double /*x*/, double y) { return y; }

void trace(const Grid& grid, std::int16_t& q, std::int16_t& r, std::int16_t& dq,
           std::int16_t& dr, std::int16_t& dir, double level, bool border) {
  PlotState& p = plot();
  p.pen.segcount = 0;
  const std::int16_t q0 = q, r0 = r, dir0 = dir;
  crossing(grid, q, r, dq, dr, level, true, border);
  for (long steps = 0; steps < MAX_TRACE_STEPS; ++steps) {
    dir = static_cast<std::int16_t>(dir % 8 + 1);
    dq = p.dqtab[static_cast<std::size_t>(dir - 1)];
    dr = p.drtab[static_cast<std::size_t>(dir - 1)];
    const int nq = q + dq, nr = r + dr;
    if (!inside(nq, nr)) {
      if (border) return;
      continue;  // an interior line never gets here; the guard keeps the reads in the grid
    }
    if (z(grid, nq, nr) >= level) {
      q = static_cast<std::int16_t>(nq);
      r = static_cast<std::int16_t>(nr);
      dir = static_cast<std::int16_t>((dir + 3) % 8 + 1);  // dir + 4 within 1..8
      continue;
    }
    if (dir % 2 == 0) continue;
    crossing(grid, q, r, dq, dr, level, false, border);
    if (dir == 1 && !logadd(cellid(q, r))) return;
    if (!border && q == q0 && r == r0 && dir == dir0) return;
  }
}

void conlev(const Grid& grid, double level) {
  plot().crosslog.count = 0;
  borderphase(grid, level);
  interiorphase(grid, level);
}

void conlev(const Grid& grid, double level, TraceTarget& target) {
  // Restored on the way out, also when the target throws (an allocation that fails).
  struct Restore {
    TraceTarget* previous;
    ~Restore() { g_target = previous; }
  } restore{std::exchange(g_target, &target)};
  conlev(grid, level);
}
