// A contour page as SVG: the same lines, dashes, texts, positions and colours as its pixels.
#include <gtest/gtest.h>

#include <string>

#include "platform/graphics/recordinggraphics.h"
#include "platform/graphics/svg.h"
#include "plotlib/contour.h"
#include "plotlib/plotlib.h"

namespace {

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(PageSvg, SameCallsAsThePixels) {
  ResetPlotState();
  RecordingGraphics rec(Adapter::Ega);
  PlotHost host;
  host.graphics = &rec;
  host.end_program = [](int) {};
  plotinit(host);
  Grid g{};
  for (int q = 0; q < NGRID; ++q)
    for (int r = 0; r < NGRID; ++r) g[q][r] = (q - 9.5) * (q - 9.5) + (r - 9.5) * (r - 9.5);
  ASSERT_EQ(drawpage(g, 0, 0, 10, 10, 0, 0, 10, 10, 0, 10, -1, "A<B & C", ""), PageOutcome::Drawn);
  std::string svg = PageSvg(rec.Calls(), rec.Target().Page());

  EXPECT_NE(svg.find("width=\"640\" height=\"350\""), std::string::npos);
  int lines = static_cast<int>(rec.CallsOf({CallKind::Line, CallKind::LineTo}).size());
  int rects = static_cast<int>(rec.CallsOf({CallKind::Rectangle}).size());
  int texts = static_cast<int>(rec.CallsOf({CallKind::OutTextXY}).size());
  EXPECT_EQ(Count(svg, "<line "), lines + 4 * rects);
  EXPECT_EQ(Count(svg, "<text "), texts);
  EXPECT_GT(texts, 2);  // title, prompt and labels
  // EGA square window: the frame is columns 64..574, rows 10..339, in white.
  EXPECT_NE(svg.find("<line x1=\"64.5\" y1=\"10.5\" x2=\"574.5\" y2=\"10.5\" stroke=\"#ffffff\""),
            std::string::npos);
  // The title centred on column 319 at the top: 7 characters of 8 pixels from x = 291.
  EXPECT_NE(svg.find("<text x=\"291\" y=\"6.4\""), std::string::npos);
  EXPECT_NE(svg.find(">A&lt;B &amp; C</text>"), std::string::npos);
  EXPECT_NE(svg.find("stroke=\"#ff5555\""), std::string::npos);  // contours in light red
}

TEST(PageSvg, DashedLinesCarryTheirPattern) {
  ResetPlotState();
  RecordingGraphics rec(Adapter::Vga);
  int d = 9, m = 2;
  rec.InitGraph(d, m);
  rec.SetLineStyle(DASHED_LINE, 0, NORM_WIDTH);
  rec.SetColor(14);
  rec.Line(0, 0, 100, 0);
  rec.PutPixel(5, 6, 1);
  std::string svg = PageSvg(rec.Calls(), rec.Target().Page());
  EXPECT_NE(svg.find("stroke=\"#ffff55\" stroke-dasharray=\"4 4 4 4\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("<rect x=\"5\" y=\"6\" width=\"1\" height=\"1\" fill=\"#0000aa\"/>"),
            std::string::npos);
}

}  // namespace
