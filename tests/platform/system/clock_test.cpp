#include "platform/system/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, ParseDateTimeTakesOnlyRealMoments) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"2026-03-09T10:11:12", true},  {"1999-12-31T23:59:59", true},
      {"2024-02-29T00:00:00", true},  {"2000-02-29T00:00:00", true},
      {"2026-02-29T00:00:00", false}, {"1900-02-29T00:00:00", false},
      {"2026-02-30T00:00:00", false}, {"2026-04-31T00:00:00", false},
      {"2026-13-01T00:00:00", false}, {"2026-00-01T00:00:00", false},
      {"2026-03-00T00:00:00", false}, {"2026-03-09T24:00:00", false},
      {"2026-03-09T10:60:00", false}, {"2026-03-09T10:11:60", false},
      {"2026-03-09 10:11:12", false}, {"2026-03-09T10:11:12Z", false},
      {"2026-03-09", false},          {"", false},
  };
  for (const Case& c : cases) {
    DateTime t;
    EXPECT_EQ(ParseDateTime(c.text, t), c.ok) << c.text;
  }
  DateTime t;
  ASSERT_TRUE(ParseDateTime("2026-03-09T10:11:12", t));
  EXPECT_EQ(t.year, 2026);
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 9);
  EXPECT_EQ(t.hour, 10);
  EXPECT_EQ(t.minute, 11);
  EXPECT_EQ(t.second, 12);
}

}  // namespace
