// clgen: the worked examples and the outcome table, as one table of requests.
#include "plotlib/clgen.h"

#include <gtest/gtest.h>

#include <vector>

#include "plotlib/plotlib.h"
#include "plotlib/routinestatus.h"
#include "plotlib/state.h"

namespace {

/// Values from 2 to 20: 11 everywhere but one node at each end.
Grid ramp() {
  Grid g{};
  for (auto& column : g) column.fill(11.0);
  g[3][7] = 2.0;
  g[19][0] = 20.0;
  return g;
}

Grid constant(double v) {
  Grid g{};
  for (auto& column : g) column.fill(v);
  return g;
}

/// v everywhere but one node, which is v + spread.
Grid nearly(double v, double spread) {
  Grid g = constant(v);
  g[9][4] = v + spread;
  return g;
}

struct Outcome {
  std::vector<double> levels;  // levels[0..nlevels - 1]
  bool constant;
  int code;
  std::string message;
};

constexpr double UNTOUCHED = -999.0;

Outcome run(const Grid& grid, double lower, double upper, double step,
            std::vector<double>* filled = nullptr) {
  std::array<double, MAXLEVELS> levels;
  levels.fill(UNTOUCHED);
  std::int16_t n = -1;
  bool flag = true;
  clgen(grid, lower, upper, step, levels, n, flag);
  if (filled) filled->assign(levels.begin(), levels.end());
  EXPECT_EQ(RoutineStatus().routine, "clgen");
  if (!flag) {  // a constant grid may have had its stepped levels filled in
    for (int i = n; i < MAXLEVELS; ++i) EXPECT_EQ(levels[i], UNTOUCHED) << "level " << i + 1;
  }
  return {{levels.begin(), levels.begin() + n}, flag, RoutineStatus().code,
          RoutineStatus().message.str()};
}

std::vector<double> series(double start, double step, int n) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(start + step * i);
  return v;
}

/// start, start + step, (start + step) + step, ...: each value the previous one plus step.
std::vector<double> accumulated(double start, double step, int n) {
  std::vector<double> v;
  for (double x = start; static_cast<int>(v.size()) < n; x = x + step) v.push_back(x);
  return v;
}

class ClgenTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPlotState(); }
};

TEST_F(ClgenTest, RequestsGiveTheirLevelsAndOutcomes) {
  const std::string OK = "normal completion";
  const std::string CUT = "upper limit not reached, maxlevels expired";
  const std::string ZERO = "zero contour interval not allowed";
  const std::string ORDER = "Lower contour interval exceeds upper";
  const std::string CONST = "constant field detected";
  const double TINY = 1e-20;
  const double WIDE = 0x1p-38, SMALL = 0x1p-70;  // 3.6e-12 of 1; 8.5e-22
  struct Case {
    const char* what;
    Grid grid;
    double lower, upper, step;
    Outcome expected;
  };
  const Case cases[] = {
      {"default", ramp(), 0, 10, -1, {series(2, 2, 10), false, 0, OK}},
      {"default ignores the range", ramp(), 100, 200, -5, {series(2, 2, 10), false, 0, OK}},
      {"stepped", ramp(), 0, 10, 1, {series(0, 1, 11), false, 0, OK}},
      {"cut at 20", ramp(), 0, 100, 1, {series(0, 1, 20), false, 1, CUT}},
      {"20 that end below 10", ramp(), 0, 10, 0.5, {series(0, 0.5, 20), false, 0, OK}},
      // Added up, eight tenths fall short of 0.8 and ten of 1, which stays a level.
      {"tenths added up", ramp(), 0, 1, 0.1, {accumulated(0, 0.1, 11), false, 0, OK}},
      {"step too small to move", ramp(), 1, 2, TINY, {std::vector<double>(20, 1.0), false, 1, CUT}},
      {"zero step", ramp(), 0, 10, 0, {{}, false, 2, ZERO}},
      {"zero step, constant grid", constant(3), 0, 10, 0, {{}, false, 2, ZERO}},
      {"reversed", ramp(), 10, 0, 1, {{}, false, 2, ORDER}},
      {"reversed, zero step", ramp(), 10, 0, 0, {{}, false, 2, ORDER}},
      {"reversed, constant grid", constant(3), 10, 0, -1, {{}, false, 2, ORDER}},
      {"one level", ramp(), 5, 5, 0, {{5.0}, false, 0, OK}},
      {"one level, constant grid", constant(5), 5, 5, 0, {{}, true, 2, CONST}},
      {"default, all zeros", constant(0), 0, 10, -1, {{}, true, 2, CONST}},
      {"stepped, constant grid", constant(7), 0, 100, 1, {{}, true, 2, CONST}},
      // Rounding noise of a constant spread over the grid (16 units in the last place of 7.25)
      // is a constant field; a spread of 3.6e-12 of the value is not, nor one of tiny values.
      {"default, rounding noise", nearly(7.25, 1.4e-14), 0, 10, -1, {{}, true, 2, CONST}},
      {"stepped, rounding noise", nearly(7.25, -1.4e-14), 7, 8, 0.1, {{}, true, 2, CONST}},
      {"one level, rounding noise", nearly(-7.25, 1.4e-14), 5, 5, 0, {{}, true, 2, CONST}},
      {"above the noise", nearly(1, WIDE), 0, 10, -1, {series(1, WIDE / 9, 10), false, 0, OK}},
      {"tiny", nearly(SMALL, SMALL), 0, 10, -1, {series(SMALL, SMALL / 9, 10), false, 0, OK}},
  };
  for (const Case& c : cases) {
    Outcome got = run(c.grid, c.lower, c.upper, c.step);
    EXPECT_EQ(got.levels, c.expected.levels) << c.what;
    EXPECT_EQ(got.constant, c.expected.constant) << c.what;
    EXPECT_EQ(got.code, c.expected.code) << c.what;
    EXPECT_EQ(got.message, c.expected.message) << c.what;
  }
}

