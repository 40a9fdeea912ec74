// setmap and mapxy: the worked example, corners, mirroring, rounding halves to even, the
// refusals and their order, and pixels held at the ends of the 16-bit range.
#include "plotlib/mapping.h"

#include <cmath>
#include <limits>

#include "plotfixture.h"

namespace {

class MappingTest : public PlotFixture {};

struct Pixel {
  int x, y;
  bool operator==(const Pixel&) const = default;
};
void PrintTo(const Pixel& p, std::ostream* os) { *os << '(' << p.x << ", " << p.y << ')'; }

Pixel map(double x, double y) {
  std::int16_t ix = 0, iy = 0;
  mapxy(x, y, ix, iy);
  return {ix, iy};
}

TEST_F(MappingTest, WorldPointsGoToTheirPixels) {
  setmap(100, 500, 50, 350, 0.0, 10.0, 0.0, 10.0, 1);
  EXPECT_EQ(RoutineStatus().code, STATUS_NORMAL);
  struct Case {
    double x, y;
    Pixel pixel;
  };
  const Case cases[] = {
      {2.5, 2.5, {200, 275}},   // the worked example
      {0.0, 0.0, {100, 350}},   // (x1, y1): left, bottom
      {10.0, 10.0, {500, 50}},  // (x2, y2): right, top
      {-5.0, 20.0, {-100, -250}},  // outside the window, not clipped
  };
  for (const Case& c : cases) EXPECT_EQ(map(c.x, c.y), c.pixel) << c.x << ", " << c.y;
  EXPECT_DOUBLE_EQ(xnorm(2.5), 0.25);
  EXPECT_DOUBLE_EQ(ynorm(10.0), 1.0);
}

TEST_F(MappingTest, HalfwayPointsGoToTheEvenPixel) {
  setmap(100, 104, 0, 4, 0.0, 8.0, 0.0, 8.0, 1);  // one world unit is half a pixel
  struct Case {
    double x, y;
    Pixel pixel;
  };
  const Case cases[] = {
      {1.0, 1.0, {100, 4}},  // 0.5 -> 0
      {3.0, 3.0, {102, 2}},  // 1.5 -> 2
      {5.0, 5.0, {102, 2}},  // 2.5 -> 2
      {7.0, 7.0, {104, 0}},  // 3.5 -> 4
      {-1.0, -1.0, {100, 4}},  // -0.5 -> 0
  };
  for (const Case& c : cases) EXPECT_EQ(map(c.x, c.y), c.pixel) << c.x;
}

TEST_F(MappingTest, AReversedRectangleMirrorsThePicture) {
  setmap(600, 0, 0, 400, 0.0, 6.0, 0.0, 4.0, 1);
  ASSERT_EQ(RoutineStatus().code, STATUS_NORMAL);
  EXPECT_EQ(map(0.0, 0.0), (Pixel{600, 400}));
  EXPECT_EQ(map(1.0, 1.0), (Pixel{500, 300}));
}

TEST_F(MappingTest, RefusedMappingsSayWhyAndKeepThePreviousOne) {
  struct Case {
    int ix1, ix2, iy1, iy2;
    double x1, x2, y1, y2;
    int kind;
    const char* message;  // nullptr: accepted
  };
  const char* NONLINEAR = "nonlinear mapping not supported";
  const char* RANGE = "one or more image coordinates out of range";
  const char* DEGENERATE = "world window has no width or height";
  const double INF = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0, 639, 0, 479, 0, 1, 0, 1, 0, NONLINEAR},
      {0, 639, 0, 479, 0, 1, 0, 1, 2, NONLINEAR},
      {-1, 639, 0, 479, 0, 1, 0, 1, 2, NONLINEAR},  // the kind is tested first
      {-1, 639, 0, 479, 0, 1, 0, 1, 1, RANGE},
      {0, 639, -1, 479, 0, 1, 0, 1, 1, RANGE},
      {0, 640, 0, 479, 0, 1, 0, 1, 1, RANGE},
      {0, 639, 0, 480, 0, 1, 0, 1, 1, RANGE},
      {0, 639, 0, 479, 0, 1, 0, 1, 1, nullptr},   // the largest pixels are accepted
      {639, 0, 479, 0, 0, 1, 0, 1, 1, nullptr},   // corner order is not tested
      {0, 639, 0, 479, 3, 3, 0, 1, 1, DEGENERATE},
      {0, 639, 0, 479, 0, 1, 2, 2, 1, DEGENERATE},
      {0, 639, 0, 479, 0, INF, 0, 1, 1, DEGENERATE},
      {0, 639, 0, 479, 0, 1, std::nan(""), 1, 1, DEGENERATE},
  };
  for (const Case& c : cases) {
    setmap(10, 20, 30, 40, 0.0, 1.0, 0.0, 1.0, 1);
    SetRoutineStatus(STATUS_WARNING, "upper limit not reached, maxlevels expired", "clgen");
    setmap(static_cast<std::int16_t>(c.ix1), static_cast<std::int16_t>(c.ix2),
           static_cast<std::int16_t>(c.iy1), static_cast<std::int16_t>(c.iy2), c.x1, c.x2, c.y1,
           c.y2, static_cast<std::int16_t>(c.kind));
    const RoutineStatusRecord& s = RoutineStatus();
    std::string what = std::to_string(c.ix1) + " " + std::to_string(c.ix2) + " kind " +
                       std::to_string(c.kind) + " x " + std::to_string(c.x1);
    if (c.message == nullptr) {
      EXPECT_EQ(s.code, STATUS_WARNING) << what << ": success leaves the status alone";
      EXPECT_EQ(plot().MapWindow.ix1, c.ix1) << what;
      continue;
    }
    EXPECT_EQ(s.code, STATUS_ERROR) << what;
    EXPECT_EQ(s.message, c.message) << what;
    EXPECT_EQ(s.routine, "setmap") << what;
    EXPECT_EQ(map(1.0, 0.0), (Pixel{20, 40})) << what << ": the previous mapping stays";
  }
}

TEST_F(MappingTest, PixelsBeyondSixteenBitsAreHeldAtTheEnds) {
  setmap(0, 639, 0, 479, 0.0, 1.0, 0.0, 1.0, 1);
  struct Case {
    double x, y;
    Pixel pixel;
  };
  const Case cases[] = {
      {1e9, 0.5, {32767, 239}},
      {-1e9, 0.5, {-32768, 239}},
      {0.5, -1e9, {320, 32767}},
      {0.5, 1e300, {320, -32768}},
      {51.2, 0.0, {32717, 479}},  // fits: 639 * 51.2 = 32716.8
      {std::nan(""), 0.0, {0, 479}},
  };
  for (const Case& c : cases) EXPECT_EQ(map(c.x, c.y), c.pixel) << c.x << ", " << c.y;
}

}  // namespace
