// tracelevels: conlev on the null device, with the crossing points collected as lines.
#include "figure/tracedlines.h"

#include "platform/graphics/nullgraphics.h"
#include "plotlib/conlev.h"
#include "plotlib/mapping.h"
#include "plotlib/plotlib.h"
#include "plotlib/state.h"

namespace traced {
namespace {

void prepare() {
  thread_local NullGraphics device;
  ResetPlotState();
  PlotHost host;
  host.graphics = &device;
  host.wait_for_enter = [] {};
  plotinit(host);
  setmap(0, 639, 0, 479, 1.0, 20.0, 1.0, 20.0, 1);
  plot().labels.lblthis = false;
}

}  // namespace

ContourLines tracelevels(const Grid& grid, std::span<const double> levels) {
  prepare();
  ContourLines out;
  for (double level : levels) {
    ContourLevel traced{level, true, {}};
    plot().tracesink = [&traced](double x, double y, bool pen_down) {
      if (!pen_down || traced.lines.empty()) traced.lines.emplace_back();
      traced.lines.back().points.push_back(IndexPoint{x, y});
    };
    conlev(grid, level);
    for (ContourLine& line : traced.lines) {
      const auto& p = line.points;
      line.closed = p.size() > 2 && p.front().q == p.back().q && p.front().r == p.back().r;
    }
    out.levels.push_back(std::move(traced));
  }
  plot().tracesink = nullptr;
  out.status = RoutineStatus();
  return out;
}

}  // namespace traced
