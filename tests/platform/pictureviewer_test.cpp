#include "platform/pictureviewer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(PictureViewer, ProtocolFromEnvironment) {
  struct Case {
    std::map<std::string, std::string> env;
    bool found;
    PictureProtocol protocol;
  };
  const Case cases[] = {
      {{{"KITTY_WINDOW_ID", "1"}, {"TERM", "xterm-256color"}}, true, PictureProtocol::Kitty},
      {{{"TERM", "xterm-kitty"}}, true, PictureProtocol::Kitty},
      {{{"TERM_PROGRAM", "iTerm.app"}}, true, PictureProtocol::Iterm},
      {{{"TERM_PROGRAM", "WezTerm"}}, true, PictureProtocol::Iterm},
      {{{"TERM", "foot"}}, true, PictureProtocol::Sixel},
      {{{"TERM", "xterm-256color"}}, false, PictureProtocol::Symbols},
      {{}, false, PictureProtocol::Symbols},
  };
  for (const Case& c : cases) {
    PictureProtocol p = PictureProtocol::Symbols;
    auto lookup = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(ProtocolFromEnvironment(lookup, p), c.found);
    if (c.found) {
      EXPECT_EQ(p, c.protocol);
    }
  }
}

TEST(PictureViewer, DeviceAttributesReply) {
  EXPECT_TRUE(DeviceAttributesHaveSixel("\x1b[?62;4;22c"));
  EXPECT_TRUE(DeviceAttributesHaveSixel("\x1b[?63;1;2;4c"));
  EXPECT_FALSE(DeviceAttributesHaveSixel("\x1b[?62;22c"));
  EXPECT_FALSE(DeviceAttributesHaveSixel("\x1b[?1;2c"));
  EXPECT_FALSE(DeviceAttributesHaveSixel("\x1b[?62;44c"));
  EXPECT_FALSE(DeviceAttributesHaveSixel(""));
}

TEST(PictureViewer, CellsKeepTheScreenShapeAndFit) {
  struct Case {
    int columns, lines, cell_w, cell_h, width, height;
  };
  const Case cases[] = {
      {80, 25, 8, 16, 64, 24},    // limited by the height; the last line stays free
      {80, 60, 8, 16, 80, 30},    // limited by the width
      {200, 50, 10, 20, 131, 49},
      {80, 25, 0, 0, 64, 24},     // no pixel size known: 8 x 16 cells assumed
      {1, 1, 8, 16, 1, 1},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    PictureCells(c.columns, c.lines, c.cell_w, c.cell_h, w, h);
    EXPECT_EQ(w, c.width) << c.columns << "x" << c.lines;
    EXPECT_EQ(h, c.height) << c.columns << "x" << c.lines;
  }
}

TEST(PictureViewer, RendersEachProtocol) {
  FrameBuffer page;
  page.width = 64;
  page.height = 48;
  page.pixels.assign(64 * 48, 0);
  for (int x = 0; x < 64; ++x) page.pixels[24 * 64 + x] = 1;
  page.palette = {{0, 0, 0}, {255, 255, 255}};
  struct Case {
    PictureProtocol protocol;
    std::string marker;
  };
  const Case cases[] = {{PictureProtocol::Sixel, "\x1bP"},
                        {PictureProtocol::Kitty, "\x1b_G"},
                        {PictureProtocol::Iterm, "\x1b]1337;File="},
                        {PictureProtocol::Symbols, "\x1b[1;"}};
  for (const Case& c : cases) {
    std::string bytes = PictureViewer::Render(page, c.protocol, 80, 25, 640, 400);
    EXPECT_NE(bytes.find(c.marker), std::string::npos) << static_cast<int>(c.protocol);
  }
  EXPECT_TRUE(PictureViewer::Render(FrameBuffer{}, PictureProtocol::Sixel, 80, 25, 0, 0).empty());
}

}  // namespace
