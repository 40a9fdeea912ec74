#include "platform/console/keydecoder.h"

#include <array>
#include <cstdint>

#include "platform/console/cp437.h"

namespace {

constexpr char ESC = '\x1b';
constexpr std::size_t MAX_SEQUENCE = 32;

// Modifier bits of the xterm parameter m (m - 1): Shift 1, Alt 2, Ctrl 4.
constexpr int MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4;

// The PC scan codes of one key alone and with Shift, Ctrl and Alt.
struct PcKey {
  int plain, shift, ctrl, alt;
};
constexpr PcKey UP{0x48, 0x48, 0x8D, 0x98}, DOWN{0x50, 0x50, 0x91, 0xA0};
constexpr PcKey LEFT{0x4B, 0x4B, 0x73, 0x9B}, RIGHT{0x4D, 0x4D, 0x74, 0x9D};
constexpr PcKey HOME{0x47, 0x47, 0x77, 0x97}, END{0x4F, 0x4F, 0x75, 0x9F};
constexpr PcKey PGUP{0x49, 0x49, 0x84, 0x99}, PGDN{0x51, 0x51, 0x76, 0xA1};
constexpr PcKey INS{0x52, 0x52, 0x92, 0xA2}, DEL{0x53, 0x53, 0x93, 0xA3};
constexpr PcKey NONE{0, 0, 0, 0};

PcKey FunctionKey(int n) {
  if (n == 11) return {0x85, 0x87, 0x89, 0x8B};
  if (n == 12) return {0x86, 0x88, 0x8A, 0x8C};
  return {0x3A + n, 0x53 + n, 0x5D + n, 0x67 + n};
}

int ScanFor(const PcKey& k, int mods) {
  if (mods & MOD_CTRL) return k.ctrl;
  if (mods & MOD_ALT) return k.alt;
  if (mods & MOD_SHIFT) return k.shift;
  return k.plain;
}

// The key of a CSI or SS3 sequence's final letter (A..D, H, F, P..S).
PcKey LetterKey(char final) {
  switch (final) {
    case 'A':
      return UP;
    case 'B':
      return DOWN;
    case 'C':
      return RIGHT;
    case 'D':
      return LEFT;
    case 'H':
      return HOME;
    case 'F':
      return END;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final - 'P' + 1);
    default:
      return NONE;
  }
}

// The key of "CSI n ~" (VT220 numbering).
PcKey TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return HOME;
    case 2:
      return INS;
    case 3:
      return DEL;
    case 4:
    case 8:
      return END;
    case 5:
      return PGUP;
    case 6:
      return PGDN;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(n - 11);
    case 23:
    case 24:
      return FunctionKey(n - 12);
    default:
      return NONE;
  }
}

struct Params {
  int first = 1;
  int mods = 0;
  bool private_form = false;  // "<", "=", ">" or "?" parameters: replies, not keys
};

Params ParseParams(std::string_view p) {
  Params out;
  if (!p.empty() && p[0] >= '<' && p[0] <= '?') {
    out.private_form = true;
    return out;
  }
  int index = 0, value = 0;
  bool any = false;
  auto store = [&] {
    if (index == 0 && any) out.first = value;
    if (index == 1 && any && value >= 1) out.mods = (value - 1) & 7;
  };
  for (char c : p) {
    if (c == ';') {
      store();
      ++index;
      value = 0;
      any = false;
    } else if (c >= '0' && c <= '9' && value < 10000) {
      value = value * 10 + (c - '0');
      any = true;
    }
  }
  store();
  return out;
}

int CsiScan(std::string_view params, char final) {
  const Params p = ParseParams(params);
  if (p.private_form) return 0;
  switch (final) {
    case 'Z':
      return 0x0F;  // Shift+Tab
    case '~':
      return ScanFor(TildeKey(p.first), p.mods);
    case '^':
      return ScanFor(TildeKey(p.first), MOD_CTRL);  // rxvt
    case '$':
      return ScanFor(TildeKey(p.first), MOD_SHIFT);  // rxvt
    case '@':
      return ScanFor(TildeKey(p.first), MOD_CTRL | MOD_SHIFT);  // rxvt
    default:
      return ScanFor(LetterKey(final), p.mods);
  }
}

int Ss3Scan(std::string_view params, char final) {
  const int mods = params.empty() ? 0 : ParseParams("1;" + std::string(params)).mods;
  if (final >= 'a' && final <= 'd')  // rxvt: Ctrl with the cursor keys
    return ScanFor(LetterKey(static_cast<char>(final - 'a' + 'A')), MOD_CTRL);
  return ScanFor(LetterKey(final), mods);
}

bool IsFinal(char c) {
  return c >= 0x40 && c <= 0x7E;
}
bool IsParamOrIntermediate(char c) {
  return c >= 0x20 && c <= 0x3F;
}

int Utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 0;
  if (lead >= 0xC2) return 2;
  return 0;
}

}  // namespace

int AltScanCode(char c) {
  static constexpr std::array<int, 26> LETTERS = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  static constexpr std::array<int, 10> DIGITS = {0x81, 0x78, 0x79, 0x7A, 0x7B,
                                                 0x7C, 0x7D, 0x7E, 0x7F, 0x80};
  // ASCII only: in some locales isalpha holds for bytes above 127, which have no table entry.
  if (c >= 'a' && c <= 'z') return LETTERS[static_cast<std::size_t>(c - 'a')];
  if (c >= 'A' && c <= 'Z') return LETTERS[static_cast<std::size_t>(c - 'A')];
  if (c >= '0' && c <= '9') return DIGITS[static_cast<std::size_t>(c - '0')];
  return 0;
}

