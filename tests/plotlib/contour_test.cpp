#include "plotlib/contour.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics/memorygraphics.h"
#include "platform/graphics/recordinggraphics.h"
#include "plotlib/hillplot.h"
#include "plotlib/mapping.h"
#include "plotlib/plotlib.h"

namespace {

struct Ended {
  int code;
};

/// A grid that rises along x: node [q, r] holds q, so contours are upright lines.
Grid Ramp() {
  Grid g{};
  for (int q = 0; q < NGRID; ++q)
    for (int r = 0; r < NGRID; ++r) g[q][r] = q + 1;
  return g;
}

class PageTest : public ::testing::Test {
 protected:
  void Start(Adapter adapter) {
    ResetPlotState();
    gfx_ = std::make_unique<MemoryGraphics>(adapter);
    PlotHost host;
    host.graphics = gfx_.get();
    host.write_line = [this](std::string_view t) { lines_.emplace_back(t); };
    host.wait_for_enter = [this] { ++waits_; };
    host.end_program = [](int code) { throw Ended{code}; };
    host.terrain_dir = dir_;
    plotinit(host);
  }
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("contour_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    Start(Adapter::Vga);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  /// A page of the ramp with two levels (5.5 and 6.5) that stay clear of the frame.
  PageOutcome Draw(double wx1, double wy1, double wx2, double wy2, std::string_view hill = {}) {
    return drawpage(grid_, wx1, wy1, wx2, wy2, wx1, wy1, wx2, wy2, 5.5, 6.5, 1.0, "TITLE", hill);
  }
  int Pixel(int x, int y) const { return gfx_->Page().At(x, y); }
  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
  }

