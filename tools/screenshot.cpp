// isolyn-screenshot: turns one snapshot of a --screen-log file into a PNG picture of the text
// screen, drawn with the program's own 8 x 8 font (each glyph row doubled, 640 x 400) in the
// 16 PC colours. Used to make the README's picture of the main menu.
//
//   isolyn-screenshot LOG N OUT.png     (N counts from 1; 0 or "last" takes the last snapshot)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics/font8x8.h"
#include "platform/graphics/memorygraphics.h"
#include "platform/graphics/png.h"
#include "platform/console/textscreen.h"

namespace {

struct Snapshot {
  std::vector<std::string> text;   // 25 rows of 80 characters
  std::vector<std::string> attrs;  // 25 rows of 160 hex digits
};

bool ReadSnapshots(const char* path, std::vector<Snapshot>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("=== snapshot ", 0) != 0) continue;
    Snapshot s;
    for (int r = 0; r < SCREEN_ROWS && std::getline(in, line); ++r) s.text.push_back(line);
    for (int r = 0; r < SCREEN_ROWS && std::getline(in, line); ++r) s.attrs.push_back(line);
    if (s.attrs.size() != SCREEN_ROWS) return false;
    out.push_back(std::move(s));
  }
  return !out.empty();
}

FrameBuffer Render(const Snapshot& s) {
  FrameBuffer page;
  page.width = SCREEN_COLS * FONT_CELL;
  page.height = SCREEN_ROWS * FONT_CELL * 2;
  page.pixels.assign(static_cast<std::size_t>(page.width) * page.height, 0);
  page.palette.assign(std::begin(PC_COLORS), std::end(PC_COLORS));
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    for (int col = 0; col < SCREEN_COLS; ++col) {
      unsigned char ch = col < static_cast<int>(s.text[row].size())
                             ? static_cast<unsigned char>(s.text[row][col]) : ' ';
      int attr = static_cast<int>(std::strtol(s.attrs[row].substr(2 * col, 2).c_str(), nullptr, 16));
      auto fg = static_cast<std::uint8_t>(attr & 0x0F);
      auto bg = static_cast<std::uint8_t>((attr >> 4) & 0x07);
      for (int y = 0; y < 2 * FONT_CELL; ++y) {
        for (int x = 0; x < FONT_CELL; ++x) {
          std::size_t at = static_cast<std::size_t>(row * 2 * FONT_CELL + y) * page.width +
                           static_cast<std::size_t>(col * FONT_CELL + x);
          page.pixels[at] = FontPixel(ch, x, y / 2) ? fg : bg;
        }
      }
    }
  }
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: isolyn-screenshot LOG N OUT.png\n", stderr);
    return 2;
  }
  std::vector<Snapshot> shots;
  if (!ReadSnapshots(argv[1], shots)) {
    std::fprintf(stderr, "isolyn-screenshot: %s holds no complete snapshot\n", argv[1]);
    return 1;
  }
  std::string which = argv[2];
  long n = which == "last" ? 0 : std::strtol(argv[2], nullptr, 10);
  if (n <= 0) n = static_cast<long>(shots.size());
  if (n > static_cast<long>(shots.size())) {
    std::fprintf(stderr, "isolyn-screenshot: %s has only %zu snapshots\n", argv[1], shots.size());
    return 1;
  }
  std::string error;
  if (!WritePng(Render(shots[static_cast<std::size_t>(n - 1)]), argv[3], error)) {
    std::fprintf(stderr, "isolyn-screenshot: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
