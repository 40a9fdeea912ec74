#include "platform/console/keyscript.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/system/exit.h"
#include "platform/console/keydecoder.h"
#include "platform/console/textscreen.h"

namespace {

struct NamedKey {
  std::string_view name;
  int ch;
  int scan;
};

constexpr NamedKey NAMED_KEYS[] = {
    {"Enter", 13, 0},       {"Esc", 27, 0},          {"Backspace", 8, 0},    {"Tab", 9, 0},
    {"Space", ' ', 0},      {"Shift+Tab", 0, 0x0F},  {"Up", 0, 0x48},        {"Down", 0, 0x50},
    {"Left", 0, 0x4B},      {"Right", 0, 0x4D},      {"Home", 0, 0x47},      {"End", 0, 0x4F},
    {"PgUp", 0, 0x49},      {"PgDn", 0, 0x51},       {"Ins", 0, 0x52},       {"Del", 0, 0x53},
    {"Ctrl+Left", 0, 0x73}, {"Ctrl+Right", 0, 0x74}, {"Ctrl+Home", 0, 0x77}, {"Ctrl+End", 0, 0x75},
    {"Ctrl+PgUp", 0, 0x84}, {"Ctrl+PgDn", 0, 0x76},  {"F11", 0, 0x85},       {"F12", 0, 0x86},
    {"Shift+F11", 0, 0x87}, {"Shift+F12", 0, 0x88},  {"Ctrl+F11", 0, 0x89},  {"Ctrl+F12", 0, 0x8A},
    {"Alt+F11", 0, 0x8B},   {"Alt+F12", 0, 0x8C},
};

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameNoCase(s.substr(0, prefix.size()), prefix);
}

// F1..F10 with an optional modifier: base scan codes 0x3B (plain), 0x54 (Shift), 0x5E (Ctrl),
// 0x68 (Alt).
bool FunctionKey(std::string_view name, int& scan) {
  struct Mod {
    std::string_view prefix;
    int base;
  };
  static constexpr Mod MODS[] = {{"Shift+", 0x54}, {"Ctrl+", 0x5E}, {"Alt+", 0x68}, {"", 0x3B}};
  for (const Mod& m : MODS) {
    if (!StartsWithNoCase(name, m.prefix)) continue;
    std::string_view rest = name.substr(m.prefix.size());
    if (rest.size() < 2 || (rest[0] != 'F' && rest[0] != 'f')) continue;
    int n = 0;
    for (char c : rest.substr(1)) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
      if (n > 10) return false;
    }
    if (n < 1) return false;
    scan = m.base + n - 1;
    return true;
  }
  return false;
}

bool AltKey(std::string_view name, int& scan) {
  if (!StartsWithNoCase(name, "Alt+") || name.size() != 5) return false;
  scan = AltScanCode(name[4]);
  return scan != 0;
}

bool CtrlLetter(std::string_view name, int& ch) {
  if (!StartsWithNoCase(name, "Ctrl+") || name.size() != 6) return false;
  const char c = name[5];
  if (c >= 'a' && c <= 'z') {
    ch = c - 'a' + 1;
  } else if (c >= 'A' && c <= 'Z') {
    ch = c - 'A' + 1;
  } else {
    return false;
  }
  return true;
}

