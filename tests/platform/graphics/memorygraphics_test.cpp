// The framebuffer graphics: detection per adapter, the result codes, lines and dash patterns,
// clipping, the text in both directions with its justification, the page viewer, and the
// recording device that keeps the calls.
#include "platform/graphics/memorygraphics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/graphics/font8x8.h"
#include "platform/graphics/recordinggraphics.h"

namespace {

struct AdapterCase {
  Adapter adapter;
  int driver, mode, maxx, maxy, maxcolor;
};

constexpr AdapterCase ADAPTERS[] = {
    {Adapter::Vga, DRIVER_VGA, 2, 639, 479, 15},   {Adapter::Ega, DRIVER_EGA, 1, 639, 349, 15},
    {Adapter::Cga, DRIVER_CGA, 4, 639, 199, 1},    {Adapter::Cga320, DRIVER_CGA, 0, 319, 199, 3},
    {Adapter::Herc, DRIVER_HERCMONO, 0, 719, 347, 1},
};

/// A MemoryGraphics in graphics mode on the adapter's own mode.
struct Screen {
  MemoryGraphics g;
  explicit Screen(Adapter a = Adapter::Vga) : g(a) {
    int driver = DETECT, mode = 0;
    g.InitGraph(driver, mode);
  }
  std::uint8_t at(int x, int y) const { return g.Page().At(x, y); }
  /// The set pixels as "x,y" texts, for comparing small drawings.
  std::set<std::pair<int, int>> lit() const {
    std::set<std::pair<int, int>> out;
    const FrameBuffer& p = g.Page();
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (p.At(x, y) != 0) out.insert({x, y});
    return out;
  }
};

TEST(MemoryGraphicsTest, EachAdapterIsDetectedAndInitialisedInItsOwnMode) {
  for (const AdapterCase& c : ADAPTERS) {
    SCOPED_TRACE(c.driver * 10 + c.mode);
    MemoryGraphics g(c.adapter);
    int driver = DETECT, mode = -1;
    g.DetectGraph(driver, mode);
    EXPECT_EQ(driver, c.driver);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(g.GraphResult(), GR_OK);
    g.InitGraph(driver, mode);
    EXPECT_EQ(g.GraphResult(), GR_OK);
    EXPECT_EQ(g.GetMaxX(), c.maxx);
    EXPECT_EQ(g.GetMaxY(), c.maxy);
    EXPECT_EQ(g.GetMaxColor(), c.maxcolor);
    EXPECT_EQ(g.Page().width, c.maxx + 1);
    EXPECT_EQ(g.Page().height, c.maxy + 1);
    EXPECT_EQ(static_cast<int>(g.Page().palette.size()), c.maxcolor + 1);
    EXPECT_EQ(g.Style().color, c.maxcolor);
  }
}

TEST(MemoryGraphicsTest, NoAdapterIsReportedAsNotDetected) {
  MemoryGraphics g(Adapter::None);
  int driver = DETECT, mode = 0;
  g.DetectGraph(driver, mode);
  EXPECT_EQ(driver, GR_NOT_DETECTED);
  int r = g.GraphResult();
  EXPECT_EQ(r, GR_NOT_DETECTED);
  EXPECT_EQ(g.GraphErrorMsg(r), "Graphics hardware not detected");
  EXPECT_EQ(g.GraphResult(), GR_OK) << "reading the result resets it";
  int d2 = DRIVER_VGA, m2 = 2;
  g.InitGraph(d2, m2);
  EXPECT_EQ(g.GraphResult(), GR_NOT_DETECTED);
  EXPECT_FALSE(g.Active());
}

TEST(MemoryGraphicsTest, PalettesAreThePcColoursOrTheModesOwn) {
  MemoryGraphics vga(Adapter::Vga), cga(Adapter::Cga), cga320(Adapter::Cga320);
  for (MemoryGraphics* g : {&vga, &cga, &cga320}) {
    int d = DETECT, m = 0;
    g->InitGraph(d, m);
  }
  const std::vector<Rgb>& p = vga.Page().palette;
  const unsigned expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) {
    unsigned rgb = (unsigned{p[i].r} << 16) | (unsigned{p[i].g} << 8) | p[i].b;
    EXPECT_EQ(rgb, expected[i]) << "colour " << i;
  }
  EXPECT_EQ(cga.Page().palette[1].r, 0xFF);  // two colours: 1 is white
  EXPECT_EQ(cga.Page().palette[1].b, 0xFF);
  const Rgb& c3 = cga320.Page().palette[3];  // palette 0: light green, light red, yellow
  EXPECT_EQ((unsigned{c3.r} << 16) | (unsigned{c3.g} << 8) | c3.b, 0xFFFF55u);
}

