#include "platform/console/textscreen.h"

#include <cstdio>

TextScreen::TextScreen() {
  cells_.fill(TextCell{});
}

void TextScreen::Clear() {
  cells_.fill(TextCell{' ', attr_});
  col_ = 1;
  row_ = 1;
  ++version_;
  if (on_change_) on_change_(false);
}

void TextScreen::ClearToEol() {
  for (int c = col_; c <= SCREEN_COLS; ++c) cells_[Index(c, row_)] = TextCell{' ', attr_};
  ++version_;
  if (on_change_) on_change_(false);
}

void TextScreen::GotoXY(int col, int row) {
  if (col < 1 || col > SCREEN_COLS || row < 1 || row > SCREEN_ROWS) return;
  col_ = col;
  row_ = row;
  ++version_;
}

void TextScreen::Write(std::string_view text) {
  for (char c : text) {
    if (c == '\r') {
      col_ = 1;
    } else if (c == '\n') {
      if (row_ == SCREEN_ROWS)
        ScrollUp();
      else
        ++row_;
    } else {
      PutChar(c);
    }
  }
  ++version_;
  if (on_change_) on_change_(text.find('\n') != std::string_view::npos);
}

void TextScreen::NewLine() {
  Write("\r\n");
}

void TextScreen::PutChar(char c) {
  cells_[Index(col_, row_)] = TextCell{c, attr_};
  if (++col_ > SCREEN_COLS) {
    col_ = 1;
    if (row_ == SCREEN_ROWS)
      ScrollUp();
    else
      ++row_;
  }
}

void TextScreen::ScrollUp() {
  for (int i = 0; i < SCREEN_COLS * (SCREEN_ROWS - 1); ++i) cells_[i] = cells_[i + SCREEN_COLS];
  for (int c = 1; c <= SCREEN_COLS; ++c) cells_[Index(c, SCREEN_ROWS)] = TextCell{' ', attr_};
}

std::string TextScreen::RowText(int row) const {
  std::string s(SCREEN_COLS, ' ');
  for (int c = 1; c <= SCREEN_COLS; ++c) s[c - 1] = At(c, row).ch;
  return s;
}

std::string TextScreen::RowAttrHex(int row) const {
  std::string s;
  s.reserve(2 * SCREEN_COLS);
  char buf[3];
  for (int c = 1; c <= SCREEN_COLS; ++c) {
    std::snprintf(buf, sizeof buf, "%02x", At(c, row).attr);
    s += buf;
  }
  return s;
}
