// Font8x8: the default text font of the graphics layer, one 8 x 8 cell per printable ASCII
// character (32..126). Row 0 is the top of the cell; bit 7 of a row byte is its leftmost
// pixel. Characters outside 32..126 are drawn as a hollow box. The glyphs were drawn for this
// project (see docs/font.md).
#pragma once

#include <array>
#include <cstdint>

constexpr int FONT_CELL = 8;
constexpr int FONT_FIRST = 32;
constexpr int FONT_LAST = 126;

using Glyph = std::array<std::uint8_t, FONT_CELL>;

/// The glyph of character c (a hollow box for characters the font does not hold).
const Glyph& FontGlyph(unsigned char c);
/// True when the pixel at column x, row y (0..7) of c's glyph is set.
bool FontPixel(unsigned char c, int x, int y);