  std::unique_ptr<MemoryGraphics> gfx_;
  std::filesystem::path dir_;
  std::vector<std::string> lines_;
  int waits_ = 0;
  Grid grid_ = Ramp();
};

TEST(FrameBox, SizesByWindowShape) {
  struct Case {
    const char* name;
    int maxx, maxy;
    double aspect, q;
    FrameBox box;
  };
  const Case cases[] = {
      {"VGA square", 639, 479, 1.474, 1.0, {0, 639, 23, 456}},
      {"EGA square", 639, 349, 1.46, 1.0, {64, 574, 0, 349}},
      {"EGA wide", 639, 349, 1.46, 0.5, {0, 639, 65, 283}},
      {"VGA tall", 639, 479, 1.474, 2.0, {143, 496, 0, 479}},
      {"VGA very wide", 639, 479, 1.474, 0.25, {0, 639, 185, 293}},
      // Just above the threshold the full height would need 655 columns: sized by the width.
      {"VGA near threshold", 639, 479, 1.474, 1.08, {0, 639, 5, 473}},
      {"VGA full height fits", 639, 479, 1.474, 1.2, {25, 614, 0, 479}},
  };
  for (const Case& c : cases) {
    FrameBox b = framebox(c.maxx, c.maxy, 8, c.aspect, c.q);
    EXPECT_EQ(b.left, c.box.left) << c.name;
    EXPECT_EQ(b.right, c.box.right) << c.name;
    EXPECT_EQ(b.top, c.box.top) << c.name;
    EXPECT_EQ(b.bottom, c.box.bottom) << c.name;
    EXPECT_LE(b.right, c.maxx) << c.name;
    EXPECT_GE(b.left, 0) << c.name;
  }
}

// A reversed window (q below 0) mirrors the rows, as it always has; a shape that would put the
// frame beyond the 16-bit pixel range (billions of rows) is marked as not fitting, computed
// without overflowing an int.
TEST(FrameBox, ExtremeShapesAreMarkedAsNotFitting) {
  struct Case {
    double q;
    bool fits;
    int top, bottom;
  };
  const Case cases[] = {
      {-1.0, true, 457, 22},       {1e-300, true, 240, 239}, {-1e10, false, 0, 0},
      {-1e300, false, 0, 0},       {-1.7e308, false, 0, 0},  {1e300, true, 0, 479},
  };
  for (const Case& c : cases) {
    FrameBox b = framebox(639, 479, 8, 1.474, c.q);
    EXPECT_EQ(b.fits, c.fits) << c.q;
    EXPECT_EQ(b.top, c.top) << c.q;
    EXPECT_EQ(b.bottom, c.bottom) << c.q;
  }
}

// The frame drawn on the page: the frame box less 10 pixels at top and bottom.
TEST_F(PageTest, FramePixelsOnEachAdapterAndShape) {
  struct Case {
    const char* name;
    Adapter adapter;
    double width, height;  // world window from (0, 0)
    int left, right, top, bottom;
  };
  const Case cases[] = {
      {"VGA square", Adapter::Vga, 5000, 5000, 0, 639, 33, 446},
      {"EGA square", Adapter::Ega, 5000, 5000, 64, 574, 10, 339},
      {"EGA wide", Adapter::Ega, 5000, 2500, 0, 639, 75, 273},
      {"VGA tall", Adapter::Vga, 2500, 5000, 143, 496, 10, 469},
      {"VGA near threshold", Adapter::Vga, 5000, 5400, 0, 639, 15, 463},
  };
  for (const Case& c : cases) {
    Start(c.adapter);
    ASSERT_EQ(Draw(0, 0, c.width, c.height), PageOutcome::Drawn) << c.name;
    const int white = gfx_->GetMaxColor();
    const int mx = (c.left + c.right) / 2, my = (c.top + c.bottom) / 2;
    for (auto [x, y] : {std::pair{c.left, c.top},
                        {c.right, c.top},
                        {c.left, c.bottom},
                        {c.right, c.bottom},
                        {mx, c.top},
                        {mx, c.bottom},
                        {c.left, my},
                        {c.right, my}})
      EXPECT_EQ(Pixel(x, y), white) << c.name << " at " << x << "," << y;
    EXPECT_EQ(Pixel(mx, c.top - 1), 0) << c.name;
    EXPECT_EQ(Pixel(mx, c.bottom + 1), 0) << c.name;
    if (c.left > 0) {
      EXPECT_EQ(Pixel(c.left - 1, my), 0) << c.name;
    }
    if (c.right < gfx_->GetMaxX()) {
      EXPECT_EQ(Pixel(c.right + 1, my), 0) << c.name;
    }
    EXPECT_TRUE(lines_.empty()) << c.name;
  }
}

TEST_F(PageTest, TitlePromptAndContoursSitInPlace) {
  ASSERT_EQ(Draw(0, 0, 5000, 5000), PageOutcome::Drawn);
  auto count = [&](int y0, int y1, int x0, int x1, int colour) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += Pixel(x, y) == colour;
    return n;
  };
  EXPECT_GT(count(0, 7, 300, 340, 15), 0);      // "TITLE" centred on row 0..7
  EXPECT_GT(count(472, 479, 200, 440, 15), 0);  // the prompt in the last 8 rows
  EXPECT_EQ(count(8, 22, 0, 639, 15), 0);
  // Level 6.5 (not labelled) lies halfway between columns q = 6 and 7: x = 5.5 / 19 of the frame.
  int x = static_cast<int>(std::nearbyint(5.5 / 19 * 639));
  EXPECT_EQ(Pixel(x, 240), 12);
  EXPECT_TRUE(gfx_->Active());
}

TEST_F(PageTest, RefusedLevelsDrawNothing) {
  struct Case {
    const char* name;
    bool constant;
    double lower, upper, step;
    const char* message;
  };
  const Case cases[] = {
      {"constant grid", true, 0, 10, -1, "constant field detected"},
      {"upper below lower", false, 10, 5, 1, "Lower contour interval exceeds upper"},
      {"zero step", false, 0, 10, 0, "zero contour interval not allowed"},
  };
  for (const Case& c : cases) {
    Start(Adapter::Vga);
    lines_.clear();
    Grid g = grid_;
    if (c.constant) g = Grid{};
    contour(g, 0, 0, 10, 10, 0, 0, 10, 10, c.lower, c.upper, c.step, "T", "");
    EXPECT_EQ(lines_,
              (std::vector<std::string>{"***ERROR*** from routine contour", c.message, "clgen"}))
        << c.name;
    EXPECT_EQ(gfx_->Page().width, 0) << c.name;  // graphics mode never entered
    EXPECT_EQ(waits_, 0) << c.name;
  }
}

