#include "main/screens/terrain.h"

#include <gtest/gtest.h>

namespace {

// The defect line of a refused terrain file fits row 23 whole: shortened in whole phrases,
// never cut in the middle of one.
TEST(TerrainDefect, FitsTheLineWhole) {
  struct Case {
    std::string message;
    std::string shown;
  };
  const Case cases[] = {
      {"BAD.PLT:10: the y of a point should be a number, not 'y'",
       "BAD.PLT:10: the y of a point should be a number, not 'y'"},
      {"ABCDEFGH.PLT:12345: the value for outline line 1234 should be a whole number from "
       "-32768 to 32767, not 'abcdefghijkl'",
       "ABCDEFGH.PLT:12345: value 1234 is not a 16-bit whole number"},
      {"ABCDEFGH.PLT:65535: the file ends where the terrain plot area (xmin xmax ymin ymax) "
       "should be",
       "ABCDEFGH.PLT:65535: the file ends where the plot area should be"},
      {"ABCDEFGH.PLT:1234567: the count of further points should be a whole number from -32768 "
       "to 32767, not '99999999999999999999'",
       "ABCDEFGH.PLT:1234567: a further count is not a 16-bit whole number"},
      {"ABCDEFGH.PLT:1234567: the file ends where the line after the terrain plot area should be",
       "ABCDEFGH.PLT:1234567: the file ends at the line after the plot area"},
  };
  for (const Case& c : cases) {
    std::string line = DefectLine("ABCDEFGH.PLT", c.message, 76);
    EXPECT_EQ(line, c.shown);
    EXPECT_LE(line.size(), 76u) << line;
  }
  // Narrower still: the file's name goes last.
  EXPECT_EQ(DefectLine("ABCDEFGH.PLT", "ABCDEFGH.PLT:10: the x of a point should be a number, not 'q'",
                       41),
            "Line 10: the x of a point is not a number");
}

}  // namespace
