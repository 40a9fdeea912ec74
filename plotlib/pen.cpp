// penup, pendown and the labelled segment.
#include "plotlib/pen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/graphics/graphics.h"
#include "plotlib/mapping.h"
#include "plotlib/startup.h"
#include "plotlib/state.h"

namespace {

constexpr std::size_t LABEL_LENGTH = 5;

Graphics& gr() { return *plot().host.graphics; }

int roundeven(double v) { return static_cast<int>(std::nearbyint(v)); }

/// The label's gap and the places of its characters for one segment.
struct LabelLayout {
  int xm, ym, xa, xb, ya, yb, w, n, half;
};

LabelLayout layout(int x0, int y0, int x1, int y1, int w, int n) {
  LabelLayout l{};
  l.w = w;
  l.n = n;
  l.xm = (x0 + x1) / 2;
  l.ym = (y0 + y1) / 2;
  int h = (w * n) / 2;
  l.xa = l.xm - h;
  l.xb = l.xm + h;
  l.ya = l.ym - h;
  l.yb = l.ym + h;
  l.half = n % 2 == 1 ? n / 2 + 1 : n / 2;
  return l;
}

void vertical(int x0, int y0, int y1, const LabelLayout& l, std::string_view s) {
  gr().SetTextStyle(DEFAULT_FONT, VERT_DIR, 1);
  int ylo = std::min(y0, y1), yhi = std::max(y0, y1);
  if (l.ya > ylo && l.yb < yhi) {
    gr().Line(x0, ylo, x0, l.ya - 1);
    gr().Line(x0, l.yb + 1, x0, yhi);
  }
  gr().OutTextXY(l.xm, l.ym, s);
}

void horizontal(int x0, int y0, int x1, const LabelLayout& l, std::string_view s) {
  gr().SetTextStyle(DEFAULT_FONT, HORIZ_DIR, 1);
  int xlo = std::min(x0, x1), xhi = std::max(x0, x1);
  if (l.xa > xlo && l.xb < xhi) {
    gr().Line(xlo, y0, l.xa - 1, y0);
    gr().Line(l.xb + 1, y0, xhi, y0);
  }
  gr().OutTextXY(l.xm, l.ym, s);
}

/// Where label text may stand: inside the page's frame lines, or the screen before a page has
/// drawn its frame.
struct TextBox {
  double left, top, right, bottom;
};

TextBox textbox() {
  const PageFrame& f = plot().frame;
  if (!f.set)
    return {0, 0, static_cast<double>(gr().GetMaxX()), static_cast<double>(gr().GetMaxY())};
  return {std::min(f.left, f.right) + 1.0, std::min(f.top, f.bottom) + 1.0,
          std::max(f.left, f.right) - 1.0, std::max(f.top, f.bottom) - 1.0};
}

/// Whether text of the given extent on x and y, centred at (x, y) as the text is written,
/// lies inside the box.
bool inside(const TextBox& b, double x, double y, int xextent, int yextent) {
  double left = x - xextent / 2, top = y - yextent / 2;
  return left >= b.left && top >= b.top && left + xextent - 1 <= b.right &&
         top + yextent - 1 <= b.bottom;
}

/// Whether every character of the label would stand inside the frame, in the places the
/// segment's shape gives them (h is the text's height, the pitch is l.w).
bool labelfits(int x0, int y0, int x1, int y1, const LabelLayout& l, int h) {
  const TextBox box = textbox();
  if (x0 == x1) return inside(box, l.xm, l.ym, h, l.w * l.n);
  if (y0 == y1) return inside(box, l.xm, l.ym, l.w * l.n, h);
  const double m = static_cast<double>(y1 - y0) / (x1 - x0);
  const double c = y0 - x0 * m;
  for (int k = 1; k <= l.n; ++k) {
    double xk = l.xm + l.w * (k - l.half);
    if (!inside(box, xk, std::nearbyint(xk * m + c), l.w, h)) return false;
  }
  return true;
}

/// A sloped segment: the gap runs from xa to xb along x, and the characters are written one
/// by one on the line, always in the same places, from the end at which the segment starts.
void sloped(int x0, int y0, int x1, int y1, const LabelLayout& l, std::string_view s) {
  const double m = static_cast<double>(y1 - y0) / (x1 - x0);
  const double c = y0 - x0 * m;
  auto yat = [m, c](int x) { return roundeven(x * m + c); };
  int xl = x0, yl = y0, xr = x1, yr = y1;
  if (x0 > x1) {
    std::swap(xl, xr);
    std::swap(yl, yr);
  }
  if (l.xa > xl && l.xb < xr) {
    gr().Line(xl, yl, l.xa - 1, yat(l.xa));
    gr().Line(l.xb + 1, yat(l.xb), xr, yr);
  }
  gr().SetTextStyle(DEFAULT_FONT, HORIZ_DIR, 1);
  auto put = [&](int k) {
    int xk = l.xm + l.w * (k - l.half);
    gr().OutTextXY(xk, yat(xk), s.substr(static_cast<std::size_t>(k - 1), 1));
  };
  if (x0 > x1) {
    for (int k = l.n; k >= 1; --k) put(k);
  } else {
    for (int k = 1; k <= l.n; ++k) put(k);
  }
}

/// A segment that is not a point, by its shape; a label that would leave the frame is not
/// written, and the segment is drawn whole instead.
void labelled(int x0, int y0, int x1, int y1, const LabelLayout& l, std::string_view s) {
  if (!labelfits(x0, y0, x1, y1, l, gr().TextHeight("5")))
    gr().Line(x0, y0, x1, y1);
  else if (x0 == x1)
    vertical(x0, y0, y1, l, s);
  else if (y0 == y1)
    horizontal(x0, y0, x1, l, s);
  else
    sloped(x0, y0, x1, y1, l, s);
}

}  // namespace

std::string labeltext(double level) {
  const LabelSettings& l = plot().labels;
  char text[32];
  std::snprintf(text, sizeof text, "%*.*f", l.lblwidth, l.lbldec, level);
  std::string s(text);
  if (s.size() > LABEL_LENGTH) s.resize(LABEL_LENGTH);
  return s;
}

bool labelsnext() {
  return plot().labels.lblthis && plot().pen.segcount >= plot().labels.lblgap;
}

bool labelledlevel(const LabelSettings& l, int n) {
  return l.lblon && l.lblevery >= 1 && n >= 1 && n <= MAXLEVELS && (n - 1) % l.lblevery == 0;
}

void penup(double x, double y) { mapxy(x, y, plot().pen.penx, plot().pen.peny); }

void pendown(double x, double y, double level) {
  PenState& pen = plot().pen;
  std::int16_t ix = 0, iy = 0;
  mapxy(x, y, ix, iy);
  if (labelsnext()) {
    lblseg(pen.penx, pen.peny, ix, iy, level);
  } else {
    gr().Line(pen.penx, pen.peny, ix, iy);
  }
  grcheck();
  pen.penx = ix;
  pen.peny = iy;
}

void lblseg(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1, double level) {
  gr().SetTextJustify(CENTER_TEXT, CENTER_TEXT);
  grcheck();
  const int w = gr().TextWidth("5");
  const std::string s = labeltext(level);
  const LabelLayout l = layout(x0, y0, x1, y1, w, static_cast<int>(s.size()));
  if (x0 != x1 || y0 != y1) labelled(x0, y0, x1, y1, l, s);
  plot().pen.segcount = 0;
}