std::string Position(int line, int column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

bool LookUpKeyName(std::string_view name, int& ch, int& scan) {
  for (const NamedKey& k : NAMED_KEYS) {
    if (SameNoCase(k.name, name)) {
      ch = k.ch;
      scan = k.scan;
      return true;
    }
  }
  ch = 0;
  if (FunctionKey(name, scan) || AltKey(name, scan)) return true;
  scan = 0;
  return CtrlLetter(name, ch);
}

bool ParseKeyScript(std::string_view text, std::vector<ScriptKey>& keys, std::string& error) {
  keys.clear();
  while (!text.empty() && text.back() == '\x1a') text.remove_suffix(1);
  int line = 1, column = 1;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {  // line ends, LF or CR LF, are not keys
      if (c == '\n') {
        ++line;
        column = 1;
      }
      ++i;
      continue;
    }
    if (c == '\0') {  // 0 starts an extended key; as a character it cannot be read
      error = Position(line, column) + ": a NUL byte is not a key";
      return false;
    }
    if (c != '<') {
      keys.push_back({std::string(1, c), static_cast<unsigned char>(c), 0});
      ++i;
      ++column;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '<') {
      keys.push_back({"<<", '<', 0});
      i += 2;
      column += 2;
      continue;
    }
    const std::size_t close = text.find_first_of(">\r\n", i + 1);
    if (close == std::string_view::npos || text[close] != '>') {
      error = Position(line, column) + ": '<' without a closing '>' (write << for a literal <)";
      return false;
    }
    const std::string_view name = text.substr(i + 1, close - i - 1);
    ScriptKey key{std::string(text.substr(i, close - i + 1)), 0, 0};
    if (!LookUpKeyName(name, key.ch, key.scan)) {
      error = Position(line, column) + ": unknown key name <" + std::string(name) + ">";
      return false;
    }
    keys.push_back(std::move(key));
    column += static_cast<int>(close - i + 1);
    i = close + 1;
  }
  return true;
}

ScriptKeyboard::ScriptKeyboard(std::vector<ScriptKey> keys, const TextScreen* screen,
                               std::string log_path)
    : keys_(std::move(keys)), screen_(screen), log_path_(std::move(log_path)) {
  on_exhausted_ = [] {
    std::fputs("isolyn: the key script ended while a key was awaited\n", stderr);
    EndProgram(3);
  };
}

ScriptKeyboard::~ScriptKeyboard() {
  if (log_) std::fclose(log_);
}

bool ScriptKeyboard::KeyPressed() {
  return pending_scan_ || (ready_ && next_ < keys_.size());
}

void ScriptKeyboard::WaitForKey(int) {
  if (next_ >= keys_.size() && !pending_scan_) NeedKey();
  ready_ = true;
}

void ScriptKeyboard::NeedKey() {
  on_exhausted_();
  // The handler must not return; should a test's handler do so, end here all the same.
  EndProgram(3);
}

int ScriptKeyboard::ReadKey() {
  if (pending_scan_) {
    pending_scan_ = false;
    ready_ = false;
    return keys_[next_++].scan;
  }
  if (next_ >= keys_.size()) NeedKey();
  const ScriptKey& k = keys_[next_];
  Snapshot(k.token);
  if (k.ch == 0) {
    pending_scan_ = true;
    return 0;
  }
  ++next_;
  ready_ = false;
  return k.ch;
}

void ScriptKeyboard::ReadLine() {
  for (;;) {
    const int c = ReadKey();
    if (c == 0) {
      ReadKey();
    } else if (c == 13 || c == 10) {
      return;
    }
  }
}

void ScriptKeyboard::FinalSnapshot() {
  if (final_done_) return;
  final_done_ = true;
  Snapshot("END");
  if (log_ && std::fclose(log_) != 0) LogFailed(errno);
  log_ = nullptr;
  if (log_failed_)
    std::fprintf(stderr, "isolyn: cannot write the screen log %s: %s\n", log_path_.c_str(),
                 std::strerror(log_errno_));
}

void ScriptKeyboard::LogFailed(int error) {
  if (log_failed_) return;
  log_failed_ = true;
  log_errno_ = error != 0 ? error : EIO;
}

void ScriptKeyboard::Snapshot(std::string_view next) {
  if (log_path_.empty() || !screen_ || log_failed_) return;
  if (!log_) log_ = std::fopen(log_path_.c_str(), "a");
  if (!log_) {
    LogFailed(errno);
    return;
  }
  ++snapshots_;
  std::fprintf(log_, "=== snapshot %d cursor %d,%d next %.*s\n", snapshots_, screen_->WhereX(),
               screen_->WhereY(), static_cast<int>(next.size()), next.data());
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    const std::string text = screen_->RowText(row);
    std::fwrite(text.data(), 1, text.size(), log_);
    std::fputc('\n', log_);
  }
  for (int row = 1; row <= SCREEN_ROWS; ++row)
    std::fprintf(log_, "%s\n", screen_->RowAttrHex(row).c_str());
  // A full disk shows at the latest when the buffer goes out; the first failure is kept and
  // reported at the end of the run.
  if (std::fflush(log_) != 0 || std::ferror(log_)) LogFailed(errno);
}
