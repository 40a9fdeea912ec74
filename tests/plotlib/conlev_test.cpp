// conlev: the lines it traces for small hand-made grids, in their order and direction, the
// crossing log they leave, the labels along a long line, and the log's limit.
#include "plotlib/conlev.h"

#include "plotfixture.h"
#include "plotlib/mapping.h"

namespace {

class ConlevTest : public PlotFixture {
 protected:
  void SetUp() override {
    PlotFixture::SetUp();
    // Ten pixels per grid unit: node [q, r] at column 10 (q - 1), row 190 - 10 (r - 1).
    setmap(0, 190, 0, 190, 1.0, 20.0, 1.0, 20.0, 1);
    plot().labels.lblthis = false;
  }
  std::vector<int> log() const {
    const CrossingLog& l = plot().crosslog;
    return {l.entries.begin(), l.entries.begin() + std::min<int>(l.count, l.capacity)};
  }
};

Grid filled(double v) {
  Grid g{};
  for (auto& column : g) column.fill(v);
  return g;
}

/// Sets node [q, r] (1-based, as the tracer counts).
void set(Grid& g, int q, int r, double v) { g[q - 1][r - 1] = v; }

/// z = f(q): a plane rising (or falling) along q.
Grid plane(double (*f)(int)) {
  Grid g{};
  for (int q = 1; q <= NGRID; ++q)
    for (int r = 1; r <= NGRID; ++r) set(g, q, r, f(q));
  return g;
}

TEST_F(ConlevTest, AnIsolatedHighNodeGivesOneLineOfFourSegments) {
  Grid g = filled(0);
  set(g, 5, 7, 10);
  conlev(g, 5.0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (TraceLine{{4.5, 7}, {5, 7.5}, {5.5, 7}, {5, 6.5}, {4.5, 7}}));
  EXPECT_EQ(log(), (std::vector<int>{125, 125}));
  EXPECT_EQ(rec.Describe({CallKind::Line}),
            "Line 35 130 40 125 c15 s0\nLine 40 125 45 130 c15 s0\n"
            "Line 45 130 40 135 c15 s0\nLine 40 135 35 130 c15 s0\n");
}

TEST_F(ConlevTest, ANodeExactlyAtTheLevelGivesFourSegmentsOfNoLength) {
  Grid g = filled(0);
  set(g, 5, 7, 5);
  conlev(g, 5.0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], TraceLine(5, TracePoint{5, 7}));
}

TEST_F(ConlevTest, DiagonalNeighboursShareOneLine) {
  Grid high = filled(0);
  set(high, 5, 7, 10);
  set(high, 6, 8, 10);
  conlev(high, 5.0);
  ASSERT_EQ(lines.size(), 1u) << "high nodes touching at a corner stay together";
  EXPECT_EQ(lines[0], (TraceLine{{4.5, 7}, {5, 7.5}, {5.5, 8}, {6, 8.5}, {6.5, 8}, {6, 7.5},
                                 {5.5, 7}, {5, 6.5}, {4.5, 7}}));
  EXPECT_EQ(log(), (std::vector<int>{125, 146, 125}));

  lines.clear();
  Grid low = filled(10);
  set(low, 5, 7, 0);
  set(low, 6, 8, 0);
  conlev(low, 5.0);
  ASSERT_EQ(lines.size(), 2u) << "low nodes touching at a corner are cut off one by one";
  EXPECT_EQ(lines[0], (TraceLine{{5.5, 7}, {5, 7.5}, {4.5, 7}, {5, 6.5}, {5.5, 7}}));
  EXPECT_EQ(lines[1], (TraceLine{{6.5, 8}, {6, 8.5}, {5.5, 8}, {6, 7.5}, {6.5, 8}}));
}

TEST_F(ConlevTest, ABorderToBorderLineIsTracedFromTheEndWhereTheValueRises) {
  struct Case {
    const char* what;
    double (*f)(int);
    double level;
    double x;       // the line's column
    double first_r;  // the end it starts from
  };
  const Case cases[] = {
      {"low side at smaller q on row 1", [](int q) { return double(q); }, 5.5, 5.5, 1},
      {"low side at larger q", [](int q) { return 21.0 - q; }, 15.5, 5.5, 20},
  };
  for (const Case& c : cases) {
    lines.clear();
    conlev(plane(c.f), c.level);
    ASSERT_EQ(lines.size(), 1u) << c.what;
    TraceLine expected;
    for (int k = 0; k < NGRID; ++k) expected.push_back({c.x, c.first_r == 1 ? 1.0 + k : 20.0 - k});
    EXPECT_EQ(lines[0], expected) << c.what;
  }
}

TEST_F(ConlevTest, ASpotOnTheBorderIsAnOpenLineEndingWhereTheSweepTurnsOutward) {
  struct Case {
    const char* what;
    int q, r;
    TraceLine expected;
  };
  const Case cases[] = {
      {"column 1", 1, 7, {{1, 7.5}, {1.5, 7}, {1, 6.5}}},
      {"column 20", 20, 7, {{20, 6.5}, {19.5, 7}, {20, 7.5}}},
      {"row 1", 7, 1, {{6.5, 1}, {7, 1.5}, {7.5, 1}}},
      {"row 20", 7, 20, {{7.5, 20}, {7, 19.5}, {6.5, 20}}},
  };
  for (const Case& c : cases) {
    lines.clear();
    Grid g = filled(0);
    set(g, c.q, c.r, 10);
    conlev(g, 5.0);
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(lines[0], c.expected) << c.what;
  }
}

