// FieldEditor: reads every answer. Edit mode (length 1..80) edits a text field in place;
// single-key mode (length 0) takes one key or character. Returns the KeyResult of the key that
// ended it; the answer holds the working text on every return.
#pragma once

#include <cstdint>

#include "platform/system/boundedtext.h"

constexpr std::uint8_t KEY_ENTER = 0;
constexpr std::uint8_t KEY_INS = 1;
constexpr std::uint8_t KEY_DEL = 2;
constexpr std::uint8_t KEY_END = 3;
constexpr std::uint8_t KEY_DOWN = 4;
constexpr std::uint8_t KEY_PGDN = 5;
constexpr std::uint8_t KEY_LEFT = 6;
constexpr std::uint8_t KEY_RIGHT = 7;
constexpr std::uint8_t KEY_HOME = 8;
constexpr std::uint8_t KEY_UP = 9;
constexpr std::uint8_t KEY_PGUP = 10;
constexpr std::uint8_t KEY_F1 = 11;  // F1..F9 are 11..19
constexpr std::uint8_t KEY_F9 = 19;
constexpr std::uint8_t EXIT_TO_DOS = 20;
constexpr std::uint8_t GO_BACK = 21;
constexpr std::uint8_t KEY_CTRL_LEFT = 22;
constexpr std::uint8_t KEY_CTRL_RIGHT = 23;
constexpr std::uint8_t KEY_CTRL_HOME = 24;
constexpr std::uint8_t KEY_CTRL_END = 25;
constexpr std::uint8_t KEY_CTRL_PGUP = 26;
constexpr std::uint8_t KEY_CTRL_PGDN = 27;
constexpr std::uint8_t KEY_CHAR = 99;

std::uint8_t FieldEditor(int column, int row, std::uint8_t style, std::uint8_t length,
                         BoundedText<80>& answer, bool showClock);