TEST(MemoryGraphicsTest, WrongDriversModesAndSettingsAreReported) {
  struct Case {
    const char* what;
    void (*call)(MemoryGraphics&);
    int result;
  };
  const Case cases[] = {
      {"unknown driver", [](MemoryGraphics& g) { int d = 42, m = 0; g.InitGraph(d, m); },
       GR_INVALID_DRIVER},
      {"unknown mode", [](MemoryGraphics& g) { int d = DRIVER_VGA, m = 7; g.InitGraph(d, m); },
       GR_INVALID_MODE},
      {"register unknown", [](MemoryGraphics& g) { EXPECT_LT(g.RegisterDriver(99), 0); },
       GR_INVALID_DRIVER},
      {"colour 16", [](MemoryGraphics& g) { g.SetColor(16); }, GR_ERROR},
      {"line style 9", [](MemoryGraphics& g) { g.SetLineStyle(9, 0, NORM_WIDTH); }, GR_ERROR},
      {"font 3", [](MemoryGraphics& g) { g.SetTextStyle(3, HORIZ_DIR, 1); }, GR_INVALID_FONT_NUM},
      {"justify 7", [](MemoryGraphics& g) { g.SetTextJustify(7, TOP_TEXT); }, GR_ERROR},
  };
  for (const Case& c : cases) {
    Screen s;
    c.call(s.g);
    EXPECT_EQ(s.g.GraphResult(), c.result) << c.what;
    EXPECT_EQ(s.g.Style().color, 15) << c.what << ": settings unchanged";
  }
  MemoryGraphics g(Adapter::Vga);
  for (int d : {DRIVER_HERCMONO, DRIVER_CGA, DRIVER_VGA}) EXPECT_GE(g.RegisterDriver(d), 0);
  EXPECT_EQ(g.GraphResult(), GR_OK);
}

TEST(MemoryGraphicsTest, DrawingOutsideGraphicsModeIsReportedAndDrawsNothing) {
  MemoryGraphics g(Adapter::Vga);
  g.Line(0, 0, 10, 10);
  EXPECT_EQ(g.GraphResult(), GR_NO_INIT_GRAPH);
  Screen s;
  s.g.Line(0, 0, 5, 0);
  s.g.CloseGraph();
  s.g.CloseGraph();  // harmless twice
  EXPECT_EQ(s.g.GraphResult(), GR_OK);
  s.g.PutPixel(100, 100, 15);
  EXPECT_EQ(s.g.GraphResult(), GR_NO_INIT_GRAPH);
  EXPECT_EQ(s.lit().size(), 6u) << "the last page stays readable after CloseGraph";
  EXPECT_EQ(s.at(100, 100), 0);
}

TEST(MemoryGraphicsTest, LinesIncludeBothEndsAndAreClippedAtThePage) {
  Screen s;
  s.g.SetColor(12);
  s.g.Line(3, 2, 0, 2);
  s.g.Line(-5, -5, 2, 2);     // runs in from outside the page
  s.g.Line(700, 10, 800, 10);  // wholly outside
  s.g.PutPixel(-1, 0, 12);
  s.g.PutPixel(640, 0, 12);
  std::set<std::pair<int, int>> expected = {{0, 2}, {1, 2}, {2, 2}, {3, 2},
                                            {0, 0}, {1, 1}};  // (2, 2) is shared
  EXPECT_EQ(s.lit(), expected);
  EXPECT_EQ(s.at(1, 2), 12);
  EXPECT_EQ(s.g.GraphResult(), GR_OK);

  Screen wide;  // ends at the far corners of the 16-bit range
  wide.g.Line(-32768, 240, 32767, 240);
  wide.g.Line(320, -32768, 320, 32767);
  EXPECT_EQ(wide.lit().size(), 640u + 480u - 1u);
}

