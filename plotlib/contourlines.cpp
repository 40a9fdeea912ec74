// contourlines: clgen and the tracer run on a private plotting state, with the points
// collected instead of drawn.
#include "plotlib/contourlines.h"

#include <array>
#include <cstdint>
#include <utility>

#include "plotlib/clgen.h"
#include "plotlib/conlev.h"
#include "plotlib/pen.h"

namespace {

/// Collects one level's lines, marking the segments the pen would draw as labels.
class LineCollector : public TraceTarget {
 public:
  explicit LineCollector(ContourLevel& level) : level_(level) {}

  void start(double q, double r, bool border) override {
    close();
    level_.lines.emplace_back();
    level_.lines.back().points.push_back({q, r});
    border_ = border;
  }

  void next(double q, double r, double /*level*/) override {
    ContourLine& line = level_.lines.back();
    if (labelsnext()) {
      line.labelled_segments.push_back(line.points.size() - 1);
      plot().pen.segcount = 0;  // as lblseg restarts the count
    }
    line.points.push_back({q, r});
  }

  /// Marks the last line closed when it is an interior line that came back to its start.
  void close() {
    if (level_.lines.empty() || border_) return;
    ContourLine& line = level_.lines.back();
    const IndexPoint& a = line.points.front();
    const IndexPoint& b = line.points.back();
    line.closed = line.points.size() > 1 && a.q == b.q && a.r == b.r;
  }

 private:
  ContourLevel& level_;
  bool border_ = true;
};

/// This thread's plotting state swapped for a fresh one for the call's length: the caller's
/// mapping, pen, crossing log and status stay as they were, also when an allocation throws.
class PrivateState {
 public:
  explicit PrivateState(const std::optional<LabelSettings>& labels) : saved_(std::move(plot())) {
    plot() = PlotState{};
    plot().dqtab = TRACE_DQ;
    plot().drtab = TRACE_DR;
    plot().crosslog.capacity = saved_.crosslog.capacity;  // tests lower it for the page too
    if (labels) plot().labels = *labels;
  }
  PrivateState(const PrivateState&) = delete;
  PrivateState& operator=(const PrivateState&) = delete;
  ~PrivateState() { plot() = std::move(saved_); }

 private:
  PlotState saved_;
};

}  // namespace

ContourLines contourlines(const Grid& grid, double lower, double upper, double step,
                          const std::optional<LabelSettings>& labels) {
  PrivateState state(labels);
  ContourLines result;
  std::array<double, MAXLEVELS> levels{};
  std::int16_t nlevels = 0;
  clgen(grid, lower, upper, step, levels, nlevels, result.constant_field);
  result.status = RoutineStatus();
  if (result.constant_field || result.status.code == STATUS_ERROR) return result;
  for (int i = 0; i < nlevels; ++i) {
    ContourLevel& level = result.levels.emplace_back();
    level.level = levels[static_cast<std::size_t>(i)];
    level.labelled = labels.has_value() && labelledlevel(*labels, i + 1);
    plot().labels.lblthis = level.labelled;
    LineCollector collector(level);
    conlev(grid, level.level, collector);
    collector.close();
  }
  return result;
}
