#include "textui/fieldeditor.h"

#include "tests/textui/uitest.h"
#include "textui/screen.h"

namespace {

constexpr int COL = 20, ROW = 10;

struct Outcome {
  int result;
  std::string answer;
  std::string shown;  // the field's cells (and one more) after the call
};

class FieldEditorTest : public UiTest {
 protected:
  // Runs one call with the keys on a field at COL, ROW.
  Outcome Run(const std::string& keys, int length, const std::string& initial = "",
              bool clock = false) {
    Keys(keys);
    BoundedText<80> answer;
    answer = initial;
    screen_.SetAttr(0x1E);
    const int r =
        FieldEditor(COL, ROW, STYLE_NORMAL, static_cast<std::uint8_t>(length), answer, clock);
    EXPECT_EQ(screen_.Attr(), 0x1E) << "attribute restored";
    const int width = length == 0 ? 1 : length;
    return {r, answer.str(), Cells(COL, ROW, width + 1)};
  }
};

// Edit mode: the keys, then the result, the answer and the cells of a field of length 7.
TEST_F(FieldEditorTest, EditModeKeys) {
  struct Case {
    const char* keys;
    const char* initial;
    int result;
    const char* answer;
    const char* shown;  // 8 cells: the field and the cell after it
  } cases[] = {
      {"ABC<Enter>", "", KEY_ENTER, "ABC", "ABC     "},
      {"ABCDEFGHI<Enter>", "", KEY_ENTER, "ABCDEFI", "ABCDEFI "},
      {"<Home>X<Enter>", "ABC", KEY_ENTER, "XBC", "XBC     "},
      {"ABC<Home>X<Enter>", "", KEY_ENTER, "XBC", "XBC     "},
      {"<Backspace><Enter>", "ABC", KEY_ENTER, "ABC", "ABC     "},
      {"ABC<Backspace><Enter>", "", KEY_ENTER, "AB", "AB      "},
      {"ABCD<Left><Left><Left><Del><Enter>", "", KEY_ENTER, "ACD", "ACD     "},
      {"ABCDEFG<Home><Del><Enter>", "", KEY_ENTER, "BCDEFG", "BCDEFG  "},
      {"ABC<Home><Right><Ins><Enter>", "", KEY_ENTER, "A BC", "A BC    "},
      {"ABCDEFG<Home><Ins><Enter>", "", KEY_ENTER, "ABCDEFG", "ABCDEFG "},
      {"ABC<Home><Right><Ins>Z<Enter>", "", KEY_ENTER, "AZBC", "AZBC    "},
      {"ABC<Esc>", "", GO_BACK, "ABC", "ABC     "},
      {"AB<F10>", "", EXIT_TO_DOS, "AB", "AB      "},
      {"<Down>", "", KEY_DOWN, "", "        "},
      {"<Up>", "", KEY_UP, "", "        "},
      {"<PgUp>", "", KEY_PGUP, "", "        "},
      {"<PgDn>", "", KEY_PGDN, "", "        "},
      {"<F1>", "", KEY_F1, "", "        "},
      {"<F9>", "", KEY_F9, "", "        "},
      {"<Ctrl+Left>", "", KEY_CTRL_LEFT, "", "        "},
      {"<Ctrl+Right>", "", KEY_CTRL_RIGHT, "", "        "},
      {"<Ctrl+Home>", "", KEY_CTRL_HOME, "", "        "},
      {"<Ctrl+End>", "", KEY_CTRL_END, "", "        "},
      {"<Ctrl+PgUp>", "", KEY_CTRL_PGUP, "", "        "},
      {"<Ctrl+PgDn>", "", KEY_CTRL_PGDN, "", "        "},
      // Keys that mean nothing here are ignored and the wait goes on.
      {"<Shift+Tab><Alt+X><Shift+F1><Ctrl+F2><Alt+F3><F11>A<Enter>", "", KEY_ENTER, "A",
       "A       "},
      {"<Tab><Enter>", "", KEY_ENTER, "\t", "\t       "},
      // The cursor beyond the text: the gap is filled with blanks, as the field shows it.
      {"AB<Right><Right><Right>Z<Enter>", "", KEY_ENTER, "AB   Z", "AB   Z  "},
      {"<Right><Right><Ins><Enter>", "", KEY_ENTER, "   ", "        "},
      // Text longer than the field is cut to the field.
      {"<Enter>", "ABCDEFGHIJ", KEY_ENTER, "ABCDEFG", "ABCDEFG "},
  };
  for (const Case& c : cases) {
    const Outcome o = Run(c.keys, 7, c.initial);
    EXPECT_EQ(o.result, c.result) << c.keys;
    EXPECT_EQ(o.answer, c.answer) << c.keys;
    EXPECT_EQ(o.shown, c.shown) << c.keys;
  }
}

// The cursor's cell after the keys (the key script's last token, Esc, ends the call).
TEST_F(FieldEditorTest, EditModeCursor) {
  struct Case {
    const char* keys;
    const char* initial;
    int cell;
  } cases[] = {
      {"", "", 1},
      {"ABC", "", 4},
      {"ABCDEFGHI", "", 7},
      {"<End>", "", 1},
      {"<End>", "ABCDEFG", 7},
      {"<End>", "ABC", 4},
      {"ABC<Home>", "", 1},
      {"<Left>", "", 1},
      {"<Right><Right><Right><Right><Right><Right><Right><Right>", "", 7},
      {"ABC<Backspace>", "", 3},
      {"AB<Left><Del>", "", 2},
      {"<Backspace>", "", 1},
  };
  for (const Case& c : cases) {
    Run(std::string(c.keys) + "<Esc>", 7, c.initial);
    EXPECT_EQ(screen_.WhereX(), COL + c.cell - 1) << c.keys;
    EXPECT_EQ(screen_.WhereY(), ROW) << c.keys;
  }
}

TEST_F(FieldEditorTest, DeleteBlanksTheFreedCell) {
  WriteAt(COL, ROW, "XXXXXXXX");
  const Outcome o = Run("<Home><Del><Enter>", 7, "ABCDEFG");
  EXPECT_EQ(o.shown, "BCDEFG X");
  EXPECT_EQ(AttrAt(COL + 6, ROW), 0x07);
}

TEST_F(FieldEditorTest, EditModeDrawsTheFieldInTheNormalAttribute) {
  const Outcome o = Run("AB<Enter>", 4);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(AttrAt(COL + c, ROW), 0x07) << c;
  EXPECT_EQ(o.shown, "AB   ");
}

TEST_F(FieldEditorTest, SingleKeyMode) {
  struct Case {
    const char* keys;
    int result;
    const char* answer;
  } cases[] = {
      {"1", KEY_CHAR, "1"},
      {"<Enter>", KEY_ENTER, ""},
      {"<Up>", KEY_UP, ""},
      {"<Down>", KEY_DOWN, ""},
      {"<Left>", KEY_LEFT, ""},
      {"<Right>", KEY_RIGHT, ""},
      {"<Home>", KEY_HOME, ""},
      {"<End>", KEY_END, ""},
      {"<Ins>", KEY_INS, ""},
      {"<Del>", KEY_DEL, ""},
      {"<PgUp>", KEY_PGUP, ""},
      {"<PgDn>", KEY_PGDN, ""},
      {"<F5>", 15, ""},
      {"<F10>", EXIT_TO_DOS, ""},
      {"<Esc>", GO_BACK, ""},
      {"<Ctrl+PgDn>", KEY_CTRL_PGDN, ""},
      {"<Backspace>y", KEY_CHAR, "y"},
      {"<Shift+Tab><Alt+Q><Ctrl+F10><Alt+F1><Shift+F2>z", KEY_CHAR, "z"},
      {"<Tab>", KEY_CHAR, "\t"},
  };
  for (const Case& c : cases) {
    const Outcome o = Run(c.keys, 0);
    EXPECT_EQ(o.result, c.result) << c.keys;
    EXPECT_EQ(o.answer, c.answer) << c.keys;
    EXPECT_EQ(keyboard_->Remaining(), 0u) << c.keys;
  }
}

TEST_F(FieldEditorTest, SingleKeyEchoesAndKeepsTheCursorOnItsCell) {
  const Outcome o = Run("7", 0);
  EXPECT_EQ(o.shown.substr(0, 1), "7");
  EXPECT_EQ(screen_.WhereX(), COL);
  EXPECT_EQ(screen_.WhereY(), ROW);
}

TEST_F(FieldEditorTest, SingleKeyStartsFromTheFirstCharacterOfALongerAnswer) {
  const Outcome o = Run("Q", 0, "XYZ");
  EXPECT_EQ(o.result, KEY_CHAR);
  EXPECT_EQ(o.answer, "Q");
}

TEST_F(FieldEditorTest, ClockIsDrawnAtOnceAndEachSecond) {
  screen_.SetAttr(0x1E);
  Outcome o = Run("<Enter>", 0, "", true);
  EXPECT_EQ(Cells(69, 1, 10), " 10:11:12 ");
  EXPECT_EQ(AttrAt(69, 1), 0x07);

  // Without the clock nothing is written there.
  screen_.Clear();
  o = Run("<Enter>", 0, "", false);
  EXPECT_EQ(Cells(69, 1, 10), std::string(10, ' '));
}

// A keyboard on which the key arrives only after a few waits, while the clock moves on.
class SlowKeyboard : public Keyboard {
 public:
  SlowKeyboard(FixedClock& clock, TextScreen& screen) : clock_(clock), screen_(screen) {}
  bool KeyPressed() override { return waits_ >= 3; }
  void WaitForKey(int timeout_ms) override {
    timeouts.push_back(timeout_ms);
    seen.push_back(screen_.RowText(1).substr(68, 10));
    cursors.push_back(screen_.WhereX());
    ++waits_;
    DateTime t = clock_.Now();
    t.second += 1;
    clock_.Set(t);
  }
  int ReadKey() override { return 13; }
  void ReadLine() override {}
  std::vector<int> timeouts;
  std::vector<std::string> seen;
  std::vector<int> cursors;

 private:
  int waits_ = 0;
  FixedClock& clock_;
  TextScreen& screen_;
};

TEST_F(FieldEditorTest, ClockIsRewrittenEverySecondWithTheCursorBackInTheField) {
  SlowKeyboard kb(clock_, screen_);
  ResetUiState(&screen_, &kb, &clock_, &tone_, fs_.get());
  BoundedText<80> answer;
  FieldEditor(COL, ROW, STYLE_NORMAL, 0, answer, true);
  EXPECT_EQ(kb.seen, (std::vector<std::string>{" 10:11:12 ", " 10:11:13 ", " 10:11:14 "}));
  EXPECT_EQ(kb.cursors, (std::vector<int>{COL, COL, COL}));
  EXPECT_EQ(kb.timeouts, (std::vector<int>{1000, 1000, 1000}));
}

}  // namespace
