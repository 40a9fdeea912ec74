#include "platform/terminal/pictureviewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/terminal/terminal.h"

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

TEST(PictureViewer, CellSizeReply) {
  int w = 0, h = 0;
  EXPECT_TRUE(ParseCellSizeReply("\x1b[6;20;10t", w, h));
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 20);
  for (const char* bad : {"", "\x1b[4;400;800t", "\x1b[6;0;10t", "\x1b[6;x;10t"})
    EXPECT_FALSE(ParseCellSizeReply(bad, w, h)) << bad;
}

TEST(PictureViewer, CellsKeepTheScreenShapeAndFit) {
  struct Case {
    int columns, lines, cell_w, cell_h, width, height;
  };
  const Case cases[] = {
      {80, 25, 8, 16, 64, 24},  // limited by the height; the last line stays free
      {80, 60, 8, 16, 80, 30},  // limited by the width
      {200, 50, 10, 20, 131, 49},
      {80, 25, 0, 0, 64, 24},  // no pixel size known: 8 x 16 cells assumed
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

/// A terminal that records the picture operations and answers the probe with a set reply.
class FakeTerminal : public Terminal {
 public:
  std::string reply;
  std::vector<std::string> log;
  int probe_timeout = -1;

  void LeaveScreenOnExit(bool) override {}
  void ClearForPicture() override { log.push_back("clear"); }
  void WriteRaw(std::string_view bytes) override { log.emplace_back(bytes); }
  void RestoreText() override { log.push_back("restore"); }
  int Columns() const override { return 80; }
  int Lines() const override { return 25; }
  int PixelWidth() const override { return 0; }
  int PixelHeight() const override { return 0; }
  std::string Query(std::string_view request, char terminator, int timeout_ms) override {
    log.push_back("query " + std::string(request) + terminator);
    probe_timeout = timeout_ms;
    return reply;
  }
  bool KeyPressed() override { return false; }
  void WaitForKey(int) override {}
  int ReadKey() override { return 13; }
  void ReadLine() override {}
  void Sound(int) override {}
  void Delay(int) override {}
  void NoSound() override {}
};

/// Clears the variables that name a terminal for the length of a test.
class CleanEnvironment {
 public:
  CleanEnvironment() {
    for (const char* name : NAMES) {
      const char* v = std::getenv(name);
      if (v != nullptr) saved_[name] = v;
      unsetenv(name);
    }
    setenv("TERM", "xterm-256color", 1);
  }
  ~CleanEnvironment() {
    for (const char* name : NAMES) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  static constexpr const char* NAMES[] = {"TERM", "TERM_PROGRAM", "KITTY_WINDOW_ID",
                                          "WEZTERM_EXECUTABLE"};
  std::map<std::string, std::string> saved_;
};

// The brightest foreground colour that symbol art gives a page's thin lines.
int BrightestSymbolColour(const FrameBuffer& page) {
  std::string art = PictureViewer::Render(page, PictureProtocol::Symbols, 80, 25, 0, 0);
  int brightest = 0;
  for (std::size_t at = art.find("38;2;"); at != std::string::npos; at = art.find("38;2;", at + 1)) {
    int r = 0, g = 0, b = 0;
    if (std::sscanf(art.c_str() + at, "38;2;%d;%d;%d", &r, &g, &b) == 3)
      brightest = std::max({brightest, r, g, b});
  }
  return brightest;
}

TEST(PictureViewer, SymbolArtKeepsThinLinesInTheirColour) {
  FrameBuffer page;
  page.width = 640;
  page.height = 480;
  page.pixels.assign(640 * 480, 0);
  page.palette = {{0, 0, 0}, {255, 85, 85}};
  for (int i = 0; i < 400; ++i) page.pixels[(40 + i) * 640 + 100 + i] = 1;  // a sloped line
  for (int x = 0; x < 640; ++x) page.pixels[240 * 640 + x] = 1;            // a level one
  EXPECT_GE(BrightestSymbolColour(page), 200);
}

// Symbol art cannot show the page's small text legibly: with a caption the title is a text row
// above the picture (row 1), the prompt one below it (the last row), and the art keeps to the
// rows between. Pixel protocols show the page's own text and take no caption.
TEST(PictureViewer, SymbolArtWritesTheTitleAndPromptAsText) {
  FrameBuffer page;
  page.width = 640;
  page.height = 480;
  page.pixels.assign(640 * 480, 1);
  page.palette = {{0, 0, 0}, {255, 255, 255}};
  const PageCaption caption{"SAMPLE   1991/ 1/15 HOUR  1\x1b]", "Press ENTER to continue."};
  std::string art = PictureViewer::Render(page, PictureProtocol::Symbols, 80, 25, 0, 0, caption);
  const std::string title = "SAMPLE   1991/ 1/15 HOUR  1?]";
  EXPECT_NE(art.find("\x1b[1;" + std::to_string((80 - title.size()) / 2 + 1) + "H" + title),
            std::string::npos);
  EXPECT_NE(art.find("\x1b[25;29HPress ENTER to continue."), std::string::npos);
  EXPECT_EQ(art.find("\x1b[1;1H\x1b"), std::string::npos);  // no art row at row 1
  EXPECT_NE(art.find("\x1b[24;"), std::string::npos);         // art down to row 24
  // Without a caption the art starts at row 1, as before.
  std::string plain = PictureViewer::Render(page, PictureProtocol::Symbols, 80, 25, 0, 0);
  EXPECT_EQ(plain.find("Press ENTER"), std::string::npos);
  EXPECT_EQ(PictureViewer::Render(page, PictureProtocol::Sixel, 80, 25, 640, 400, caption)
                .find("Press ENTER"),
            std::string::npos);
}

TEST(PictureViewer, ChoiceOverrideThenProbe) {
  CleanEnvironment env;
  FakeTerminal t;
  t.reply = "\x1b[?62;4;22c";
  EXPECT_EQ(ChooseProtocol("kitty", t), PictureProtocol::Kitty);
  EXPECT_TRUE(t.log.empty());  // an override asks nothing
  EXPECT_EQ(ChooseProtocol("", t), PictureProtocol::Sixel);
  EXPECT_EQ(t.log, std::vector<std::string>{"query \x1b[cc"});
  EXPECT_LE(t.probe_timeout, 250);
  t.reply.clear();  // no answer within the time-out
  EXPECT_EQ(ChooseProtocol("", t), PictureProtocol::Symbols);
  setenv("TERM_PROGRAM", "iTerm.app", 1);
  EXPECT_EQ(ChooseProtocol("", t), PictureProtocol::Iterm);
}

TEST(PictureViewer, ShowThenHideRestoresTheText) {
  FrameBuffer page;
  page.width = 16;
  page.height = 12;
  page.pixels.assign(16 * 12, 1);
  page.palette = {{0, 0, 0}, {255, 255, 255}};
  for (PictureProtocol p : {PictureProtocol::Kitty, PictureProtocol::Symbols}) {
    FakeTerminal t;
    PictureViewer v(t, p);
    v.Hide();  // nothing shown yet: nothing to undo
    EXPECT_TRUE(t.log.empty());
    t.reply = "\x1b[6;16;8t";
    v.Show(page);
    if (p == PictureProtocol::Kitty) {
      // The terminal did not tell its pixel size: the cell size is asked for, once.
      ASSERT_FALSE(t.log.empty());
      EXPECT_EQ(t.log[0], "query \x1b[16tt");
      t.log.erase(t.log.begin());
    }
    ASSERT_EQ(t.log.size(), 2u);
    EXPECT_EQ(t.log[0], "clear");
    EXPECT_EQ(t.log[1].substr(t.log[1].size() - 3), "\x1b[H");  // the cursor back home
    v.Hide();
    EXPECT_EQ(t.log.back(), "restore");
    bool deleted = t.log.size() == 4 && t.log[2] == "\x1b_Ga=d\x1b\\";
    EXPECT_EQ(deleted, p == PictureProtocol::Kitty);
    t.log.clear();
    v.Show(page);
    EXPECT_EQ(t.log.size(), 2u);  // not asked again
  }
}

}  // namespace
