// TextScreen: the 80 x 25 PC text screen as a model in memory. Every text routine of the
// program writes here; the terminal backend shows this model, the scripted backend snapshots it.
//
// Columns and rows are 1-based. Each cell holds a character and a PC attribute byte (bits 0-3
// foreground, 4-6 background, 7 blink). Writing behaves as a PC console does: a character written
// in column 80 moves the cursor to column 1 of the next row, a character written past the end of
// row 25 scrolls the screen up one row (the new bottom row blank in the current attribute), and
// line feeds at row 25 scroll likewise. Control characters other than CR and LF are stored as
// glyphs, as the PC's direct video writes do.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr std::uint8_t ATTR_LIGHTGREY_ON_BLACK = 0x07;

struct TextCell {
  char ch = ' ';
  std::uint8_t attr = ATTR_LIGHTGREY_ON_BLACK;
};

class TextScreen {
 public:
  TextScreen();

  /// Fills the screen with blanks in the current attribute; the cursor goes to 1, 1.
  void Clear();
  /// Blanks the cursor's row from the cursor to column 80 in the current attribute.
  void ClearToEol();
  /// Places the cursor; a place outside 80 x 25 is ignored and the cursor stays.
  void GotoXY(int col, int row);
  int WhereX() const { return col_; }
  int WhereY() const { return row_; }
  /// Writes the text at the cursor in the current attribute; "\r" and "\n" move the cursor.
  void Write(std::string_view text);
  /// Carriage return and line feed: column 1 of the next row, scrolling at row 25.
  void NewLine();

  std::uint8_t Attr() const { return attr_; }
  void SetAttr(std::uint8_t attr) { attr_ = attr; }

  const TextCell& At(int col, int row) const { return cells_[Index(col, row)]; }
  /// The 80 characters of a row, trailing blanks kept.
  std::string RowText(int row) const;
  /// The 80 attributes of a row as 160 lower-case hex digits.
  std::string RowAttrHex(int row) const;
  /// Grows by one with every change, so that a display can tell when to redraw.
  std::uint64_t Version() const { return version_; }
  /// Called after each write or clear, with true when the text held a line feed; a display
  /// uses it to show progress lines while the program works between key waits.
  void SetOnChange(std::function<void(bool line_end)> hook) { on_change_ = std::move(hook); }

 private:
  static int Index(int col, int row) { return (row - 1) * SCREEN_COLS + (col - 1); }
  void PutChar(char c);
  void ScrollUp();

  std::array<TextCell, SCREEN_COLS * SCREEN_ROWS> cells_{};
  int col_ = 1;
  int row_ = 1;
  std::uint8_t attr_ = ATTR_LIGHTGREY_ON_BLACK;
  std::uint64_t version_ = 0;
  std::function<void(bool)> on_change_;
};
