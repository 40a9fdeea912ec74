// The drawing side of a contour page: tracing the ten default levels of a grid with two hills,
// drawing them with labels into the framebuffer, and encoding the finished page as PNG.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/graphics/memorygraphics.h"
#include "platform/graphics/png.h"
#include "plotlib/clgen.h"
#include "plotlib/conlev.h"
#include "plotlib/contourlines.h"
#include "plotlib/mapping.h"
#include "plotlib/plotlib.h"
#include "plotlib/state.h"

namespace {

Grid hills() {
  Grid g{};
  for (int q = 0; q < NGRID; ++q) {
    for (int r = 0; r < NGRID; ++r) {
      double a = std::hypot(q - 6.3, r - 7.1), b = std::hypot(q - 13.8, r - 12.4);
      g[q][r] = 80.0 * std::exp(-a * a / 18.0) + 55.0 * std::exp(-b * b / 10.0) + 0.3 * q;
    }
  }
  return g;
}

/// The module started on gfx in graphics mode, grid units mapped onto a 434-pixel square.
void start(MemoryGraphics& gfx) {
  ResetPlotState();
  PlotHost host;
  host.graphics = &gfx;
  host.end_program = [](int) {};
  plotinit(host);
  int d = plot().grdriver, m = plot().grmode;
  gfx.InitGraph(d, m);
  setmap(103, 536, 23, 456, 1.0, 20.0, 1.0, 20.0, 1);
}

void drawlevels(const Grid& grid) {
  std::array<double, MAXLEVELS> levels{};
  std::int16_t n = 0;
  bool constant = false;
  clgen(grid, 0, 10, -1, levels, n, constant);
  for (int i = 0; i < n; ++i) {
    plot().labels.lblthis = i % 2 == 0;
    conlev(grid, levels[static_cast<std::size_t>(i)]);
  }
}

void BM_TraceDefaultLevels(benchmark::State& state) {
  MemoryGraphics gfx(Adapter::Vga);
  start(gfx);
  const Grid grid = hills();
  long points = 0;
  for (const ContourLevel& level : contourlines(grid, 0, 10, -1).levels)
    for (const ContourLine& line : level.lines) points += static_cast<long>(line.points.size());
  for (auto _ : state) drawlevels(grid);
  state.counters["points/page"] = static_cast<double>(points);
}
BENCHMARK(BM_TraceDefaultLevels);

void BM_EncodePage(benchmark::State& state) {
  MemoryGraphics gfx(Adapter::Vga);
  start(gfx);
  gfx.SetColor(12);
  drawlevels(hills());
  std::vector<std::uint8_t> png;
  std::string error;
  for (auto _ : state) {
    EncodePng(gfx.Page(), png, error);
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_EncodePage);

}  // namespace

BENCHMARK_MAIN();
