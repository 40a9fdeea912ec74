#include "platform/console/textscreen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TextScreen, StartsBlankLightGreyWithTheCursorHome) {
  TextScreen s;
  EXPECT_EQ(s.RowText(1), std::string(80, ' '));
  for (int row = 1; row <= 25; ++row) {
    std::string hex;
    for (int c = 0; c < 80; ++c) hex += "07";
    EXPECT_EQ(s.RowAttrHex(row), hex);
  }
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 1);
}

TEST(TextScreen, GotoOutsideTheScreenIsIgnored) {
  TextScreen s;
  s.GotoXY(10, 5);
  for (auto [c, r] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-1, -1}}) {
    s.GotoXY(c, r);
    EXPECT_EQ(s.WhereX(), 10);
    EXPECT_EQ(s.WhereY(), 5);
  }
  s.GotoXY(80, 25);
  EXPECT_EQ(s.WhereX(), 80);
  EXPECT_EQ(s.WhereY(), 25);
}

TEST(TextScreen, WriteUsesTheCurrentAttributeAndWrapsAtColumn80) {
  TextScreen s;
  s.SetAttr(0x1E);
  s.GotoXY(79, 3);
  s.Write("ABC");
  EXPECT_EQ(s.At(79, 3).ch, 'A');
  EXPECT_EQ(s.At(80, 3).ch, 'B');
  EXPECT_EQ(s.At(1, 4).ch, 'C');
  EXPECT_EQ(s.At(1, 4).attr, 0x1E);
  EXPECT_EQ(s.WhereX(), 2);
  EXPECT_EQ(s.WhereY(), 4);
  EXPECT_EQ(s.RowAttrHex(3).substr(156), "1e1e");
}

TEST(TextScreen, WritingPastRow25ScrollsUp) {
  TextScreen s;
  s.GotoXY(1, 2);
  s.Write("second");
  s.GotoXY(80, 25);
  s.SetAttr(0x70);
  s.Write("XY");
  EXPECT_EQ(s.RowText(1).substr(0, 6), "second");
  EXPECT_EQ(s.At(80, 24).ch, 'X');
  EXPECT_EQ(s.At(1, 25).ch, 'Y');
  EXPECT_EQ(s.At(2, 25).attr, 0x70);  // the new bottom row in the current attribute
  EXPECT_EQ(s.WhereY(), 25);
}

TEST(TextScreen, LineEndsMoveTheCursor) {
  TextScreen s;
  s.GotoXY(5, 24);
  s.Write("ab\r\ncd");
  EXPECT_EQ(s.RowText(24).substr(4, 2), "ab");
  EXPECT_EQ(s.RowText(25).substr(0, 2), "cd");
  s.NewLine();
  EXPECT_EQ(s.RowText(24).substr(0, 2), "cd");  // scrolled
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 25);
}

TEST(TextScreen, ControlCharactersAreStoredAsGlyphs) {
  TextScreen s;
  s.Write("\x01\t\x1b");
  EXPECT_EQ(s.At(1, 1).ch, '\x01');
  EXPECT_EQ(s.At(2, 1).ch, '\t');
  EXPECT_EQ(s.At(3, 1).ch, '\x1b');
}

TEST(TextScreen, ClearAndClearToEolUseTheCurrentAttribute) {
  TextScreen s;
  s.Write(std::string(80 * 3, 'x'));
  s.SetAttr(0x00);
  s.GotoXY(41, 2);
  s.ClearToEol();
  EXPECT_EQ(s.RowText(2), std::string(40, 'x') + std::string(40, ' '));
  EXPECT_EQ(s.At(80, 2).attr, 0x00);
  EXPECT_EQ(s.At(40, 2).attr, 0x07);
  EXPECT_EQ(s.WhereX(), 41);
  s.SetAttr(0x17);
  s.Clear();
  EXPECT_EQ(s.RowText(1), std::string(80, ' '));
  EXPECT_EQ(s.At(33, 20).attr, 0x17);
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 1);
}

TEST(TextScreen, VersionGrowsWithEveryChange) {
  TextScreen s;
  const auto v0 = s.Version();
  s.Write("a");
  const auto v1 = s.Version();
  s.GotoXY(3, 3);
  const auto v2 = s.Version();
  s.Clear();
  EXPECT_LT(v0, v1);
  EXPECT_LT(v1, v2);
  EXPECT_LT(v2, s.Version());
}

}  // namespace

namespace {

TEST(TextScreen, ChangeHookTellsLineEnds) {
  TextScreen s;
  std::vector<bool> calls;
  s.SetOnChange([&](bool line_end) { calls.push_back(line_end); });
  s.Write("abc");
  s.NewLine();
  s.ClearToEol();
  s.Clear();
  s.GotoXY(4, 4);  // a cursor move alone is no change to show
  EXPECT_EQ(calls, (std::vector<bool>{false, true, false, false}));
}

}  // namespace
