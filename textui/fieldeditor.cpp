#include "textui/fieldeditor.h"

#include <cstdio>
#include <string>

#include "platform/system/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/textscreen.h"
#include "textui/screen.h"
#include "textui/state.h"

namespace {

constexpr int KEY_BACKSPACE_CHAR = 8;
constexpr int KEY_ENTER_CHAR = 13;
constexpr int KEY_ESC_CHAR = 27;
constexpr int CLOCK_COLUMN = 69;
constexpr int NO_SECOND = 99;

// PC scan codes of the extended keys the editor knows.
constexpr int SC_F1 = 0x3B, SC_F9 = 0x43, SC_F10 = 0x44;
constexpr int SC_HOME = 0x47, SC_UP = 0x48, SC_PGUP = 0x49, SC_LEFT = 0x4B, SC_RIGHT = 0x4D;
constexpr int SC_END = 0x4F, SC_DOWN = 0x50, SC_PGDN = 0x51, SC_INS = 0x52, SC_DEL = 0x53;
constexpr int SC_CTRL_LEFT = 0x73, SC_CTRL_RIGHT = 0x74, SC_CTRL_END = 0x75;
constexpr int SC_CTRL_PGDN = 0x76, SC_CTRL_HOME = 0x77, SC_CTRL_PGUP = 0x84;

// One call's working state.
struct Field {
  int column;
  int row;
  std::uint8_t style;
  int length;  // cells; 1 in single-key mode
  bool single_key;
  std::string text;
  int p = 1;  // cursor cell, 1..length
  std::uint8_t result = KEY_ENTER;
  bool entered = false;
};

void MoveCursor(const Field& f) {
  GotoXY(f.column + f.p - 1, f.row);
}

void Redraw(const Field& f) {
  GotoXY(f.column, f.row);
  WriteStyled(f.style, f.text);
}

// Redraw after a deletion: the text, one blank over the freed cell, the cursor back.
void RedrawAfterDelete(const Field& f) {
  Redraw(f);
  WriteStyled(f.style, " ");
  MoveCursor(f);
}

// A cursor beyond the end of the text: the gap before it is filled with blanks, so that the
// stored text is always what the field shows.
void ReachCursor(Field& f) {
  const std::size_t before = static_cast<std::size_t>(f.p - 1);
  if (f.text.size() < before) f.text.append(before - f.text.size(), ' ');
}

void ShowClock(int& last_second) {
  const DateTime t = ui().clock->Now();
  if (t.second == last_second) return;
  TextScreen& s = *ui().screen;
  const int col = s.WhereX(), row = s.WhereY();
  char buf[16];
  std::snprintf(buf, sizeof buf, " %02d:%02d:%02d ", t.hour % 100, t.minute % 100, t.second % 100);
  WriteAt(CLOCK_COLUMN, 1, buf);
  s.GotoXY(col, row);
  last_second = t.second;
}

// Waits for a key; with the clock on, the header clock is rewritten each time the second
// changes. The waits sleep until the next change of second instead of polling.
void AwaitKey(bool show_clock, int& last_second) {
  Keyboard& kb = *ui().keyboard;
  if (!show_clock) return;
  while (!kb.KeyPressed()) {
    ShowClock(last_second);
    kb.WaitForKey(ui().clock->MillisUntilNextSecond());
  }
}

void TypeChar(Field& f, char c) {
  ReachCursor(f);
  const std::size_t i = static_cast<std::size_t>(f.p - 1);
  if (i < f.text.size())
    f.text[i] = c;
  else
    f.text.push_back(c);
  WriteStyled(f.style, std::string(1, c));
  if (++f.p > f.length) {
    f.p = f.length;
    GotoXY(f.column + f.length - 1, f.row);
  }
  if (f.single_key && f.text.size() == 1) f.result = KEY_CHAR;
}

void InsertBlank(Field& f) {
  if (static_cast<int>(f.text.size()) >= f.length) return;
  ReachCursor(f);
  f.text.insert(static_cast<std::size_t>(f.p - 1), 1, ' ');
  Redraw(f);
  MoveCursor(f);
}

void DeleteAt(Field& f) {
  if (f.text.empty()) return;
  const std::size_t i = static_cast<std::size_t>(f.p - 1);
  if (i < f.text.size()) f.text.erase(i, 1);
  RedrawAfterDelete(f);
}

void Backspace(Field& f) {
  if (f.single_key || f.p <= 1) return;
  --f.p;
  const std::size_t i = static_cast<std::size_t>(f.p - 1);
  if (i < f.text.size()) f.text.erase(i, 1);
  RedrawAfterDelete(f);
}

// Keys that end the call with the same result in both modes; 0 for the others.
std::uint8_t CommonResult(int scan) {
  if (scan >= SC_F1 && scan <= SC_F9) return static_cast<std::uint8_t>(KEY_F1 + scan - SC_F1);
  switch (scan) {
    case SC_F10:
      return EXIT_TO_DOS;
    case SC_DOWN:
      return KEY_DOWN;
    case SC_PGDN:
      return KEY_PGDN;
    case SC_UP:
      return KEY_UP;
    case SC_PGUP:
      return KEY_PGUP;
    case SC_CTRL_LEFT:
      return KEY_CTRL_LEFT;
    case SC_CTRL_RIGHT:
      return KEY_CTRL_RIGHT;
    case SC_CTRL_HOME:
      return KEY_CTRL_HOME;
    case SC_CTRL_END:
      return KEY_CTRL_END;
    case SC_CTRL_PGUP:
      return KEY_CTRL_PGUP;
    case SC_CTRL_PGDN:
      return KEY_CTRL_PGDN;
    default:
      return 0;
  }
}

std::uint8_t SingleKeyResult(int scan) {
  switch (scan) {
    case SC_INS:
      return KEY_INS;
    case SC_DEL:
      return KEY_DEL;
    case SC_END:
      return KEY_END;
    case SC_LEFT:
      return KEY_LEFT;
    case SC_RIGHT:
      return KEY_RIGHT;
    case SC_HOME:
      return KEY_HOME;
    default:
      return 0;
  }
}

void EditKey(Field& f, int scan) {
  switch (scan) {
    case SC_INS:
      InsertBlank(f);
      break;
    case SC_DEL:
      DeleteAt(f);
      break;
    case SC_END:
      f.p = std::min(static_cast<int>(f.text.size()) + 1, f.length);
      MoveCursor(f);
      break;
    case SC_LEFT:
      if (f.p > 1) --f.p;
      MoveCursor(f);
      break;
    case SC_RIGHT:
      if (f.p < f.length) ++f.p;
      MoveCursor(f);
      break;
    case SC_HOME:
      f.p = 1;
      MoveCursor(f);
      break;
    default:
      break;  // any other extended key: the wait goes on
  }
}

void ExtendedKey(Field& f, int scan) {
  if (std::uint8_t r = CommonResult(scan)) {
    f.result = r;
  } else if (f.single_key) {
    f.result = SingleKeyResult(scan);
  } else {
    EditKey(f, scan);
  }
}

void HandleKey(Field& f, int key) {
  switch (key) {
    case 0:
      ExtendedKey(f, ui().keyboard->ReadKey());
      break;
    case KEY_BACKSPACE_CHAR:
      Backspace(f);
      break;
    case KEY_ESC_CHAR:
      f.result = GO_BACK;
      break;
    case KEY_ENTER_CHAR:
      f.entered = true;
      break;
    default:
      TypeChar(f, static_cast<char>(key));
      break;
  }
}

void DrawField(const Field& f) {
  GotoXY(f.column, f.row);
  WriteStyled(f.style, f.text);
  WriteStyled(f.style, Spaces(f.length - static_cast<int>(f.text.size())));
  GotoXY(f.column, f.row);
}

}  // namespace

std::uint8_t FieldEditor(int column, int row, std::uint8_t style, std::uint8_t length,
                         BoundedText<80>& answer, bool showClock) {
  TextScreen& screen = *ui().screen;
  const std::uint8_t entry_attr = screen.Attr();
  Field f{column, row, style, length == 0 ? 1 : std::min<int>(length, 80), length == 0, {}};
  // The stored text never holds more characters than the field has cells.
  f.text = answer.str().substr(0, static_cast<std::size_t>(f.length));
  DrawField(f);
  int last_second = NO_SECOND;
  while (!f.entered && f.result == KEY_ENTER) {
    AwaitKey(showClock, last_second);
    HandleKey(f, ui().keyboard->ReadKey());
  }
  answer = f.text;
  screen.SetAttr(entry_attr);
  return f.result;
}