void KeyDecoder::AddSequence(std::string_view bytes, int ch, int scan) {
  if (bytes.empty()) return;
  table_.push_back({std::string(bytes), ch, scan});
}

void KeyDecoder::Add(char byte) {
  if (discarding_) {  // the rest of an overlong sequence, up to its final byte
    if (IsParamOrIntermediate(byte)) return;
    discarding_ = false;
    if (IsFinal(byte)) return;
  }
  buffer_ += byte;
  Process();
}

int KeyDecoder::NextKey() {
  if (keys_.empty()) return -1;
  const int k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::EmitScan(int scan) {
  if (scan == 0) return;  // a sequence without a PC key: ignored
  keys_.push_back(0);
  keys_.push_back(scan);
}

void KeyDecoder::Process() {
  for (;;) {
    if (buffer_.empty()) return;
    const bool done = buffer_[0] == ESC ? (TryTable() || TryEscape()) : TryUtf8();
    if (!done) return;  // waiting for more bytes
  }
}

// The terminal description's own sequences. True when something was consumed.
bool KeyDecoder::TryTable() {
  const Sequence* exact = nullptr;
  bool longer = false;
  for (const Sequence& s : table_) {
    if (s.bytes == buffer_)
      exact = &s;
    else if (s.bytes.size() > buffer_.size() && s.bytes.starts_with(buffer_))
      longer = true;
  }
  if (!exact || longer) return false;
  if (exact->ch != 0)
    EmitChar(exact->ch);
  else
    EmitScan(exact->scan);
  buffer_.clear();
  return true;
}

// The built-in forms after an ESC. True when something was consumed; false while waiting.
bool KeyDecoder::TryEscape() {
  for (const Sequence& s : table_)
    if (s.bytes.size() > buffer_.size() && s.bytes.starts_with(buffer_)) return false;
  if (buffer_.size() < 2) return false;
  const char b1 = buffer_[1];
  if (b1 == '[' || b1 == 'O') {
    if (buffer_.size() == 2) return false;
    if (b1 == '[' && buffer_[2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
      if (buffer_.size() < 4) return false;
      if (buffer_[3] >= 'A' && buffer_[3] <= 'E') EmitScan(FunctionKey(buffer_[3] - 'A' + 1).plain);
      buffer_.erase(0, 4);
      return true;
    }
    for (std::size_t i = 2; i < buffer_.size(); ++i) {
      const char c = buffer_[i];
      const bool rxvt_shift = c == '$' && b1 == '[';
      if ((IsFinal(c) && !(b1 == 'O' && c >= '0' && c <= '9')) || rxvt_shift) {
        const std::string_view params(buffer_.data() + 2, i - 2);
        EmitScan(b1 == '[' ? CsiScan(params, c) : Ss3Scan(params, c));
        buffer_.erase(0, i + 1);
        return true;
      }
      if (!IsParamOrIntermediate(c)) {  // broken sequence: dropped
        buffer_.erase(0, i);
        return true;
      }
      if (i >= MAX_SEQUENCE) {
        buffer_.clear();
        discarding_ = true;
        return true;
      }
    }
    return false;
  }
  if (const int alt = AltScanCode(b1)) {
    EmitScan(alt);
    buffer_.erase(0, 2);
    return true;
  }
  EmitChar(27);  // Esc, then the next byte on its own
  buffer_.erase(0, 1);
  return true;
}

bool KeyDecoder::TryUtf8() {
  const unsigned char lead = static_cast<unsigned char>(buffer_[0]);
  if (lead < 0x80) {
    buffer_.erase(0, 1);
    if (lead == 0)
      EmitScan(0x03);  // Ctrl+@: the PC gives 0, 3, never a bare 0
    else if (lead == 0x7F)
      EmitChar(8);  // DEL is the Backspace key
    else if (lead == '\n')
      EmitChar(13);  // Enter
    else
      EmitChar(lead);
    return true;
  }
  const int n = Utf8Length(lead);
  if (n == 0) {
    buffer_.erase(0, 1);
    return true;
  }
  if (buffer_.size() < static_cast<std::size_t>(n)) return false;
  char32_t code = lead & (0xFF >> (n + 1));
  for (int i = 1; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(buffer_[static_cast<std::size_t>(i)]);
    if ((c & 0xC0) != 0x80) {  // not a continuation byte: the lead byte is dropped
      buffer_.erase(0, 1);
      return true;
    }
    code = (code << 6) | (c & 0x3F);
  }
  buffer_.erase(0, static_cast<std::size_t>(n));
  std::uint8_t pc = 0;
  if (UnicodeToCp437(code, pc)) EmitChar(pc);
  return true;
}

void KeyDecoder::Timeout() {
  while (!buffer_.empty()) {
    if (buffer_[0] != ESC) {  // an unfinished UTF-8 character
      buffer_.clear();
      return;
    }
    const Sequence* exact = nullptr;
    for (const Sequence& s : table_)
      if (s.bytes == buffer_) exact = &s;
    if (exact) {
      if (exact->ch != 0)
        EmitChar(exact->ch);
      else
        EmitScan(exact->scan);
      buffer_.clear();
      return;
    }
    if (buffer_ == "\x1bO") {  // Alt+O, not the start of an SS3 sequence
      EmitScan(AltScanCode('O'));
      buffer_.clear();
      return;
    }
    if (buffer_.size() == 1) {
      EmitChar(27);
      buffer_.clear();
      return;
    }
    if (buffer_[1] == '[') {  // an unfinished sequence: dropped
      buffer_.clear();
      return;
    }
    EmitChar(27);
    buffer_.erase(0, 1);
    Process();
  }
}
