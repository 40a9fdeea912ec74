// The concentration grid and the observation arrays.
//
// Grid: 20 x 20 nodes indexed [q, r], q = 1..20 along x (the plot's horizontal, the outer index
// in storage), r = 1..20 along y. In C++ the node [q, r] is grid[q - 1][r - 1], so the 20 values
// of one q lie together and node [q, r] is value number (q - 1) * 20 + r of the storage. Node
// [q, r] stands at x = xmin + (xmax - xmin) (q - 1) / 19, y = ymin + (ymax - ymin) (r - 1) / 19.
//
// ObsArray: observations 1..MAXOBS; observation k is element [k - 1]. MAXOBS is the receptor
// capacity of every input, 20,000 (networks of thousands of receptors): one ObsArray is 160 KB,
// so hold the arrays once per reader or worker, not once per hour in flight.
#pragma once

#include <array>

constexpr int NGRID = 20;
constexpr int MAXOBS = 20000;

using Grid = std::array<std::array<double, NGRID>, NGRID>;
using ObsArray = std::array<double, MAXOBS>;
