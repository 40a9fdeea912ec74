#include "textui/state.h"

namespace {
UiState g_ui;
}

UiState& ui() { return g_ui; }

void ResetUiState(TextScreen* screen, Keyboard* keyboard, Clock* clock, Tone* tone,
                  FileSystem* files) {
  g_ui = UiState{};
  g_ui.screen = screen;
  g_ui.keyboard = keyboard;
  g_ui.clock = clock;
  g_ui.tone = tone;
  g_ui.files = files;
}
