// The contour lines of one grid as data, traced by plotlib's conlev: per level the lines in
// grid-index units (q, r in 1..20) in the order the tracer hands them to the pen.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "plotlib/grid.h"
#include "plotlib/routinestatus.h"

namespace traced {

struct IndexPoint {
  double q = 0.0, r = 0.0;
};

struct ContourLine {
  std::vector<IndexPoint> points;
  bool closed = false;
  std::vector<std::size_t> labelled_segments;
};

struct ContourLevel {
  double level = 0.0;
  bool labelled = false;
  std::vector<ContourLine> lines;
};

struct ContourLines {
  RoutineStatusRecord status;
  bool constant_field = false;
  std::vector<ContourLevel> levels;
};

/// Traces every level of levels over grid on this thread's plotting state, which it resets.
ContourLines tracelevels(const Grid& grid, std::span<const double> levels);

}  // namespace traced
