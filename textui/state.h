// The text user interface's shared state: the answer every prompt edits, the last key result,
// the header title, the base name the file pickers preselect, and the platform services the
// screens are drawn with. One instance for the run; tests call ResetUiState in SetUp.
#pragma once

#include <cstdint>

#include "platform/system/boundedtext.h"

class TextScreen;
class Keyboard;
class Clock;
class Tone;
class FileSystem;

struct UiState {
  BoundedText<80> Answer;
  int LastKey = 0;
  BoundedText<80> ScreenTitle{" ISOLYN "};
  BoundedText<12> CurrentBaseName;

  TextScreen* screen = nullptr;
  Keyboard* keyboard = nullptr;
  Clock* clock = nullptr;
  Tone* tone = nullptr;
  FileSystem* files = nullptr;
  /// The attribute in force when the program started (STYLE_NORMAL writes in it).
  std::uint8_t normal_attr = 0x07;
};

UiState& ui();
/// Initial values; the service pointers are set to the given ones.
void ResetUiState(TextScreen* screen, Keyboard* keyboard, Clock* clock, Tone* tone,
                  FileSystem* files);
