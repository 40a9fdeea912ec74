#include "platform/graphics/svg.h"

#include "platform/system/atomicfile.h"


#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int FONT_CELL = 8;
constexpr double BASELINE = 0.8;  // of the text height, from the top of the cell

std::string Colour(const FrameBuffer& page, int index) {
  Rgb c = index >= 0 && static_cast<std::size_t>(index) < page.palette.size()
              ? page.palette[static_cast<std::size_t>(index)]
              : Rgb{0, 0, 0};
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

/// The runs of a 16-bit dash pattern, first bit first, as on/off lengths in pixel steps; the
/// offset puts a pattern that starts with gaps right.
std::string DashArray(unsigned pattern, double scale, double& offset) {
  std::vector<int> runs;
  bool on = true;
  int lead_off = 0;
  for (int bit = 15; bit >= 0; --bit) {
    bool set = (pattern >> bit) & 1u;
    if (runs.empty() && !set) {
      ++lead_off;
      continue;
    }
    if (runs.empty() || set != on) {
      runs.push_back(0);
      on = set;
    }
    ++runs.back();
  }
  if (runs.size() % 2 == 1) runs.push_back(0);
  runs.back() += lead_off;
  offset = -lead_off * scale;
  std::string out;
  for (int r : runs) out += (out.empty() ? "" : " ") + Num(r * scale);
  return out;
}

std::string LineElement(const FrameBuffer& page, const GraphicsStyle& s, int x1, int y1, int x2,
                        int y2) {
  std::string e = "<line x1=\"" + Num(x1 + 0.5) + "\" y1=\"" + Num(y1 + 0.5) + "\" x2=\"" +
                  Num(x2 + 0.5) + "\" y2=\"" + Num(y2 + 0.5) + "\" stroke=\"" +
                  Colour(page, s.color) + "\"";
  unsigned pattern = s.pattern & 0xFFFFu;
  if (pattern == 0) return {};
  if (pattern != 0xFFFFu) {
    int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    double length = std::hypot(x2 - x1, y2 - y1);
    double scale = steps > 0 ? length / steps : 1.0;
    double offset = 0;
    e += " stroke-dasharray=\"" + DashArray(pattern, scale, offset) + "\"";
    if (offset != 0) e += " stroke-dashoffset=\"" + Num(offset) + "\"";
  } else {
    e += " stroke-linecap=\"square\"";
  }
  return e + "/>\n";
}

std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F)
          out += c;
        else
          out += '?';
    }
  }
  return out;
}

/// Offset of a text's start from its justification point, as the framebuffer places it.
int Justify(int just, int extent, int low, int high) {
  if (just == low) return 0;
  if (just == high) return -(extent - 1);
  return -(extent / 2);
}

std::string TextElement(const FrameBuffer& page, const GraphicsStyle& s, int x, int y,
                        std::string_view text) {
  if (text.empty()) return {};
  int size = std::max(1, s.text_size);
  int h = FONT_CELL * size, w = h * static_cast<int>(text.size());
  std::string attrs = "font-family=\"monospace\" font-size=\"" + Num(h) + "\" textLength=\"" +
                      Num(w) + "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" +
                      Colour(page, s.color) + "\"";
  if (s.text_direction == HORIZ_DIR) {
    int left = x + Justify(s.horiz_justify, w, LEFT_TEXT, RIGHT_TEXT);
    int top = y + Justify(s.vert_justify, h, TOP_TEXT, BOTTOM_TEXT);
    return "<text x=\"" + Num(left) + "\" y=\"" + Num(top + BASELINE * h) + "\" " + attrs + ">" +
           Escape(text) + "</text>\n";
  }
  // Vertical text runs up the screen, turned a quarter left.
  int left = x + Justify(s.horiz_justify, h, LEFT_TEXT, RIGHT_TEXT);
  int top = y + Justify(s.vert_justify, w, TOP_TEXT, BOTTOM_TEXT);
  double bx = left + BASELINE * h, by = top + w;
  return "<text x=\"" + Num(bx) + "\" y=\"" + Num(by) + "\" transform=\"rotate(-90 " + Num(bx) +
         " " + Num(by) + ")\" " + attrs + ">" + Escape(text) + "</text>\n";
}

std::string Element(const FrameBuffer& page, const GraphicsCall& c) {
  const auto& a = c.args;
  switch (c.kind) {
    case CallKind::Line:
      return LineElement(page, c.style, a[0], a[1], a[2], a[3]);
    case CallKind::LineTo:
      return LineElement(page, c.style, a[0], a[1], a[2], a[3]);
    case CallKind::Rectangle:
      return LineElement(page, c.style, a[0], a[1], a[2], a[1]) +
             LineElement(page, c.style, a[2], a[1], a[2], a[3]) +
             LineElement(page, c.style, a[2], a[3], a[0], a[3]) +
             LineElement(page, c.style, a[0], a[3], a[0], a[1]);
    case CallKind::PutPixel:
      return "<rect x=\"" + Num(a[0]) + "\" y=\"" + Num(a[1]) +
             "\" width=\"1\" height=\"1\" fill=\"" + Colour(page, a[2]) + "\"/>\n";
    case CallKind::OutTextXY:
      return TextElement(page, c.style, a[0], a[1], c.text);
    default:
      return {};
  }
}

}  // namespace

std::string PageSvg(const std::vector<GraphicsCall>& calls, const FrameBuffer& page) {
  std::size_t first = 0;
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (calls[i].kind == CallKind::InitGraph) first = i + 1;
  std::string w = Num(page.width), h = Num(page.height);
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
      "\" shape-rendering=\"crispEdges\" stroke-width=\"1\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"" +
      Colour(page, 0) + "\"/>\n";
  for (std::size_t i = first; i < calls.size(); ++i) svg += Element(page, calls[i]);
  return svg + "</svg>\n";
}

bool WriteTextFile(const std::string& text, const std::string& path, std::string& error) {
  return WriteFileAtomically(path, text, error);
}
