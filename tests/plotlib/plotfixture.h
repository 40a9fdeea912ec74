// A plotting-module fixture: fresh module state started on a recording VGA device in graphics
// mode, with the text lines and exit codes the module asks for kept, and the crossing points
// conlev hands to the pen collected as lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/recordinggraphics.h"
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
    plot().tracesink = [this](double x, double y, bool pen_down) {
      if (!pen_down) lines.emplace_back();
      lines.back().push_back({x, y});
    };
  }

  RecordingGraphics rec;
  std::vector<std::string> written;
  std::vector<int> exits;
  std::vector<TraceLine> lines;
};