TEST_F(ClgenTest, AConstantGridStillHasItsSteppedLevelsFilledIn) {
  std::vector<double> filled;
  Outcome got = run(constant(7), 0, 3, 1, &filled);
  EXPECT_TRUE(got.levels.empty());
  EXPECT_EQ(std::vector<double>(filled.begin(), filled.begin() + 4), series(0, 1, 4));
}

TEST_F(ClgenTest, DefaultLevelsAreFormedAsDifferenceOverNineTimesStepPlusMin) {
  Grid g = constant(0.1);
  g[0][0] = 0.3;  // (0.3 - 0.1) / 9 is not exact
  Outcome got = run(g, 0, 10, -1);
  ASSERT_EQ(got.levels.size(), 10u);
  const double d = (0.3 - 0.1) / 9;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got.levels[i], d * i + 0.1) << i;
  EXPECT_EQ(got.levels[0], 0.1);
}

TEST_F(ClgenTest, BarnesOfEqualValuesGivesAConstantField) {
  // 40 receptors that all read 7.25: the analysis spreads 7.25 over the nodes with rounding
  // differences, which would otherwise be drawn as hundreds of noise lines.
  ObsArray x{}, y{}, z{};
  for (int k = 0; k < 40; ++k) {
    x[k] = 125.0 * (k % 8) + 60.0 * (k / 8) + 10.0;
    y[k] = 190.0 * (k / 8) + 15.0 * (k % 8) + 20.0;
    z[k] = 7.25;
  }
  Grid g{};
  barnes(x, y, z, 40, g, 0, 0, 1000, 1000, 0.0064);
  ASSERT_EQ(RoutineStatus().code, 0);
  double lo = 0, hi = 0;
  minmax(g, lo, hi);
  ASSERT_NE(lo, hi) << "the grid carries rounding noise";
  EXPECT_TRUE(constantrange(lo, hi)) << hi - lo;
  Outcome got = run(g, 0, 10, -1);
  EXPECT_TRUE(got.constant);
  EXPECT_EQ(got.message, "constant field detected");
}

TEST_F(ClgenTest, MinmaxFindsTheExtremesAnywhere) {
  Grid g = constant(1.0);
  g[19][19] = -4.0;
  g[0][19] = 9.0;
  double lo = 0, hi = 0;
  minmax(g, lo, hi);
  EXPECT_EQ(lo, -4.0);
  EXPECT_EQ(hi, 9.0);
}

}  // namespace
