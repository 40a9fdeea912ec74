// The pen: the labelled segments of the worked examples and of every segment shape, the label
// texts, and when pendown labels a segment.
#include "plotlib/pen.h"

#include <cmath>

#include "platform/graphics/font8x8.h"
#include "plotfixture.h"
#include "plotlib/contour.h"
#include "plotlib/mapping.h"

namespace {

class PenTest : public PlotFixture {
 protected:
  std::string drawn() {
    return rec.Describe({CallKind::Line, CallKind::OutTextXY, CallKind::SetTextStyle,
                         CallKind::SetTextJustify});
  }
};

TEST_F(PenTest, LabelledSegmentsLeaveAGapForTheirText) {
  struct Case {
    const char* what;
    int x0, y0, x1, y1;
    const char* calls;
  };
  const Case cases[] = {
      {"horizontal", 100, 50, 140, 50,
       "SetTextJustify 1 1\nSetTextStyle 0 0 1\nLine 100 50 107 50 c15 s0\n"
       "Line 133 50 140 50 c15 s0\nOutTextXY 120 50 \"2.5\" c15 h1 j1,1\n"},
      {"horizontal, right to left", 140, 50, 100, 50,
       "SetTextJustify 1 1\nSetTextStyle 0 0 1\nLine 100 50 107 50 c15 s0\n"
       "Line 133 50 140 50 c15 s0\nOutTextXY 120 50 \"2.5\" c15 h1 j1,1\n"},
      {"too short", 100, 50, 120, 50,
       "SetTextJustify 1 1\nSetTextStyle 0 0 1\nOutTextXY 110 50 \"2.5\" c15 h1 j1,1\n"},
      {"sloped", 100, 100, 140, 60,
       "SetTextJustify 1 1\nLine 100 100 107 92 c15 s0\nLine 133 68 140 60 c15 s0\n"
       "SetTextStyle 0 0 1\nOutTextXY 112 88 \"2\" c15 h1 j1,1\n"
       "OutTextXY 120 80 \".\" c15 h1 j1,1\nOutTextXY 128 72 \"5\" c15 h1 j1,1\n"},
      {"sloped, right to left", 140, 60, 100, 100,
       "SetTextJustify 1 1\nLine 100 100 107 92 c15 s0\nLine 133 68 140 60 c15 s0\n"
       "SetTextStyle 0 0 1\nOutTextXY 128 72 \"5\" c15 h1 j1,1\n"
       "OutTextXY 120 80 \".\" c15 h1 j1,1\nOutTextXY 112 88 \"2\" c15 h1 j1,1\n"},
      {"sloped, too short", 100, 100, 120, 90,
       "SetTextJustify 1 1\nSetTextStyle 0 0 1\nOutTextXY 102 99 \"2\" c15 h1 j1,1\n"
       "OutTextXY 110 95 \".\" c15 h1 j1,1\nOutTextXY 118 91 \"5\" c15 h1 j1,1\n"},
      {"vertical", 100, 100, 100, 40,
       "SetTextJustify 1 1\nSetTextStyle 0 1 1\nLine 100 40 100 57 c15 s0\n"
       "Line 100 83 100 100 c15 s0\nOutTextXY 100 70 \"2.5\" c15 v1 j1,1\n"},
      {"a point", 100, 100, 100, 100, "SetTextJustify 1 1\n"},
  };
  for (const Case& c : cases) {
    rec.Clear();
    plot().pen.segcount = 12;
    lblseg(static_cast<std::int16_t>(c.x0), static_cast<std::int16_t>(c.y0),
           static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1), 2.5);
    EXPECT_EQ(drawn(), c.calls) << c.what;
    EXPECT_EQ(plot().pen.segcount, 0) << c.what;
  }
}

