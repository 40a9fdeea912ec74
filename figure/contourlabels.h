// Labels on contour lines: each long enough line gets its level's text written along it where
// it runs nearly straight, upright, inside the map frame and clear of every other label; the
// line is then broken under the label.
#pragma once

#include <string>
#include <vector>

#include "figure/figure.h"

struct PixelLine {
  std::vector<FigurePoint> points;
  bool closed = false;
  double level = 0.0;
  std::string text;
};

struct LabelStyle {
  double size = 20.0;      // text size in pixels
  double pad = 4.0;        // clear space round the text
  double spacing = 700.0;  // about one label per this length of line
};

/// Places the labels of lines (appended to labels), clear of the other lines and of avoid,
/// and returns each line's pieces with the gaps cut under its labels, in the order of lines.
std::vector<std::vector<std::vector<FigurePoint>>> LabelLines(
    const std::vector<PixelLine>& lines, const FigureBox& frame, const LabelStyle& style,
    std::vector<ContourLabel>& labels, const std::vector<std::vector<FigurePoint>>& avoid = {});

/// The pieces of a polyline outside the arc-length intervals gaps (sorted, not overlapping);
/// a closed line's first and last pieces are joined when no gap lies between them.
std::vector<std::vector<FigurePoint>> CutLine(const std::vector<FigurePoint>& points, bool closed,
                                              const std::vector<std::pair<double, double>>& gaps);
/// True when the two boxes share any point.
bool Overlap(const FigureBox& a, const FigureBox& b);
