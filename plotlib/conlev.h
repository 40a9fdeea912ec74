// Contour tracing: conlev draws every line of one level over the 20 x 20 grid through the pen.
//
// Notation: node [q, r], q = 1..20 along x (the outer index: grid[q - 1][r - 1]), r = 1..20
// along y; node [1, 1] is the lower left corner of the grid and [20, 20] the upper right. A
// cell has the corners [q, r], [q + 1, r], [q, r + 1], [q + 1, r + 1]. A node is "high" when
// its value >= level, "low" otherwise; a line crosses every edge between a high node and its
// low edge neighbour, at the interpolated point, and nowhere else. Directions 1..8 turn
// clockwise by 45 degrees from -q (1) through +r (3), +q (5) and -r (7); the even ones are
// diagonal. Lines are walked with the high side on their right.
//
// The crossing log (plot().crosslog) holds, for the level being drawn, the node number
// cellid(q, r) = q + 20 (r - 1) of the start of each interior line and of the high node of
// every crossing drawn in direction 1, so that no closed line is drawn twice. It holds at most
// its capacity (500); the level's drawing stops where the log would overflow.
#pragma once

#include <array>
#include <cstdint>

#include "plotlib/grid.h"

/// Neighbour steps of the tracer, direction d at [d - 1]: a clockwise turn of 45 degrees from
/// one direction to the next, starting towards q - 1 (plotinit puts them in plot()).
constexpr std::array<std::int16_t, 8> TRACE_DQ = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr std::array<std::int16_t, 8> TRACE_DR = {0, 1, 1, 1, 0, -1, -1, -1};

/// Where the tracer hands its crossing points, in grid-index units: start begins a line (a
/// border line or an interior one), next adds one segment to it. conlev's target is the pen.
class TraceTarget {
 public:
  virtual ~TraceTarget() = default;
  virtual void start(double q, double r, bool border) = 0;
  virtual void next(double q, double r, double level) = 0;
};

/// Draws every line of one level through the pen.
void conlev(const Grid& grid, double level);
/// Traces the same lines, with the same crossing log and segment count (plot().pen.segcount),
/// and hands their points to target instead of the pen.
void conlev(const Grid& grid, double level, TraceTarget& target);
/// Follows one line from the crossing between high node (q, r) and its low neighbour
/// (q + dq, r + dr) in direction dir; border lines end where they leave the grid, interior
/// ones where they come back to their start. The five values are left at their last state.
void trace(const Grid& grid, std::int16_t& q, std::int16_t& r, std::int16_t& dq,
           std::int16_t& dr, std::int16_t& dir, double level, bool border);
std::int16_t cellid(std::int16_t q, std::int16_t r);
/// (za - level) / (za - zb): the fraction of the way from the high node za to the low zb.
double cutfrac(double za, double zb, double level);
double xtrans(double x, double y);
double ytrans(double x, double y);