TEST_F(PenTest, ALabelThatWouldLeaveTheFrameIsAPlainSegment) {
  plot().frame = PageFrame{true, 50, 20, 300, 200};  // text stands inside 51..299 by 21..199
  struct Case {
    const char* what;
    int x0, y0, x1, y1;
    const char* calls;  // after SetTextJustify
  };
  const Case cases[] = {
      {"horizontal, inside", 60, 50, 100, 50,
       "SetTextStyle 0 0 1\nLine 60 50 67 50 c15 s0\nLine 93 50 100 50 c15 s0\n"
       "OutTextXY 80 50 \"2.5\" c15 h1 j1,1\n"},
      {"horizontal, its text on the left frame line", 42, 50, 82, 50, "Line 42 50 82 50 c15 s0\n"},
      {"horizontal, its text just clear of it", 43, 50, 83, 50,
       "SetTextStyle 0 0 1\nLine 43 50 50 50 c15 s0\nLine 76 50 83 50 c15 s0\n"
       "OutTextXY 63 50 \"2.5\" c15 h1 j1,1\n"},
      {"horizontal, across the top", 100, 22, 140, 22, "Line 100 22 140 22 c15 s0\n"},
      {"vertical, across the bottom", 100, 210, 100, 170, "Line 100 210 100 170 c15 s0\n"},
      {"vertical, across the right", 297, 100, 297, 160, "Line 297 100 297 160 c15 s0\n"},
      // Slope 20: the outer characters stand 160 pixels above and below the middle.
      {"steep, its ends beyond the frame", 150, 100, 152, 140, "Line 150 100 152 140 c15 s0\n"},
      {"steep, right to left", 152, 140, 150, 100, "Line 152 140 150 100 c15 s0\n"},
      {"steep but all inside", 150, 110, 151, 112,
       "SetTextStyle 0 0 1\nOutTextXY 142 94 \"2\" c15 h1 j1,1\n"
       "OutTextXY 150 110 \".\" c15 h1 j1,1\nOutTextXY 158 126 \"5\" c15 h1 j1,1\n"},
      {"a point on the frame", 50, 20, 50, 20, ""},
  };
  for (const Case& c : cases) {
    rec.Clear();
    plot().pen.segcount = 12;
    lblseg(static_cast<std::int16_t>(c.x0), static_cast<std::int16_t>(c.y0),
           static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1), 2.5);
    EXPECT_EQ(drawn(), std::string("SetTextJustify 1 1\n") + c.calls) << c.what;
    EXPECT_EQ(plot().pen.segcount, 0) << c.what << ": the count restarts all the same";
  }
}

TEST_F(PenTest, BeforeAnyFrameTheScreenBoundsTheLabels) {
  lblseg(620, 50, 660, 50, 2.5);  // the text would run to x = 651 on a 640-pixel screen
  EXPECT_EQ(drawn(), "SetTextJustify 1 1\nLine 620 50 660 50 c15 s0\n");
  rec.Clear();
  lblseg(600, 50, 639, 50, 2.5);  // 608..631: inside
  EXPECT_EQ(rec.CallsOf({CallKind::OutTextXY}).size(), 1u);
}

TEST_F(PenTest, TheCharacterPitchIsMeasuredInTheStyleInForce) {
  rec.SetTextStyle(DEFAULT_FONT, HORIZ_DIR, 2);  // w = 16: h = 24
  rec.Clear();
  lblseg(100, 50, 160, 50, 2.5);
  EXPECT_EQ(rec.Describe({CallKind::Line}), "Line 100 50 105 50 c15 s0\nLine 155 50 160 50 c15 s0\n");
}

TEST_F(PenTest, LabelTextsAreFixedPointCutToFiveCharacters) {
  struct Case {
    double level;
    const char* text;
  };
  const Case cases[] = {{12, "12.0"},   {-0.5, "-0.5"},     {0.04, "0.0"},  {2.5, "2.5"},
                        {0.25, "0.2"},  {1234.56, "1234."}, {-123.4, "-123."}, {123456, "12345"},
                        {1e30, "10000"}};
  for (const Case& c : cases) EXPECT_EQ(labeltext(c.level), c.text) << c.level;
}

/// A line of n segments drawn as trace draws it: penup, then pendown and a count each. The
/// segments run one unit right, 13 times, then back left, so that the line stays on the screen.
void drawline(int n) {
  plot().pen.segcount = 0;
  penup(1.0, 1.0);
  for (int k = 1; k <= n; ++k) {
    int along = k % 26;
    pendown(1.0 + (along <= 13 ? along : 26 - along), 1.0, 7.0);
    ++plot().pen.segcount;
  }
}

TEST_F(PenTest, LabelsFallOnTheTenthSegmentAndEveryNinthAfterIt) {
  setmap(0, 600, 0, 100, 0.0, 15.0, 0.0, 10.0, 1);  // 40 pixels across a unit, 10 up
  struct Case {
    int segments;
    bool labelled_level;
    int labels;
  };
  const Case cases[] = {{9, true, 0},  {10, true, 1}, {18, true, 1},
                        {19, true, 2}, {28, true, 3}, {40, false, 0}};
  for (const Case& c : cases) {
    plot().labels.lblthis = c.labelled_level;
    rec.Clear();
    drawline(c.segments);
    auto texts = rec.CallsOf({CallKind::OutTextXY});
    EXPECT_EQ(static_cast<int>(texts.size()), c.labels) << c.segments;
    EXPECT_EQ(rec.CallsOf({CallKind::Line}).size(),
              static_cast<std::size_t>(c.segments + c.labels))
        << c.segments << ": a labelled segment is drawn in two pieces";
  }
  plot().labels.lblthis = true;
  rec.Clear();
  drawline(10);
  EXPECT_EQ(rec.CallsOf({CallKind::OutTextXY}).front().args[0], 420) << "middle of segment 10";
  EXPECT_EQ(plot().pen.penx, 440);
  EXPECT_EQ(plot().pen.peny, 90);
}

