// Lines cut under their labels.
#include "figure/contourlabels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double Length(const std::vector<FigurePoint>& p) {
  double s = 0;
  for (std::size_t i = 1; i < p.size(); ++i)
    s += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
  return s;
}

TEST(CutLine, GapsAreCutOutOfOpenAndClosedLines) {
  const std::vector<FigurePoint> open{{0, 0}, {10, 0}, {20, 0}, {30, 0}};
  const std::vector<FigurePoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  struct Row {
    const char* name;
    const std::vector<FigurePoint>& line;
    bool closed;
    std::vector<std::pair<double, double>> gaps;
    std::vector<double> lengths;
  } rows[] = {
      {"no gap", open, false, {}, {30}},
      {"one gap", open, false, {{12, 18}}, {12, 12}},
      {"two gaps", open, false, {{5, 8}, {20, 25}}, {5, 12, 5}},
      {"gap at the start", open, false, {{0, 4}}, {26}},
      {"closed, one gap", square, true, {{15, 25}}, {30}},
      {"closed, two gaps", square, true, {{5, 8}, {20, 25}}, {20, 12}},
      {"closed, gap at the start", square, true, {{0, 5}}, {35}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto pieces = CutLine(row.line, row.closed, row.gaps);
    ASSERT_EQ(pieces.size(), row.lengths.size());
    for (std::size_t i = 0; i < pieces.size(); ++i)
      EXPECT_NEAR(Length(pieces[i]), row.lengths[i], 1e-9);
  }
}

TEST(LabelLines, ALabelIsPlacedUprightOnAStraightLineAndNotOnAShortOne) {
  PixelLine longline{{{100, 300}, {900, 300}}, false, 10, "10"};
  PixelLine shortline{{{100, 100}, {110, 100}}, false, 20, "20"};
  PixelLine leftward{{{900, 500}, {100, 500}}, false, 30, "30"};
  std::vector<ContourLabel> labels;
  const auto pieces =
      LabelLines({longline, shortline, leftward}, FigureBox{0, 0, 1000, 1000}, {}, labels);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(pieces[0].size(), 2u);
  EXPECT_EQ(pieces[1].size(), 1u);
  for (const ContourLabel& l : labels) {
    EXPECT_EQ(l.angle, 0.0) << l.text << " reads left to right";
    EXPECT_NEAR(l.centre.x, 500, 1e-9);
  }
}

}  // namespace