TEST_F(PageTest, WindowsThatCannotBeSizedAreRefused) {
  const double nan = std::nan("");
  struct Case {
    double gx2, wx2, wy2;
    const char* message;
  };
  const Case cases[] = {{0, 0, 10, "plot window has no width or height"},
                        {10, 10, 0, "plot window has no width or height"},
                        {nan, 10, 10, "grid bounds are not finite numbers"},
                        {10, 10, HUGE_VAL, "grid bounds are not finite numbers"}};
  for (const Case& c : cases) {
    lines_.clear();
    contour(grid_, 0, 0, c.gx2, 10, 0, 0, c.wx2, c.wy2, 0, 10, -1, "T", "");
    EXPECT_EQ(lines_,
              (std::vector<std::string>{"***ERROR*** from routine contour", c.message, "contour"}));
    EXPECT_FALSE(gfx_->Active());
    EXPECT_EQ(waits_, 0);
  }
}

TEST_F(PageTest, GridValuesThatAreNotNumbersAreRefused) {
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    lines_.clear();
    Grid g = grid_;
    g[7][11] = bad;
    contour(g, 0, 0, 10, 10, 0, 0, 10, 10, 0, 10, -1, "T", "");
    EXPECT_EQ(lines_, (std::vector<std::string>{"***ERROR*** from routine contour",
                                                "grid holds values that are not numbers",
                                                "contour"}));
    EXPECT_FALSE(gfx_->Active());
  }
}

TEST_F(PageTest, MappingErrorLeavesGraphicsAndEndsWithCode2) {
  // A grid that reaches beyond the page window puts its corner off the screen.
  try {
    contour(grid_, 0, 0, 10000, 5000, 0, 0, 5000, 5000, 0, 10, -1, "T", "");
    FAIL() << "the program should have ended";
  } catch (const Ended& e) {
    EXPECT_EQ(e.code, 2);
  }
  EXPECT_EQ(lines_,
            (std::vector<std::string>{"***ERROR*** from routine contour",
                                      "one or more image coordinates out of range", "setmap"}));
  EXPECT_FALSE(gfx_->Active());
}

// Reversed x bounds against a y extent near 1e300: the page's mapping error on every adapter,
// nothing left in graphics mode.
TEST_F(PageTest, WindowsBeyondThePixelRangeAreAMappingError) {
  for (Adapter adapter : {Adapter::Vga, Adapter::Ega, Adapter::Cga, Adapter::Cga320, Adapter::Herc}) {
    Start(adapter);
    lines_.clear();
    EXPECT_EQ(drawpage(grid_, 5000, -1e300, -5000, 1e300, 5000, -1e300, -5000, 1e300, 0, 10, -1,
                       "T", ""),
              PageOutcome::MappingError);
    EXPECT_EQ(lines_,
              (std::vector<std::string>{"***ERROR*** from routine contour",
                                        "one or more image coordinates out of range", "setmap"}));
    EXPECT_FALSE(gfx_->Active());
  }
}

// A hill read once and drawn from memory gives the page that hillplot gives from the file.
TEST_F(PageTest, HillFromMemoryDrawsTheSamePage) {
  WriteFile("H.PLT", "RIDGEX\n1 h\nx\n2\n1\n1\n0 1000 0 1000\nx\n3\n100 100\n900 100\n"
                     "900 900\n1\n5 5\n1\n500 500\n0\n");
  ASSERT_EQ(Draw(0, 0, 1000, 1000, "H.PLT"), PageOutcome::Drawn);
  const std::vector<std::uint8_t> from_file = gfx_->Page().pixels;
  gfx_->CloseGraph();
  TerrainFile file;
  std::string error;
  ASSERT_EQ(loadterrainfile((dir_ / "H.PLT").string(), "H.PLT", file, error), TerrainLoad::Read)
      << error;
  ASSERT_EQ(drawpage(grid_, 0, 0, 1000, 1000, 0, 0, 1000, 1000, 5.5, 6.5, 1.0, "TITLE", &file),
            PageOutcome::Drawn);
  EXPECT_TRUE(gfx_->Page().pixels == from_file);
  ASSERT_EQ(Draw(0, 0, 1000, 1000), PageOutcome::Drawn);
  EXPECT_FALSE(gfx_->Page().pixels == from_file);  // the outline is there to be seen
}