TEST(MemoryGraphicsTest, DashedLinesFollowTheirPatternFromEachLinesStart) {
  Screen s;
  s.g.SetLineStyle(DASHED_LINE, 0, NORM_WIDTH);
  s.g.Line(0, 0, 31, 0);
  s.g.Line(40, 5, 40, 12);
  std::string row, column;
  for (int x = 0; x < 32; ++x) row += s.at(x, 0) ? '#' : '.';
  for (int y = 5; y <= 12; ++y) column += s.at(40, y) ? '#' : '.';
  EXPECT_EQ(row, "####....####....####....####....");
  EXPECT_EQ(column, "####....");
  s.g.SetLineStyle(SOLID_LINE, 0, NORM_WIDTH);
  s.g.Line(0, 20, 31, 20);
  for (int x = 0; x < 32; ++x) EXPECT_NE(s.at(x, 20), 0);
}

TEST(MemoryGraphicsTest, LineToAndRectangleUseTheCurrentPositionAndCorners) {
  Screen s;
  s.g.MoveTo(10, 10);
  s.g.LineTo(12, 10);
  s.g.LineTo(12, 11);
  EXPECT_EQ(s.g.CurrentX(), 12);
  EXPECT_EQ(s.g.CurrentY(), 11);
  std::set<std::pair<int, int>> path = {{10, 10}, {11, 10}, {12, 10}, {12, 11}};
  EXPECT_EQ(s.lit(), path);

  Screen r;
  r.g.Rectangle(5, 6, 8, 8);
  std::set<std::pair<int, int>> box = {{5, 6}, {6, 6}, {7, 6}, {8, 6}, {5, 7},
                                       {8, 7}, {5, 8}, {6, 8}, {7, 8}, {8, 8}};
  EXPECT_EQ(r.lit(), box);
}