TEST_F(ConlevTest, LinesAreStartedInTheOrderOfTheScans) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> spots;  // single high nodes
    TraceLine starts;                        // the first point of each line, in order
  };
  const Case cases[] = {
      // One walk round the border: rows 1 and 20 side by side with q rising, then columns 20
      // and 1 side by side with r rising.
      {"border",
       {{15, 1}, {5, 20}, {20, 15}, {1, 5}},
       {{5.5, 20}, {14.5, 1}, {1, 5.5}, {20, 14.5}}},
      // Inside: rows from r = 2 up, each row with q rising.
      {"interior", {{12, 5}, {8, 14}, {3, 14}}, {{11.5, 5}, {2.5, 14}, {7.5, 14}}},
  };
  for (const Case& c : cases) {
    lines.clear();
    Grid g = filled(0);
    for (auto [q, r] : c.spots) set(g, q, r, 10);
    conlev(g, 5.0);
    TraceLine starts;
    for (const TraceLine& line : lines) starts.push_back(line.front());
    EXPECT_EQ(starts, c.starts) << c.what;
  }
}

TEST_F(ConlevTest, SeparateSpotsAreFoundRowByRowAndEachDrawnOnce) {
  Grid g = filled(0);
  for (int q : {5, 6})
    for (int r : {5, 6}) set(g, q, r, 10);  // a 2 x 2 spot: direction-1 edges in rows 5 and 6
  set(g, 12, 14, 10);
  conlev(g, 5.0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (TraceLine{{4.5, 5}, {4.5, 6}, {5, 6.5}, {6, 6.5}, {6.5, 6}, {6.5, 5},
                                 {6, 4.5}, {5, 4.5}, {4.5, 5}}));
  EXPECT_EQ(lines[1], (TraceLine{{11.5, 14}, {12, 14.5}, {12.5, 14}, {12, 13.5}, {11.5, 14}}));
  EXPECT_EQ(log(), (std::vector<int>{85, 105, 85, 272, 272}));
}

TEST_F(ConlevTest, LevelsThatCrossNothingDrawNothing) {
  Grid g = filled(1);
  set(g, 9, 9, 4);
  for (double level : {1.0, 0.5, 4.5}) {
    conlev(g, level);
    EXPECT_TRUE(lines.empty()) << level;
  }
  conlev(filled(3), 3.0);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(rec.Calls().empty());
}

TEST_F(ConlevTest, ALabelledLevelLabelsTheTenthAndNineteenthSegments) {
  plot().labels.lblthis = true;
  setmap(0, 190, 20, 210, 1.0, 20.0, 1.0, 20.0, 1);  // 20 pixels down: the top label fits
  conlev(plane([](int q) { return double(q); }), 5.5);
  auto texts = rec.CallsOf({CallKind::OutTextXY});
  ASSERT_EQ(texts.size(), 2u);
  // Segment 10 runs from r = 10 to r = 11, segment 19 from 19 to 20; the column is 45.
  EXPECT_EQ(DescribeCall(texts[0]), "OutTextXY 45 115 \"5.5\" c15 v1 j1,1");
  EXPECT_EQ(DescribeCall(texts[1]), "OutTextXY 45 25 \"5.5\" c15 v1 j1,1");
}

TEST_F(ConlevTest, AFullLogEndsTheLinesAndThenTheLevel) {
  // Bands: high for q 6..10 and 16..20. Three border lines: up at 5.5 (direction-1
  // crossings), down at 10.5 (none), up at 15.5.
  Grid g = plane([](int q) { return (q >= 6 && q <= 10) || q >= 16 ? 10.0 : 0.0; });
  plot().crosslog.capacity = 2;
  conlev(g, 5.0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (TraceLine{{5.5, 1}, {5.5, 2}, {5.5, 3}, {5.5, 4}}))
      << "ends at the crossing that would have been the third entry";
  EXPECT_EQ(lines[1].size(), 20u) << "a line without direction-1 crossings is drawn whole";
  EXPECT_EQ(lines[2], (TraceLine{{15.5, 1}, {15.5, 2}})) << "ends at its first one";
  EXPECT_EQ(log(), (std::vector<int>{26, 46}));

  // Interior phase: spot A fills the log, so spot B is never started.
  lines.clear();
  Grid spots = filled(0);
  for (int q : {5, 6})
    for (int r : {5, 6}) set(spots, q, r, 10);
  set(spots, 12, 14, 10);
  plot().crosslog.capacity = 1;
  conlev(spots, 5.0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (TraceLine{{4.5, 5}, {4.5, 6}}));

  lines.clear();
  plot().crosslog.capacity = MAXCROSS;
  conlev(spots, 5.0);
  EXPECT_EQ(lines.size(), 2u) << "the next level starts with an empty log";
}

TEST(ConlevHelpersTest, NodeNumbersAndCutFractions) {
  EXPECT_EQ(cellid(1, 1), 1);
  EXPECT_EQ(cellid(20, 1), 20);
  EXPECT_EQ(cellid(1, 2), 21);
  EXPECT_EQ(cellid(20, 20), 400);
  EXPECT_DOUBLE_EQ(cutfrac(8, 2, 5), 0.5);
  EXPECT_EQ(cutfrac(5, 2, 5), 0.0);
  EXPECT_EQ(xtrans(3.5, 7), 3.5);
  EXPECT_EQ(ytrans(3.5, 7), 7);
}

}  // namespace