TEST_F(PageTest, ContourWaitsThenLeavesGraphics) {
  contour(grid_, 0, 0, 10, 10, 0, 0, 10, 10, 0, 10, -1, "T", "");
  EXPECT_EQ(waits_, 1);
  EXPECT_FALSE(gfx_->Active());
  EXPECT_TRUE(lines_.empty());
}

TEST_F(PageTest, HillOutlinePointAndDashedSegments) {
  // Window 0..1000 x 0..1000 on VGA maps x to 0..639 and y to rows 446..33.
  WriteFile("H.PLT",
            "RIDGEX\n1 hill\nx\n2\n1\n2\n0 1000 0 1000\nx\n"
            "1\n500 500\n0\n"                 // k = 1: one pixel
            "3\n100 100\n900 100\n900 900\n"  // k = 3: two segments
            "1\n100 900\n");                  // m = 1: not drawn
  ASSERT_EQ(Draw(0, 0, 1000, 1000, "H.PLT"), PageOutcome::Drawn);
  std::int16_t ix = 0, iy = 0;
  setmap(0, 639, 33, 446, 0, 1000, 0, 1000, 1);
  mapxy(500, 500, ix, iy);
  EXPECT_EQ(Pixel(ix, iy), 1);
  EXPECT_EQ(Pixel(ix + 1, iy), 0);
  EXPECT_EQ(Pixel(ix, iy + 1), 0);
  std::int16_t x1, y1, x2, y2, x3, y3, xm, ym;
  mapxy(100, 100, x1, y1);
  mapxy(900, 100, x2, y2);
  mapxy(900, 900, x3, y3);
  mapxy(100, 900, xm, ym);
  int on = 0, off = 0;
  for (int x = x1 + 1; x < x2; ++x) (Pixel(x, y1) == 14 ? on : off) += 1;
  EXPECT_GT(on, 100);
  EXPECT_GT(off, 50);  // dashed, not solid
  on = 0;
  for (int y = y3; y < y2; ++y) on += Pixel(x2, y) == 14;
  EXPECT_GT(on, 100);
  EXPECT_EQ(Pixel(xm, ym), 0);
  for (int y = ym + 1; y < y1; ++y) EXPECT_NE(Pixel(x1, y), 14);  // no closing side
}

TEST_F(PageTest, DamagedHillFileDrawsNoOutline) {
  WriteFile("BAD.PLT", "RIDGEX\n1 hill\nx\n1\n1\n0 1000 0 1000\nx\n3\n100 100\n900 100\n");
  ASSERT_EQ(Draw(0, 0, 1000, 1000, "BAD.PLT"), PageOutcome::Drawn);
  int hill = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) hill += Pixel(x, y) == 14 || Pixel(x, y) == 1;
  EXPECT_EQ(hill, 0);
  EXPECT_NE(hillerror().find("BAD.PLT:11:"), std::string::npos) << hillerror();
  EXPECT_FALSE(hillplot("MISSING.PLT"));
  EXPECT_NE(hillerror().find("MISSING.PLT"), std::string::npos);
}

TEST_F(PageTest, EmptyHillNameOpensNoFile) {
  EXPECT_FALSE(hillplot("MISSING.PLT"));
  ASSERT_EQ(Draw(0, 0, 1000, 1000, ""), PageOutcome::Drawn);
  // hillplot was not called again: its last failure still stands.
  EXPECT_NE(hillerror().find("MISSING.PLT"), std::string::npos);
}

