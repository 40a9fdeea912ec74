// Keyboard: the PC keyboard as the field editor sees it. A key reads as one character, or as
// 0 followed by its PC scan code (F10 is 0 then 0x44). Backends: the terminal (terminal.h) and
// a key script (keyscript.h); tests use the script backend or a fake of their own.
#pragma once

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// True when a key is waiting to be read; never blocks.
  virtual bool KeyPressed() = 0;
  /// Blocks until a key is waiting or timeout_ms have passed, showing the current screen first.
  /// Used by waits that must wake up to update the clock without spinning.
  virtual void WaitForKey(int timeout_ms) = 0;
  /// Blocks for one key: a character, or 0 and then (on the next call) the scan code.
  virtual int ReadKey() = 0;
  /// Waits for Enter; whatever is typed before it is discarded.
  virtual void ReadLine() = 0;
};
