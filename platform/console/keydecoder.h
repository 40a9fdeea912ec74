// KeyDecoder: the bytes a terminal sends for keys, turned into PC keys as the field editor
// reads them: a character, or 0 followed by the PC scan code of an extended key (F10 is 0,
// 0x44). It never touches the terminal: bytes go in with Add, keys come out with NextKey.
//
// Known sequences: the ANSI/xterm forms (CSI and SS3, with the modifier parameter
// "1;m" for Shift, Alt and Ctrl), the rxvt and Linux console forms, and the sequences the
// terminal's own description gives (AddSequence, looked up at run time). ESC followed by a
// letter or digit is Alt with that key. An Esc that no further byte follows is a lone Esc
// only once Timeout is called: the caller waits about 25 ms after an Esc that stays pending.
// Bytes of other sequences that are not understood are dropped. UTF-8 characters become
// their code page 437 bytes, or are dropped when that code page lacks them.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

/// The PC scan code of Alt with a letter or digit; 0 for any other character.
int AltScanCode(char c);

class KeyDecoder {
 public:
  /// A sequence of the terminal's description, for a character key (scan 0) or an extended
  /// key (ch 0). These take precedence over the built-in forms.
  void AddSequence(std::string_view bytes, int ch, int scan);
  void Add(char byte);
  /// No byte came for a while: a pending Esc (or other unfinished start) is taken as it is.
  void Timeout();
  /// True while the bytes so far may still become a longer sequence.
  bool Pending() const { return !buffer_.empty(); }
  bool HasKey() const { return !keys_.empty(); }
  /// The next PC key value (a character, or 0 and then the scan code); -1 when none.
  int NextKey();

 private:
  struct Sequence {
    std::string bytes;
    int ch;
    int scan;
  };
  void Process();
  bool TryTable();
  bool TryEscape();
  bool TryUtf8();
  void EmitChar(int ch) { keys_.push_back(ch); }
  void EmitScan(int scan);

  std::vector<Sequence> table_;
  std::string buffer_;
  std::deque<int> keys_;
  bool discarding_ = false;
};
