#include <gtest/gtest.h>

#include "main/screens/display.h"

namespace {

HourGridRecord Record(int year, int month, int day, int hour) {
  HourGridRecord r;
  r.year = static_cast<std::int16_t>(year);
  r.month = static_cast<std::int16_t>(month);
  r.day = static_cast<std::int16_t>(day);
  r.hour = static_cast<std::int16_t>(hour);
  return r;
}

TEST(PageTitle, NameDateAndHour) {
  struct Case {
    const char* plotname;
    int year, month, day, hour;
    const char* title;
  };
  const Case cases[] = {
      {"HILL1", 88, 3, 7, 5, "HILL1   88/ 3/ 7 HOUR  5"},
      {"  hill one  ", 88, 12, 31, 24, "HILL ONE   88/12/31 HOUR 24"},
      {"", 88, 3, 7, 5, "88/ 3/ 7 HOUR  5"},
      {"SAMPLE", 1991, 1, 15, 1, "SAMPLE   1991/ 1/15 HOUR  1"},
      {"N", -5, 3, 7, 5, "N   -5/ 3/ 7 HOUR  5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakePageTitle(c.plotname, Record(c.year, c.month, c.day, c.hour)), c.title);
  // Cut to 60 characters, then trimmed.
  EXPECT_EQ(MakePageTitle(std::string(56, 'X'), Record(88, 3, 7, 5)),
            std::string(56, 'X') + "   8");
  EXPECT_EQ(MakePageTitle(std::string(58, 'X'), Record(88, 3, 7, 5)), std::string(58, 'X'));
}

TEST(PlotWindow, UnionReachesTheOrigin) {
  HourGridRecord r = Record(88, 1, 1, 1);
  r.xmin = 1000;
  r.xmax = 5000;
  r.ymin = 2000;
  r.ymax = 6000;
  AreaBounds w = PlotWindowOf(AreaBounds{}, r);
  EXPECT_EQ(w.xmin, 0);
  EXPECT_EQ(w.xmax, 5000);
  EXPECT_EQ(w.ymin, 0);
  EXPECT_EQ(w.ymax, 6000);
  w = PlotWindowOf(AreaBounds{-500, 3000, 2500, 7000}, r);
  EXPECT_EQ(w.xmin, -500);
  EXPECT_EQ(w.xmax, 5000);
  EXPECT_EQ(w.ymin, 2000);
  EXPECT_EQ(w.ymax, 7000);
}

TEST(LevelValue, NumbersOrZero) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {{"12", 12}, {"  -0.5", -0.5}, {"2.5E3", 2500}, {"+5", 5}, {".5", 0.5},
                        {"", 0},    {"abc", 0},       {"5x", 0},       {"-", 0},  {"inf", 0},
                        {"nan", 0}, {"1e999", 0},     {"0x10", 0},     {"- 5", 0},
                        {"+-5", 0}, {"-+5", 0},       {"+", 0},        {"-.5", -0.5}};
  for (const Case& c : cases) EXPECT_EQ(ParseLevelValue(c.text), c.value) << c.text;
}

}  // namespace
