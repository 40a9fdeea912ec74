// Colours of a figure: a perceptually even map from dark blue-violet through teal and green
// to yellow (the viridis scheme of the plotting tools of the field), sampled at eleven points
// and interpolated between them, and the fixed colours of the figure's furniture.
#pragma once

#include <cstdint>

struct Rgb {
  double r = 0.0, g = 0.0, b = 0.0;  // 0..1
  bool operator==(const Rgb&) const = default;
};

/// The colour at t in [0, 1] (held at the ends).
Rgb ColourMap(double t);
/// The colour of band k of n bands above the lowest level (k = 1..n): light yellow for the
/// lowest, dark violet for the highest.
Rgb BandColour(int k, int n);
/// Relative luminance (of the colour's channels taken as linear).
double Luminance(const Rgb& c);
/// A line or text colour that stands out on both a and b: near-white on dark, dark on light.
Rgb InkOver(const Rgb& a, const Rgb& b);
/// The same colour as 8-bit sRGB, as the PNG and GIF hold it.
std::uint32_t Rgb8(const Rgb& c);

constexpr Rgb WHITE{1.0, 1.0, 1.0};
constexpr Rgb INK{0.13, 0.13, 0.13};           // text, frame, ticks
constexpr Rgb LINE_ON_FILL{0.15, 0.15, 0.15};  // contour lines over the bands
constexpr Rgb LIMIT_COLOUR{0.86, 0.08, 0.24};  // the air-quality standard
constexpr Rgb HILL_COLOUR{0.45, 0.30, 0.15};
constexpr Rgb RECEPTOR_COLOUR{0.05, 0.05, 0.05};
