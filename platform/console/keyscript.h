// Key scripts (--keys FILE): the keys of a session written as text, for automation and tests.
// Every character stands for itself, except that <Name> is one key (<Enter>, <F10>,
// <Ctrl+Left>, <Alt+X> ...) and "<<" is a literal "<". Line ends (LF, CR LF) and a trailing
// Ctrl+Z are ignored. ScriptKeyboard plays a parsed script as the keyboard and, with a screen
// log, appends a snapshot of the text screen before every key is read:
//
//   === snapshot N cursor COL,ROW next KEY     (N from 1; KEY is the token, or END at the end)
//   25 rows of 80 characters, then 25 rows of 80 attributes as two lower-case hex digits
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/keyboard.h"

class TextScreen;

/// One key of a script: a character (ch), or an extended key (ch 0 and its PC scan code).
struct ScriptKey {
  std::string token;  // as written in the script, e.g. "a", "<F10>", "<<"
  int ch = 0;
  int scan = 0;
};

/// Parses a key script. On an unknown or unclosed name returns false with a message that
/// names the line and column.
bool ParseKeyScript(std::string_view text, std::vector<ScriptKey>& keys, std::string& error);
/// The key of a <Name> (without the brackets); false for an unknown name.
bool LookUpKeyName(std::string_view name, int& ch, int& scan);

class ScriptKeyboard : public Keyboard {
 public:
  /// screen is the model that snapshots show; log_path empty: no screen log.
  ScriptKeyboard(std::vector<ScriptKey> keys, const TextScreen* screen, std::string log_path);
  ~ScriptKeyboard() override;

  /// A key is "pressed" once the program has waited for it, so that a clock is drawn before
  /// each scripted key as it would be before a typed one.
  bool KeyPressed() override;
  void WaitForKey(int timeout_ms) override;
  int ReadKey() override;
  void ReadLine() override;

  /// Appends the snapshot of the end (next END) and closes the log; done at most once. A log
  /// that could not be written in full is reported on standard error here.
  void FinalSnapshot();
  /// True once a snapshot could not be written (a full disk, say): the log is incomplete.
  bool ScreenLogFailed() const { return log_failed_; }
  /// Called when a key is needed and the script has none left; must not return. The default
  /// says so on standard error and ends the program with exit code 3.
  void SetOnExhausted(std::function<void()> on_exhausted) {
    on_exhausted_ = std::move(on_exhausted);
  }
  std::size_t Remaining() const { return keys_.size() - next_; }
  int SnapshotCount() const { return snapshots_; }

 private:
  void Snapshot(std::string_view next);
  void NeedKey();
  void LogFailed(int error);

  std::vector<ScriptKey> keys_;
  std::size_t next_ = 0;
  bool pending_scan_ = false;  // the 0 of an extended key was read; its scan code is next
  bool ready_ = false;
  bool final_done_ = false;
  const TextScreen* screen_;
  std::string log_path_;
  std::FILE* log_ = nullptr;
  int snapshots_ = 0;
  bool log_failed_ = false;
  int log_errno_ = 0;
  std::function<void()> on_exhausted_;
};
