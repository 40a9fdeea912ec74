// Label placement along the lines, and the cutting of the lines under the labels.
#include "figure/contourlabels.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "figure/figurefont.h"

namespace {

constexpr double STRAIGHTNESS = 0.92;  // chord over arc under a label
constexpr int MAX_LABELS_PER_LINE = 4;

/// A polyline with its running arc length.
struct Walk {
  const std::vector<FigurePoint>& p;
  std::vector<double> s;
  explicit Walk(const std::vector<FigurePoint>& points) : p(points), s(points.size(), 0.0) {
    for (std::size_t i = 1; i < p.size(); ++i)
      s[i] = s[i - 1] + std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
  }
  double length() const { return s.empty() ? 0.0 : s.back(); }
  FigurePoint at(double t) const {
    auto it = std::upper_bound(s.begin(), s.end(), t);
    std::size_t i =
        std::clamp<std::size_t>(static_cast<std::size_t>(it - s.begin()), 1, p.size() - 1);
    double seg = s[i] - s[i - 1];
    double f = seg > 0 ? std::clamp((t - s[i - 1]) / seg, 0.0, 1.0) : 0.0;
    return {p[i - 1].x + f * (p[i].x - p[i - 1].x), p[i - 1].y + f * (p[i].y - p[i - 1].y)};
  }
};

double Upright(double angle) {
  if (angle > std::numbers::pi / 2) angle -= std::numbers::pi;
  if (angle <= -std::numbers::pi / 2) angle += std::numbers::pi;
  return angle;
}

bool Inside(const FigureBox& inner, const FigureBox& outer) {
  return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 &&
         inner.y1 <= outer.y1;
}

/// The greatest distance of the line's points between arc lengths a and b from chord pq.
double Bulge(const Walk& w, double a, double b, FigurePoint p, FigurePoint q) {
  const double dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
  double most = 0.0;
  for (std::size_t i = 0; i < w.p.size(); ++i)
    if (w.s[i] > a && w.s[i] < b)
      most = std::max(most, std::fabs((w.p[i].x - p.x) * dy - (w.p[i].y - p.y) * dx) / len);
  return most;
}

/// True when segment ab passes through box (Liang-Barsky clipping).
bool Crosses(FigurePoint a, FigurePoint b, const FigureBox& box) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.x0, box.x1 - a.x, a.y - box.y0, box.y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

/// The lines a label must keep clear of: every line but the stretch it is written on.
struct Obstacles {
  const std::vector<PixelLine>& lines;
  std::size_t own = 0;
  const std::vector<std::vector<FigurePoint>>& extra;
  const std::vector<FigureBox>& bounds;  // of each line, then of each extra one
  /// True when a line passes through the label's turned box (centre c, half sizes hw, hh).
  bool Hit(const Walk& w, double a, double b, FigurePoint c, double angle, double hw,
           double hh) const {
    const double cs = std::cos(angle), sn = std::sin(angle);
    auto local = [&](FigurePoint p) {
      return FigurePoint{(p.x - c.x) * cs + (p.y - c.y) * sn, -(p.x - c.x) * sn + (p.y - c.y) * cs};
    };
    const FigureBox box{-hw, -hh, hw, hh};
    const double reach = hw + hh;
    const FigureBox near{c.x - reach, c.y - reach, c.x + reach, c.y + reach};
    for (std::size_t l = 0; l < lines.size(); ++l) {
      if (!Overlap(bounds[l], near)) continue;
      const std::vector<FigurePoint>& p = lines[l].points;
      for (std::size_t i = 1; i < p.size(); ++i) {
        if (l == own && w.s[i] >= a && w.s[i - 1] <= b) continue;
        if (std::max(p[i - 1].x, p[i].x) < c.x - reach ||
            std::min(p[i - 1].x, p[i].x) > c.x + reach ||
            std::max(p[i - 1].y, p[i].y) < c.y - reach ||
            std::min(p[i - 1].y, p[i].y) > c.y + reach)
          continue;
        if (Crosses(local(p[i - 1]), local(p[i]), box)) return true;
      }
    }
    for (std::size_t e = 0; e < extra.size(); ++e) {
      if (!Overlap(bounds[lines.size() + e], near)) continue;
      const std::vector<FigurePoint>& p = extra[e];
      for (std::size_t i = 1; i < p.size(); ++i)
        if (Crosses(local(p[i - 1]), local(p[i]), box)) return true;
    }
    return false;
  }
};

/// The label centred at arc length t, when it fits there.
bool TryAt(const Walk& w, double t, double hw, double hh, const FigureBox& frame,
           const std::vector<ContourLabel>& placed, const Obstacles& others, ContourLabel& out) {
  const FigurePoint a = w.at(t - hw), b = w.at(t + hw), c = w.at(t);
  const double chord = std::hypot(b.x - a.x, b.y - a.y);
  if (chord < STRAIGHTNESS * 2 * hw || Bulge(w, t - hw, t + hw, a, b) > hh * 0.6) return false;
  const double angle = Upright(std::atan2(b.y - a.y, b.x - a.x));
  const double ex = std::fabs(hw * std::cos(angle)) + std::fabs(hh * std::sin(angle));
  const double ey = std::fabs(hw * std::sin(angle)) + std::fabs(hh * std::cos(angle));
  const FigureBox box{c.x - ex, c.y - ey, c.x + ex, c.y + ey};
  if (!Inside(box, frame)) return false;
  for (const ContourLabel& other : placed)
    if (Overlap(box, other.box)) return false;
  if (others.Hit(w, t - 2 * hw, t + 2 * hw, c, angle, hw, hh)) return false;
  out.centre = c;
  out.angle = angle;
  out.box = box;
  return true;
}

/// The gaps of one line's labels, each label appended to labels.
std::vector<std::pair<double, double>> PlaceOnLine(const PixelLine& line, const FigureBox& frame,
                                                   const LabelStyle& style, const Obstacles& others,
                                                   std::vector<ContourLabel>& labels) {
  std::vector<std::pair<double, double>> gaps;
  if (line.points.size() < 2) return gaps;
  const Walk w(line.points);
  const double hw = TextWidth(line.text, style.size) / 2 + style.pad;
  const double hh = CapHeight(style.size) / 2 + style.pad;
  const double length = w.length();
  if (!std::isfinite(length) || length < 5 * hw) return gaps;
  const int wanted = std::clamp(static_cast<int>(length / style.spacing), 1, MAX_LABELS_PER_LINE);
  const double reach = length / (2.0 * wanted), step = hw / 2;
  for (int i = 0; i < wanted; ++i) {
    const double target = length * (i + 0.5) / wanted;
    for (int k = 0; k * step <= reach; k = k > 0 ? -k : -k + 1) {
      const double t = target + k * step;
      if (t < hw || t > length - hw) continue;
      ContourLabel label{line.level, line.text, {}, 0.0, {}};
      if (!TryAt(w, t, hw, hh, frame, labels, others, label)) continue;
      labels.push_back(label);
      gaps.emplace_back(t - hw, t + hw);
      break;
    }
  }
  std::sort(gaps.begin(), gaps.end());
  return gaps;
}

double LineLength(const PixelLine& line) {
  return Walk(line.points).length();
}

FigureBox Bounds(const std::vector<FigurePoint>& points) {
  FigureBox b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const FigurePoint& p : points) {
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

}  // namespace

bool Overlap(const FigureBox& a, const FigureBox& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

std::vector<std::vector<FigurePoint>> CutLine(const std::vector<FigurePoint>& points, bool closed,
                                              const std::vector<std::pair<double, double>>& gaps) {
  if (gaps.empty()) return {points};
  const Walk w(points);
  std::vector<std::vector<FigurePoint>> pieces;
  double from = 0.0;
  auto piece = [&](double a, double b) {
    if (b <= a) return;
    std::vector<FigurePoint> out{w.at(a)};
    for (std::size_t i = 0; i < points.size(); ++i)
      if (w.s[i] > a && w.s[i] < b) out.push_back(points[i]);
    out.push_back(w.at(b));
    pieces.push_back(std::move(out));
  };
  for (const auto& [a, b] : gaps) {
    piece(from, a);
    from = b;
  }
  piece(from, w.length());
  if (closed && pieces.size() > 1 && gaps.front().first > 0 && gaps.back().second < w.length()) {
    std::vector<FigurePoint> joined = pieces.back();
    joined.insert(joined.end(), pieces.front().begin() + 1, pieces.front().end());
    pieces.front() = std::move(joined);
    pieces.pop_back();
  }
  return pieces;
}

std::vector<std::vector<std::vector<FigurePoint>>> LabelLines(
    const std::vector<PixelLine>& lines, const FigureBox& frame, const LabelStyle& style,
    std::vector<ContourLabel>& labels, const std::vector<std::vector<FigurePoint>>& avoid) {
  // The longest lines choose their places first.
  std::vector<std::size_t> order(lines.size());
  std::iota(order.begin(), order.end(), 0);
  std::vector<double> length(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) length[i] = LineLength(lines[i]);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return length[a] > length[b]; });
  std::vector<FigureBox> bounds;
  for (const PixelLine& line : lines) bounds.push_back(Bounds(line.points));
  for (const auto& points : avoid) bounds.push_back(Bounds(points));
  std::vector<std::vector<std::vector<FigurePoint>>> out(lines.size());
  for (std::size_t i : order) {
    auto gaps = PlaceOnLine(lines[i], frame, style, Obstacles{lines, i, avoid, bounds}, labels);
    out[i] = CutLine(lines[i].points, lines[i].closed, gaps);
  }
  return out;
}
