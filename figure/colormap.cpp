#include "figure/colormap.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<std::uint32_t, 11> SAMPLES{0x440154, 0x482475, 0x414487, 0x355f8d,
                                                0x2a788e, 0x21918c, 0x22a884, 0x44bf70,
                                                0x7ad151, 0xbddf26, 0xfde725};

double Channel(std::uint32_t rgb, int shift) {
  return ((rgb >> shift) & 0xFF) / 255.0;
}

}  // namespace

FigureColour ColourMap(double t) {
  t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0);
  const double x = t * (SAMPLES.size() - 1);
  const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(x), SAMPLES.size() - 2);
  const double f = x - static_cast<double>(i);
  auto mix = [&](int shift) {
    return Channel(SAMPLES[i], shift) * (1 - f) + Channel(SAMPLES[i + 1], shift) * f;
  };
  return {mix(16), mix(8), mix(0)};
}

FigureColour BandColour(int k, int n) {
  if (n <= 1) return ColourMap(0.5);
  return ColourMap(1.0 - static_cast<double>(k - 1) / (n - 1));
}

double Luminance(const FigureColour& c) {
  return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

FigureColour InkOver(const FigureColour& a, const FigureColour& b) {
  return (Luminance(a) + Luminance(b)) / 2 < 0.33 ? LINE_ON_DARK : LINE_ON_FILL;
}

std::uint32_t Rgb8(const FigureColour& c) {
  auto byte = [](double v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
  };
  return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}
