// The pen: the labelled segments of the worked examples and of every segment shape, the label
// texts, and when pendown labels a segment.
#include "plotlib/pen.h"

#include "plotfixture.h"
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

/// A line of n segments drawn as trace draws it: penup, then pendown and a count each.
void drawline(int n) {
  plot().pen.segcount = 0;
  penup(1.0, 1.0);
  for (int k = 1; k <= n; ++k) {
    pendown(1.0 + k, 1.0, 7.0);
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

}  // namespace