// The whole call stream of a page with a two-point hill, on every adapter: which colour each
// part is drawn in, the line styles, the frame, the title and the prompt, in their order. Two
// pages in a row, so that the second starts afresh from the style the first left (vertical
// labels, prompt size 0).
TEST(PageCalls, ColoursAndOrderOnEveryAdapter) {
  struct Case {
    const char* name;
    Adapter adapter;
    int hill, contour, max;
    const char* frame;  // the frame rectangle of the square window 0..1000 x 0..1000
  };
  const Case cases[] = {
      {"VGA", Adapter::Vga, 14, 12, 15, "Rectangle 0 33 639 446"},
      {"EGA", Adapter::Ega, 15, 12, 15, "Rectangle 64 10 574 339"},
      {"CGA 640x200", Adapter::Cga, 1, 1, 1, "Rectangle 86 10 552 189"},
      {"CGA 320x200", Adapter::Cga320, 3, 2, 3, "Rectangle 43 10 275 189"},
      {"Hercules", Adapter::Herc, 1, 1, 1, "Rectangle 104 10 615 337"},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("page_calls_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "H.PLT") << "RIDGEX\n1 h\nx\n1\n1\n0 1000 0 1000\nx\n2\n100 100\n900 100\n0\n";
  const Grid grid = Ramp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPlotState();
    RecordingGraphics rec(c.adapter);
    int waits = 0;
    PlotHost host;
    host.graphics = &rec;
    host.wait_for_enter = [&waits] { ++waits; };
    host.end_program = [](int code) { throw Ended{code}; };
    host.terrain_dir = dir;
    plotinit(host);
    const std::string max = " c" + std::to_string(c.max);
    for (int page = 1; page <= 2; ++page) {
      SCOPED_TRACE(page);
      rec.Clear();
      contour(grid, 0, 0, 1000, 1000, 0, 0, 1000, 1000, 5.5, 6.5, 1.0, "TITLE", "H.PLT");
      EXPECT_EQ(waits, page);
      std::vector<std::string> d;
      for (const GraphicsCall& call : rec.Calls()) d.push_back(DescribeCall(call));
      ASSERT_GT(d.size(), 20u);
      const int maxx = rec.GetMaxX(), maxy = rec.GetMaxY();
      const std::vector<std::string> head = {
          "InitGraph",
          "SetLineStyle 3 0 1",
          "SetColor " + std::to_string(c.hill),
          "MoveTo",
          "PutPixel",
          "LineTo",
          "SetLineStyle 0 0 1",
          "SetColor " + std::to_string(c.max),
          std::string(c.frame) + max + " s0",
          "SetTextJustify 1 2",
          "OutTextXY " + std::to_string(maxx / 2) + " 0 \"TITLE\"" + max + " h1 j1,2",
          "SetColor " + std::to_string(c.contour),
      };
      for (std::size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(d[i].substr(0, head[i].size()), head[i]) << i << ": " << d[i];
      EXPECT_TRUE(d[4].ends_with(" 1")) << d[4];  // the first point in colour 1
      EXPECT_TRUE(d[5].ends_with(" c" + std::to_string(c.hill) + " s3")) << d[5];
      const std::vector<std::string> tail = {
          "SetColor " + std::to_string(c.max),
          "SetTextStyle 0 0 0",
          "SetTextJustify 1 2",
          "OutTextXY " + std::to_string(maxx / 2) + " " + std::to_string(maxy - 8) +
              " \"Press ENTER to continue.\"" + max + " h1 j1,2",
          "ShowPage",
          "CloseGraph",
      };
      const std::size_t at = d.size() - tail.size();
      for (std::size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(d[at + i], tail[i]);
      // In between only the contour lines and their labels, all in the contour colour.
      int lines = 0;
      for (std::size_t i = head.size(); i < at; ++i) {
        const GraphicsCall& call = rec.Calls()[i];
        if (call.kind == CallKind::SetTextJustify || call.kind == CallKind::SetTextStyle) continue;
        EXPECT_EQ(call.style.color, c.contour) << d[i];
        EXPECT_TRUE(call.kind == CallKind::Line || call.kind == CallKind::OutTextXY) << d[i];
        lines += call.kind == CallKind::Line;
      }
      EXPECT_GT(lines, 10);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