TEST_F(PenTest, ALabelLeftOutStillCountsAsTheLineGoesOn) {
  setmap(0, 600, 0, 100, 0.0, 15.0, 0.0, 10.0, 1);
  plot().frame = PageFrame{true, 0, 0, 639, 479};
  plot().labels.lblthis = true;
  drawline(28);
  std::vector<int> whole;
  for (const GraphicsCall& c : rec.CallsOf({CallKind::OutTextXY})) whole.push_back(c.args[0]);
  ASSERT_EQ(whole, (std::vector<int>{420, 340, 100}));  // segments 10, 19 and 28

  rec.Clear();
  plot().frame = PageFrame{true, 0, 0, 400, 479};  // segment 10's text would cross x = 400
  drawline(28);
  std::vector<int> left;
  for (const GraphicsCall& c : rec.CallsOf({CallKind::OutTextXY})) left.push_back(c.args[0]);
  EXPECT_EQ(left, (std::vector<int>{340, 100})) << "the later labels fall where they did";
  EXPECT_EQ(rec.CallsOf({CallKind::Line}).size(), 28u + 2u) << "two labels cut their line";
}

// ---------------------------------------------------------------------------------------------
// Whole pages on every adapter: no character of a label stands on or outside the frame.

/// A plume from a source off the centre, blowing towards angle (radians): narrow and steep
/// across its axis, so that its lines cross the grid at every slope.
Grid plume(double angle) {
  Grid g{};
  for (int q = 0; q < NGRID; ++q)
    for (int r = 0; r < NGRID; ++r) {
      double x = q - 8.3, y = r - 10.6;
      double along = x * std::cos(angle) + y * std::sin(angle);
      double across = -x * std::sin(angle) + y * std::cos(angle);
      double spread = 0.6 + 0.15 * std::abs(along);
      g[q][r] = along > -1 ? 90 * std::exp(-across * across / (2 * spread * spread) - along / 25)
                           : 9 * std::exp(-along * along / 4);
    }
  return g;
}

struct Cell {
  int left, top, right, bottom;
};

/// The character cells of a recorded centred text, as the text is written.
std::vector<Cell> cells(const GraphicsCall& c) {
  const int size = FONT_CELL * c.style.text_size, n = static_cast<int>(c.text.size());
  std::vector<Cell> out;
  for (int i = 0; i < n; ++i) {
    bool across = c.style.text_direction == HORIZ_DIR;
    int left = across ? c.args[0] - size * n / 2 + i * size : c.args[0] - size / 2;
    int top = across ? c.args[1] - size / 2 : c.args[1] - size * n / 2 + (n - 1 - i) * size;
    out.push_back({left, top, left + size - 1, top + size - 1});
  }
  return out;
}

struct LabelCount {
  int characters = 0, outside = 0;
};

/// The label characters of a page's recording (the centred texts) that do not stand strictly
/// inside its frame (the rectangle drawn).
LabelCount labelsoutside(const std::vector<GraphicsCall>& calls) {
  LabelCount count;
  Cell frame{};
  for (const GraphicsCall& c : calls) {
    if (c.kind == CallKind::Rectangle) frame = {c.args[0], c.args[1], c.args[2], c.args[3]};
    if (c.kind != CallKind::OutTextXY || c.style.vert_justify != CENTER_TEXT) continue;
    for (const Cell& k : cells(c)) {
      ++count.characters;
      count.outside += k.left <= frame.left || k.top <= frame.top || k.right >= frame.right ||
                       k.bottom >= frame.bottom;
    }
  }
  return count;
}

TEST(PageLabelsTest, NoLabelCharacterLeavesTheFrameOnAnyAdapter) {
  struct Request {
    double lower, upper, step;
  };
  const Request requests[] = {{0, 10, -1}, {0, 200, 10}, {1, 39, 2}};
  for (Adapter a : {Adapter::Vga, Adapter::Ega, Adapter::Cga, Adapter::Cga320, Adapter::Herc}) {
    RecordingGraphics rec(a);
    ResetPlotState();
    PlotHost host;
    host.graphics = &rec;
    host.write_line = [](std::string_view) {};
    host.end_program = [](int) {};
    plotinit(host);
    LabelCount total;
    for (int k = 0; k < 12; ++k) {
      const Grid grid = plume(k * 0.5236 + 0.1);
      for (const Request& q : requests) {
        rec.Clear();
        ASSERT_EQ(drawpage(grid, 0, 0, 1900, 1900, 0, 0, 1900, 1900, q.lower, q.upper, q.step,
                           "PLUME", ""),
                  PageOutcome::Drawn);
        LabelCount page = labelsoutside(rec.Calls());
        total.characters += page.characters;
        total.outside += page.outside;
        rec.CloseGraph();
      }
    }
    EXPECT_EQ(total.outside, 0) << "adapter " << static_cast<int>(a);
    EXPECT_GT(total.characters, 500) << "adapter " << static_cast<int>(a) << ": labels drawn";
  }
}

}  // namespace