/// The lit pixels of an area as rows of '#' and '.'.
std::vector<std::string> picture(const Screen& s, int x0, int y0, int w, int h) {
  std::vector<std::string> rows;
  for (int y = y0; y < y0 + h; ++y) {
    std::string row;
    for (int x = x0; x < x0 + w; ++x) row += s.at(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> glyphrows(char c) {
  std::vector<std::string> rows;
  for (int y = 0; y < FONT_CELL; ++y) {
    std::string row;
    for (int x = 0; x < FONT_CELL; ++x) row += FontPixel(static_cast<unsigned char>(c), x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(MemoryGraphicsTest, TextIsPlacedByItsJustification) {
  struct Case {
    int h, v, x, y;  // justification and the point given
    int left, top;   // where the 16 x 8 cell of "AB" lands
  };
  const Case cases[] = {
      {LEFT_TEXT, TOP_TEXT, 100, 50, 100, 50},      {CENTER_TEXT, TOP_TEXT, 100, 50, 92, 50},
      {RIGHT_TEXT, TOP_TEXT, 100, 50, 85, 50},      {CENTER_TEXT, CENTER_TEXT, 100, 50, 92, 46},
      {LEFT_TEXT, BOTTOM_TEXT, 100, 50, 100, 43},
  };
  for (const Case& c : cases) {
    Screen s;
    s.g.SetTextJustify(c.h, c.v);
    s.g.OutTextXY(c.x, c.y, "AB");
    std::vector<std::string> rows = picture(s, c.left, c.top, 16, 8);
    std::vector<std::string> a = glyphrows('A'), b = glyphrows('B');
    for (int y = 0; y < 8; ++y) EXPECT_EQ(rows[y], a[y] + b[y]) << c.h << "," << c.v << " row " << y;
    std::size_t inside = 0;
    for (const std::string& row : rows) inside += std::count(row.begin(), row.end(), '#');
    EXPECT_EQ(inside, s.lit().size()) << "nothing drawn outside the cell";
  }
}

TEST(MemoryGraphicsTest, VerticalTextReadsFromBottomToTop) {
  Screen s;
  s.g.SetTextStyle(DEFAULT_FONT, VERT_DIR, 1);
  s.g.OutTextXY(20, 30, "AB");  // left, top: cells x 20..27, y 30..45
  std::vector<std::string> rows = picture(s, 20, 30, 8, 16);
  // Turned back a quarter to the right, the lower cell is A and the upper one B.
  auto unturn = [&](int top) {
    std::vector<std::string> g(8, std::string(8, '.'));
    for (int px = 0; px < 8; ++px)
      for (int py = 0; py < 8; ++py) g[py][px] = rows[top + 7 - px][py];
    return g;
  };
  EXPECT_EQ(unturn(8), glyphrows('A'));
  EXPECT_EQ(unturn(0), glyphrows('B'));
  EXPECT_EQ(s.g.TextWidth("AB"), 16);
  EXPECT_EQ(s.g.TextHeight("AB"), 8);
}

TEST(MemoryGraphicsTest, TextSizeScalesTheCellAndSizeZeroIsSizeOne) {
  struct Case {
    int size, width, height;
  };
  for (Case c : {Case{0, 24, 8}, Case{1, 24, 8}, Case{2, 48, 16}, Case{3, 72, 24}}) {
    Screen s;
    s.g.SetTextStyle(DEFAULT_FONT, HORIZ_DIR, c.size);
    EXPECT_EQ(s.g.TextWidth("abc"), c.width) << c.size;
    EXPECT_EQ(s.g.TextHeight("abc"), c.height) << c.size;
    s.g.OutTextXY(0, 0, "I");
    int scale = c.height / 8;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(s.at(x * scale + scale - 1, y * scale) != 0, FontPixel('I', x, y));
  }
}

TEST(FontTest, EveryPrintableCharacterHasItsOwnGlyph) {
  std::set<Glyph> seen;
  for (int c = FONT_FIRST + 1; c <= FONT_LAST; ++c) {
    const Glyph& g = FontGlyph(static_cast<unsigned char>(c));
    EXPECT_NE(g, Glyph{}) << "character " << c << " is blank";
    EXPECT_TRUE(seen.insert(g).second) << "character " << c << " repeats another glyph";
  }
  EXPECT_EQ(FontGlyph(' '), Glyph{});
  EXPECT_EQ(FontGlyph(200), FontGlyph(7)) << "characters outside the font share the box";
  EXPECT_NE(FontGlyph(200), Glyph{});
}

class CountingViewer : public PageViewer {
 public:
  int shown = 0, hidden = 0, width = 0;
  void Show(const FrameBuffer& page) override {
    ++shown;
    width = page.width;
  }
  void Hide() override { ++hidden; }
};

TEST(MemoryGraphicsTest, ShownPagesGoToTheViewerWhichIsHiddenOnClose) {
  CountingViewer viewer;
  Screen s(Adapter::Ega);
  s.g.SetViewer(&viewer);
  s.g.CloseGraph();
  EXPECT_EQ(viewer.hidden, 0) << "nothing shown, nothing to hide";
  int d = DETECT, m = 0;
  s.g.InitGraph(d, m);
  s.g.ShowPage();
  EXPECT_EQ(viewer.shown, 1);
  EXPECT_EQ(viewer.width, 640);
  s.g.CloseGraph();
  s.g.CloseGraph();
  EXPECT_EQ(viewer.hidden, 1);
}

TEST(RecordingGraphicsTest, CallsAreKeptWithTheSettingsInForce) {
  RecordingGraphics rec(Adapter::Vga);
  int d = DETECT, m = 0;
  rec.InitGraph(d, m);
  rec.SetColor(12);
  rec.SetLineStyle(DASHED_LINE, 0, NORM_WIDTH);
  rec.Line(1, 2, 3, 4);
  rec.MoveTo(5, 5);
  rec.LineTo(9, 5);
  rec.SetTextStyle(DEFAULT_FONT, VERT_DIR, 0);
  rec.SetTextJustify(CENTER_TEXT, CENTER_TEXT);
  rec.OutTextXY(120, 50, "2.5");
  rec.SetColor(99);  // refused: the colour stays 12
  rec.PutPixel(7, 7, 3);
  EXPECT_EQ(rec.Describe({CallKind::Line, CallKind::LineTo, CallKind::OutTextXY,
                          CallKind::PutPixel}),
            "Line 1 2 3 4 c12 s3\n"
            "LineTo 5 5 9 5 c12 s3\n"
            "OutTextXY 120 50 \"2.5\" c12 v1 j1,1\n"
            "PutPixel 7 7 3\n");
  EXPECT_EQ(rec.Calls().front().kind, CallKind::InitGraph);
  EXPECT_EQ(rec.Calls().front().args[2], DRIVER_VGA);
  EXPECT_EQ(rec.GraphResult(), GR_ERROR);
  EXPECT_EQ(rec.Target().Page().At(7, 7), 3) << "calls reach the framebuffer";
}

}  // namespace
