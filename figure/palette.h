// The palette of an 8-bit figure image (the PNG files and the GIF frames): every colour the
// figures name kept exactly, so that a band's colour means the same in every image, and the
// blended edges of anti-aliasing given the nearest of a grey ramp and a colour cube.
#pragma once

#include <cstdint>
#include <vector>

#include "figure/figure.h"

/// The palette for figures like these: their exact colours first; 256 entries.
std::vector<std::uint32_t> FigurePalette(const std::vector<const Figure*>& figures);

/// An image (0xRRGGBB words) as palette indices: exact colours kept, others the nearest.
std::vector<std::uint8_t> IndexFrame(const std::vector<std::uint32_t>& pixels,
                                     const std::vector<std::uint32_t>& palette);
