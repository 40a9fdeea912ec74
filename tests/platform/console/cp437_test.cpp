#include "platform/console/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, EveryPrintableByteRoundTrips) {
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x7F) continue;
    std::uint8_t back = 0;
    ASSERT_TRUE(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(b)), back)) << b;
    EXPECT_EQ(back, b) << b;
  }
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    int byte;
    char32_t code;
  } cases[] = {{'A', U'A'},       {0x01, U'\u263A'}, {0x1B, U'\u2190'}, {0x7F, U'\u2302'},
               {0x82, U'\u00E9'}, {0xB0, U'\u2591'}, {0xC4, U'\u2500'}, {0xDB, U'\u2588'},
               {0xE1, U'\u00DF'}, {0xF8, U'\u00B0'}, {0xFF, U'\u00A0'}};
  for (const Case& c : cases)
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(c.byte)), c.code) << c.byte;
}

TEST(Cp437, CodesOutsideThePageAreRefused) {
  std::uint8_t b = 0;
  EXPECT_FALSE(UnicodeToCp437(U'\u20AC', b));  // euro sign
  EXPECT_FALSE(UnicodeToCp437(U'\n', b));      // control codes are not typed as glyphs
}

}  // namespace
