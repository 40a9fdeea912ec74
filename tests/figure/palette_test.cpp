// The palette indices of a figure image: a pixel's index depends on its colour alone, not on
// the colours this thread indexed before, so that every worker count gives the same files.
#include "figure/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

/// Colours in every cell of the colour space's division, several to a cell.
std::vector<std::uint32_t> Sweep() {
  std::vector<std::uint32_t> colours;
  for (std::uint32_t r = 0; r < 256; r += 5)
    for (std::uint32_t g = 0; g < 256; g += 7)
      for (std::uint32_t b = 0; b < 256; b += 3) colours.push_back(r << 16 | g << 8 | b);
  return colours;
}

TEST(FigurePaletteIndex, AColoursIndexDoesNotDependOnWhatCameBefore) {
  const std::vector<std::uint32_t> palette = FigurePalette({});
  std::vector<std::uint32_t> forward = Sweep();
  std::vector<std::uint32_t> backward(forward.rbegin(), forward.rend());
  const std::vector<std::uint8_t> a = IndexFrame(forward, palette);
  // Another palette between the two empties what the first frame left behind.
  IndexFrame({0x123456}, std::vector<std::uint32_t>(256, 0x654321));
  std::vector<std::uint8_t> b = IndexFrame(backward, palette);
  std::reverse(b.begin(), b.end());
  EXPECT_EQ(a, b);
  // And one colour alone, after many others, gets the index it gets among them.
  for (std::size_t i = 0; i < forward.size(); i += 997)
    EXPECT_EQ(IndexFrame({forward[i]}, palette).front(), a[i]) << std::hex << forward[i];
}

TEST(FigurePaletteIndex, ExactColoursKeepTheirEntries) {
  const std::vector<std::uint32_t> palette = FigurePalette({});
  const std::vector<std::uint8_t> index = IndexFrame(palette, palette);
  for (std::size_t i = 0; i < palette.size(); ++i) EXPECT_EQ(palette[index[i]], palette[i]) << i;
}

}  // namespace
