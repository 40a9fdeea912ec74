// Terminal: the real terminal as the text screen and keyboard. It shows a TextScreen with its
// 16 colours and blink (ncurses, on the alternate screen), reads the terminal's key sequences
// and hands them on as PC keys (0 and a scan code for extended keys), rings the bell for a tone,
// and asks for a larger window while the terminal is smaller than 80 x 25. Its restore runs on
// every way out (see exit.h). Page viewers use the picture operations to draw a graphics page
// on the same alternate screen and give it back to the text screen afterwards.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/console/keyboard.h"
#include "platform/console/textscreen.h"
#include "platform/console/tone.h"

class Terminal : public Keyboard, public Tone {
 public:
  /// Takes over the controlling terminal; screen is the model it shows.
  static std::unique_ptr<Terminal> Open(TextScreen& screen, std::string& error);
  ~Terminal() override = default;

  /// After the program ends, leave this screen's text on the normal screen (Esc at the menu).
  virtual void LeaveScreenOnExit(bool leave) = 0;

  // Picture operations for page viewers.
  /// Blanks the terminal and hides the cursor; the text screen is not shown until RestoreText.
  virtual void ClearForPicture() = 0;
  /// Writes bytes to the terminal unchanged (picture escape sequences, symbol art).
  virtual void WriteRaw(std::string_view bytes) = 0;
  /// Shows the text screen again, repainted in full.
  virtual void RestoreText() = 0;
  /// The terminal's size in character cells, and in pixels when the terminal tells (else 0).
  virtual int Columns() const = 0;
  virtual int Lines() const = 0;
  virtual int PixelWidth() const = 0;
  virtual int PixelHeight() const = 0;
  /// Sends a query and collects the reply up to and including the terminator, for at most
  /// timeout_ms; keys typed meanwhile are kept for ReadKey. Empty when nothing came.
  virtual std::string Query(std::string_view request, char terminator, int timeout_ms) = 0;
};
