#include "textui/screen.h"

#include "tests/textui/uitest.h"

namespace {

using ScreenTest = UiTest;

TEST_F(ScreenTest, SetColorsBuildsThePcAttribute) {
  struct Case {
    std::uint8_t fg, bg, attr;
  } cases[] = {
      {7, 0, 0x07},  {14, 0, 0x0E},     {15, 3, 0x3F},
      {0, 7, 0x70},  {16 + 7, 0, 0x87},  // above 15: blink, colour modulo 16
      {31, 9, 0x9F},                     // background modulo 8
  };
  for (const Case& c : cases) {
    SetColors(c.fg, c.bg);
    EXPECT_EQ(screen_.Attr(), c.attr) << int(c.fg) << "," << int(c.bg);
  }
}

TEST_F(ScreenTest, WriteStyledSetsTheStyleAttribute) {
  struct Case {
    std::uint8_t style;
    bool writes;
    std::uint8_t attr;  // from a current attribute of 0x1E
  } cases[] = {
      {0, false, 0x1E}, {1, true, 0x07},   {2, true, 0x07},    {3, true, 0x1E},  {4, true, 0x70},
      {5, true, 0x1E},  {8, true, 0x1E},   {9, true, 0x87},    {10, true, 0x1E}, {11, true, 0xF0},
      {12, true, 0x1E}, {13, false, 0x1E}, {255, false, 0x1E},
  };
  for (const Case& c : cases) {
    screen_.SetAttr(0x1E);
    screen_.Clear();
    GotoXY(5, 5);
    WriteStyled(c.style, "AB");
    EXPECT_EQ(screen_.Attr(), c.attr) << "style " << int(c.style);
    EXPECT_EQ(Cells(5, 5, 2), c.writes ? "AB" : "  ") << "style " << int(c.style);
    if (c.writes) {
      EXPECT_EQ(AttrAt(5, 5), c.attr) << "style " << int(c.style);
    }
  }
  screen_.SetAttr(0x16);
  WriteStyled(STYLE_HIGH, "x");
  EXPECT_EQ(screen_.Attr(), 0x1E);
}

TEST_F(ScreenTest, ReverseStyleStaysForLaterWrites) {
  WriteStyled(STYLE_REVERSE, "A");
  WriteAt(1, 2, "B");
  EXPECT_EQ(AttrAt(1, 2), 0x70);
}

TEST_F(ScreenTest, WriteAtOutsideTheScreenWritesAtTheCursor) {
  GotoXY(10, 4);
  WriteAt(81, 3, "XY");
  EXPECT_EQ(Cells(10, 4, 2), "XY");
  EXPECT_EQ(screen_.WhereX(), 12);
  WriteAt(1, 26, "Z");
  EXPECT_EQ(Cells(12, 4, 1), "Z");
}

TEST_F(ScreenTest, WriteAtCutsTextsTo80Characters) {
  WriteAt(1, 3, std::string(85, 'x'));
  EXPECT_EQ(Cells(1, 3, 80), std::string(80, 'x'));
  EXPECT_EQ(Cells(1, 4, 5), "     ");
}

TEST_F(ScreenTest, NewScreenDrawsTheHeaderLine) {
  screen_.SetAttr(0x1E);
  WriteAt(1, 10, "old");
  ui().ScreenTitle = " ISOLYN ";
  NewScreen();
  EXPECT_EQ(Cells(3, 1, 12), " 03/09/2026 ");
  EXPECT_EQ(Cells(36, 1, 8), " ISOLYN ");
  for (int c = 36; c <= 43; ++c) EXPECT_EQ(AttrAt(c, 1), 0x0A) << c;
  EXPECT_EQ(AttrAt(4, 1), 0x07);
  EXPECT_EQ(Cells(1, 10, 3), "   ");
  EXPECT_EQ(screen_.Attr(), 0x07);
}

TEST_F(ScreenTest, TitleIsCentredOnColumn40) {
  struct Case {
    const char* title;
    int first;
  } cases[] = {{" ISOLYN ", 36}, {"123456789", 36}, {"X", 40}, {"", 40}};
  for (const Case& c : cases) {
    ui().ScreenTitle = c.title;
    NewScreen();
    const std::string t = c.title;
    EXPECT_EQ(Cells(c.first, 1, static_cast<int>(t.size())), t);
    if (!t.empty()) {
      EXPECT_EQ(AttrAt(c.first, 1), 0x0A);
    }
    EXPECT_EQ(Cells(c.first - 1, 1, 1), " ");
  }
}

TEST_F(ScreenTest, MenuItemAndKeyLegendColours) {
  WriteMenuItem(30, 9, " 1 ", " - Grid the data");
  EXPECT_EQ(Cells(30, 9, 19), " 1  - Grid the data");
  EXPECT_EQ(AttrAt(30, 9), 0x3F);
  EXPECT_EQ(AttrAt(32, 9), 0x3F);
  EXPECT_EQ(AttrAt(33, 9), 0x0F);
  EXPECT_EQ(screen_.Attr(), 0x0F);

  WriteKeyLegend();
  EXPECT_EQ(Cells(23, 24, 36), " Esc  - Back      F10  - Exit to Dos");
  const std::string expected =
      std::string(5, 'c') + std::string(12, 'g') + std::string(5, 'c') + std::string(14, 'g');
  for (int i = 0; i < 36; ++i)
    EXPECT_EQ(AttrAt(23 + i, 24), expected[i] == 'c' ? 0x3F : 0x07) << "column " << 23 + i;
  EXPECT_EQ(screen_.Attr(), 0x07);
}

TEST_F(ScreenTest, ClearStatusLineLeavesBlackOnBlack) {
  WriteKeyLegend();
  WriteAt(1, 23, "keep");
  ClearStatusLine();
  EXPECT_EQ(screen_.RowText(24), std::string(80, ' '));
  EXPECT_EQ(AttrAt(40, 24), 0x00);
  EXPECT_EQ(Cells(1, 23, 4), "keep");
  EXPECT_EQ(screen_.Attr(), 0x00);
}

TEST_F(ScreenTest, BeepSoundsOnce) {
  Beep();
  EXPECT_EQ(tone_.tones, 1);
}

TEST(TextUtilities, Spaces) {
  EXPECT_EQ(Spaces(0), "");
  EXPECT_EQ(Spaces(-3), "");
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(Spaces(100), std::string(80, ' '));
}

TEST(TextUtilities, IntToText) {
  struct Case {
    int value, width;
    const char* text;
  } cases[] = {
      {5, 2, " 5"},         {-12, 2, "-12"},       {-32768, 0, "-32768"}, {0, 0, "0"},
      {123, 6, "   123"},   {7, 10, "         7"}, {7, 11, "          "},  // padded to 11, cut to
                                                                           // the first 10
      {32767, -4, "32767"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IntToText(static_cast<std::int16_t>(c.value), c.width), c.text)
        << c.value << " width " << c.width;
}

TEST(TextUtilities, CaseAndTrimming) {
  struct Case {
    const char* in;
    const char* upper;
    const char* lead;
    const char* trail;
  } cases[] = {
      {"", "", "", ""},
      {"   ", "   ", "", ""},
      {"y", "Y", "y", "y"},
      {" a1 b ", " A1 B ", "a1 b ", " a1 b"},
      {"z\x82\xff 9", "Z\x82\xff 9", "z\x82\xff 9", "z\x82\xff 9"},
  };
  for (const Case& c : cases) {
    std::string u = c.in, l = c.in, t = c.in;
    UpperCaseText(u);
    TrimLeading(l);
    TrimTrailing(t);
    EXPECT_EQ(u, c.upper);
    EXPECT_EQ(l, c.lead);
    EXPECT_EQ(t, c.trail);
  }
}

TEST_F(ScreenTest, WriteLineAndWaitForEnter) {
  GotoXY(5, 3);
  WriteLine("abc");
  EXPECT_EQ(screen_.WhereX(), 1);
  EXPECT_EQ(screen_.WhereY(), 4);
  Keys("xy<F1>z<Enter>q");
  WaitForEnter();
  EXPECT_EQ(keyboard_->Remaining(), 1u);
}

}  // namespace
