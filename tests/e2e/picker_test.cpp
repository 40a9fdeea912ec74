// The file picker as the display command shows it, run headless on a drive of grid files.
#include <algorithm>
#include <cstdio>

#include "tests/e2e/e2e.h"

namespace {

class PickerTest : public E2eTest {
 protected:
  // Names F01.GRD .. F13.GRD, created in this order.
  void ThirteenGridFiles() {
    for (int i = 1; i <= 13; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "ZEPH/FILES/F%02d.GRD", i);
      Touch(name);
    }
  }
  // Which entry of a snapshot is highlighted (reverse video), from 0; -1 for none.
  static int Highlighted(const Snapshot& s) {
    for (int row = 10; row <= 21; ++row)
      for (int col = 10; col <= 66; col += 14)
        if (s.Attr(col, row) == 0x70) return (col - 10) / 14 * 12 + (row - 10);
    return -1;
  }
  // The snapshots of the picker: those taken while the header shows it and the heading.
  static std::vector<Snapshot> PickerSnapshots(const RunResult& r) {
    std::vector<Snapshot> out;
    for (const Snapshot& s : r.snapshots)
      if (s.Cells(17, 8, 19) == "Please highlight a ") out.push_back(s);
    return out;
  }
};

TEST_F(PickerTest, ThirteenNamesInTwoColumnsAndTheMoves) {
  ThirteenGridFiles();
  const RunResult r = Run("2<Down><Right><Left><Up><End><Down><Home><Up><Right><Esc><Esc>");
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  const auto p = PickerSnapshots(r);
  ASSERT_EQ(p.size(), 10u);
  const Snapshot& first = p[0];
  EXPECT_EQ(first.Cells(17, 8, 47), "Please highlight a GRID file, then press ENTER:");
  EXPECT_EQ(first.Attr(17, 8), 0x0E);
  EXPECT_EQ(first.Cells(23, 24, 36), " Esc  - Back      F10  - Exit to Dos");
  EXPECT_EQ(first.Cells(69, 1, 10), " 10:11:12 ");
  // Directory order need not be creation order: collect the names as the screen shows them.
  std::vector<std::string> shown;
  for (int i = 0; i < 12; ++i) shown.push_back(first.Cells(10, 10 + i, 7));
  shown.push_back(first.Cells(24, 10, 7));
  std::vector<std::string> sorted = shown;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 13; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.GRD", i + 1);
    EXPECT_EQ(sorted[static_cast<std::size_t>(i)], name);
  }
  EXPECT_EQ(first.Cells(24, 11, 7), "       ");
  // Highlight before each key: Down, Right (entry 2: nothing), Left (nothing), Up, End,
  // Down (nothing), Home, Up (nothing), Right (to 13), Esc.
  const std::vector<int> expected = {0, 1, 1, 1, 0, 12, 12, 0, 0, 12};
  for (std::size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(Highlighted(p[i]), expected[i]) << "before key " << p[i].next;
    EXPECT_EQ(p[i].col, expected[i] < 12 ? 9 : 23) << p[i].next;
    EXPECT_EQ(p[i].row, 10 + expected[i] % 12) << p[i].next;
  }
  // Esc goes back to the menu.
  EXPECT_EQ(r.snapshots.back().Cells(23, 5, 35), "Press a number to make a selection:");
}

TEST_F(PickerTest, F10InThePickerEndsWithOne) {
  ThirteenGridFiles();
  const RunResult r = Run("2<F10>");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.snapshots.back().text[0], std::string(80, ' '));
}

TEST_F(PickerTest, PreselectionByTheBaseNameArgument) {
  Touch("ZEPH/FILES/ALPHA.GRD");
  Touch("ZEPH/FILES/SITE.GRD");
  Touch("ZEPH/FILES/ZULU.GRD");
  // The names stand in the directory's order; the expected entry is found by its name, or
  // is the first (-1) or the last (-2) entry.
  struct Case {
    std::vector<std::string> args;
    std::string name;
    int index;
  };
  const std::vector<Case> cases = {
      {{"SITE"}, "SITE.GRD", 0},
      {{"SITEXXXXXXXXXXX"}, "", -2},  // cut to 12 characters, it matches nothing
      {{"site"}, "", -2},             // letter case counts
      {{}, "", -1},                   // no argument: the first entry
  };
  for (const Case& c : cases) {
    const RunResult r = Run("2<Esc><Esc>", c.args);
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    const auto p = PickerSnapshots(r);
    ASSERT_EQ(p.size(), 1u);
    const int h = Highlighted(p[0]);
    if (c.index == -1) {
      EXPECT_EQ(h, 0);
    } else if (c.index == -2) {
      EXPECT_EQ(h, 2);
    } else {
      ASSERT_GE(h, 0);
      EXPECT_EQ(p[0].Cells(10, 10 + h, 8), c.name);
    }
  }
}

TEST_F(PickerTest, AnEmptyDirectoryShowsOnlyTheHeadingAndLegend) {
  const RunResult r = Run("2<Enter><Down><Esc><Esc>");
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  const auto p = PickerSnapshots(r);
  ASSERT_EQ(p.size(), 3u);
  for (int row = 10; row <= 21; ++row)
    EXPECT_EQ(p[0].text[static_cast<std::size_t>(row - 1)], std::string(80, ' '));
}

}  // namespace
