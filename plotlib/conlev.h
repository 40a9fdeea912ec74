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

#include <cstdint>

#include "plotlib/grid.h"

void conlev(const Grid& grid, double level);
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
