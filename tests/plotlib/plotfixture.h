// A plotting-module fixture: fresh module state started on a recording VGA device in graphics
// mode, with the text lines and exit codes the module asks for kept, and the crossing points
// conlev hands to the pen collected as lines (through the fixture's conlev).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/recordinggraphics.h"
#include "plotlib/conlev.h"
#include "plotlib/pen.h"
#include "plotlib/plotlib.h"
#include "plotlib/state.h"

struct TracePoint {
  double x, y;
  bool operator==(const TracePoint&) const = default;
};
using TraceLine = std::vector<TracePoint>;

inline void PrintTo(const TracePoint& p, std::ostream* os) { *os << '(' << p.x << ", " << p.y << ')'; }

class PlotFixture : public ::testing::Test {
 protected:
  explicit PlotFixture(Adapter adapter = Adapter::Vga) : rec(adapter) {}

  void SetUp() override {
    ResetPlotState();
    PlotHost host;
    host.graphics = &rec;
    host.write_line = [this](std::string_view line) { written.emplace_back(line); };
    host.wait_for_enter = [] {};
    host.end_program = [this](int code) { exits.push_back(code); };
    plotinit(host);
    int driver = plot().grdriver, mode = plot().grmode;
    rec.InitGraph(driver, mode);
    rec.Clear();
  }

  /// conlev as the page runs it, through the pen, with the points the pen is given kept.
  void conlev(const Grid& grid, double level) {
    struct Forward : TraceTarget {
      std::vector<TraceLine>& lines;
      explicit Forward(std::vector<TraceLine>& l) : lines(l) {}
      void start(double q, double r, bool) override {
        lines.emplace_back().push_back({q, r});
        penup(q, r);
      }
      void next(double q, double r, double level) override {
        lines.back().push_back({q, r});
        pendown(q, r, level);
      }
    } forward(lines);
    ::conlev(grid, level, forward);
  }

  RecordingGraphics rec;
  std::vector<std::string> written;
  std::vector<int> exits;
  std::vector<TraceLine> lines;
};
