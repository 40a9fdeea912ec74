// The ncurses terminal. Output: the TextScreen model is painted cell by cell in its PC colours
// whenever it has changed and the program is about to wait for a key. Input: the bytes of the
// terminal are read directly (no ncurses key handling) and decoded by KeyDecoder, so that a
// lone Esc counts after 25 ms and the sequences of the terminal's description are known.
#include "platform/terminal/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/console/cp437.h"
#include "platform/system/exit.h"
#include "platform/console/keydecoder.h"

namespace {

constexpr int LONE_ESC_MS = 25;
constexpr int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour number -> ANSI number

int g_winch_pipe[2] = {-1, -1};

void OnWinch(int) {
  const int saved = errno;
  const char b = 'w';
  [[maybe_unused]] ssize_t n = write(g_winch_pipe[1], &b, 1);
  errno = saved;
}

using Steady = std::chrono::steady_clock;

int MillisSince(Steady::time_point t) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t).count());
}

std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The SGR sequence of a PC attribute, for the screen left behind on the normal screen.
std::string Sgr(std::uint8_t attr) {
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  std::string s = "\x1b[0;";
  s += std::to_string((fg >= 8 ? 90 : 30) + ANSI_OF_PC[fg & 7]);
  s += ";" + std::to_string(40 + ANSI_OF_PC[bg]);
  if (attr & 0x80) s += ";5";
  return s + "m";
}

bool CellVisible(const TextCell& c) {
  return c.ch != ' ' || ((c.attr >> 4) & 0x07) != 0;
}

// The key sequences of the terminal's description, looked up at run time.
struct CapKey {
  const char* cap;
  int ch;
  int scan;
};
constexpr CapKey CAP_KEYS[] = {
    {"kcuu1", 0, 0x48}, {"kcud1", 0, 0x50}, {"kcub1", 0, 0x4B}, {"kcuf1", 0, 0x4D},
    {"khome", 0, 0x47}, {"kend", 0, 0x4F},  {"kich1", 0, 0x52}, {"kdch1", 0, 0x53},
    {"kpp", 0, 0x49},   {"knp", 0, 0x51},   {"kf1", 0, 0x3B},   {"kf2", 0, 0x3C},
    {"kf3", 0, 0x3D},   {"kf4", 0, 0x3E},   {"kf5", 0, 0x3F},   {"kf6", 0, 0x40},
    {"kf7", 0, 0x41},   {"kf8", 0, 0x42},   {"kf9", 0, 0x43},   {"kf10", 0, 0x44},
    {"kf11", 0, 0x85},  {"kf12", 0, 0x86},  {"kcbt", 0, 0x0F},  {"kLFT5", 0, 0x73},
    {"kRIT5", 0, 0x74}, {"kHOM5", 0, 0x77}, {"kEND5", 0, 0x75}, {"kPRV5", 0, 0x84},
    {"kNXT5", 0, 0x76}, {"kUP5", 0, 0x8D},  {"kDN5", 0, 0x91},
};

class NcursesTerminal : public Terminal {
 public:
  explicit NcursesTerminal(TextScreen& screen) : screen_(screen) {}
  ~NcursesTerminal() override {
    Close();
    ForgetRestore(restore_id_);
  }

  bool Start(std::string& error);
  void Close();

  bool KeyPressed() override;
  void WaitForKey(int timeout_ms) override;
  int ReadKey() override;
  void ReadLine() override;
  void Sound(int) override { beep(); }
  void Delay(int milliseconds) override { napms(milliseconds); }
  void NoSound() override {}

  void LeaveScreenOnExit(bool leave) override { leave_screen_ = leave; }
  void ClearForPicture() override;
  void WriteRaw(std::string_view bytes) override;
  void RestoreText() override;
  int Columns() const override { return COLS; }
  int Lines() const override { return LINES; }
  int PixelWidth() const override { return WindowSize().ws_xpixel; }
  int PixelHeight() const override { return WindowSize().ws_ypixel; }
  std::string Query(std::string_view request, char terminator, int timeout_ms) override;

 private:
  static winsize WindowSize();
  void SetUpColours();
  void LoadTerminfoKeys();
  void Paint(bool force);
  void OnScreenChange(bool line_end);
  void PaintTooSmall();
  attr_t CellAttrs(std::uint8_t attr, short& pair) const;
  /// Reads what is there, waiting at most timeout_ms (-1: until something happens).
  void Pump(int timeout_ms);
  void Resized();
  void WriteAll(std::string_view bytes);
  void PrintLastScreen();

  TextScreen& screen_;
  SCREEN* term_ = nullptr;
  KeyDecoder decoder_;
  Steady::time_point last_byte_{};
  Steady::time_point last_paint_{};
  std::uint64_t painted_version_ = ~0ULL;
  bool picture_ = false;
  bool leave_screen_ = true;
  bool closed_ = false;
  int restore_id_ = 0;
  bool sixteen_colours_ = false;
};

bool NcursesTerminal::Start(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal (or give --keys FILE)";
    return false;
  }
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  term_ = newterm(nullptr, stdout, stdin);
  if (!term_) {
    const char* t = std::getenv("TERM");
    error = std::string("cannot use the terminal type '") + (t ? t : "") + "'";
    return false;
  }
  set_term(term_);
  restore_id_ = AtExitRestore([this] { Close(); });
  char* cup = tigetstr(const_cast<char*>("cup"));
  if (!cup || cup == reinterpret_cast<char*>(-1)) {
    Close();
    const char* t = std::getenv("TERM");
    error = std::string("the terminal type '") + (t ? t : "") + "' cannot place the cursor";
    return false;
  }
  typeahead(-1);  // keys are read by the decoder; a waiting key must not cut a repaint short
  screen_.SetOnChange([this](bool line_end) { OnScreenChange(line_end); });
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  SetUpColours();
  LoadTerminfoKeys();
  if (pipe(g_winch_pipe) == 0) {
    fcntl(g_winch_pipe[0], F_SETFL, O_NONBLOCK);
    fcntl(g_winch_pipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction sa {};
    sa.sa_handler = OnWinch;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, nullptr);
  }
  return true;
}

void NcursesTerminal::Close() {
  if (closed_ || !term_) return;
  closed_ = true;
  screen_.SetOnChange(nullptr);
  endwin();
  if (leave_screen_) PrintLastScreen();
  std::fflush(stdout);
}

void NcursesTerminal::SetUpColours() {
  if (!has_colors()) return;
  start_color();
  sixteen_colours_ = COLORS >= 16 && COLOR_PAIRS >= 129;
  const int fgs = sixteen_colours_ ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < fgs; ++fg) {
      const int f = ANSI_OF_PC[fg & 7] + (fg >= 8 ? 8 : 0);
      init_pair(static_cast<short>(1 + fg + fgs * bg), static_cast<short>(f),
                static_cast<short>(ANSI_OF_PC[bg]));
    }
  }
}

void NcursesTerminal::LoadTerminfoKeys() {
  for (const CapKey& k : CAP_KEYS) {
    char* s = tigetstr(const_cast<char*>(k.cap));
    if (s && s != reinterpret_cast<char*>(-1) && s[0] == '\x1b')
      decoder_.AddSequence(s, k.ch, k.scan);
  }
}

attr_t NcursesTerminal::CellAttrs(std::uint8_t attr, short& pair) const {
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  attr_t a = (attr & 0x80) ? A_BLINK : A_NORMAL;
  pair = 0;
  if (!has_colors()) {
    if (bg == 7) a |= A_REVERSE;
    if (fg >= 8) a |= A_BOLD;
    return a;
  }
  if (sixteen_colours_) {
    pair = static_cast<short>(1 + fg + 16 * bg);
  } else {
    pair = static_cast<short>(1 + (fg & 7) + 8 * bg);
    if (fg >= 8) a |= A_BOLD;
  }
  return a;
}

void NcursesTerminal::PaintTooSmall() {
  erase();
  const std::string msg[] = {"ISOLYN needs a terminal of at least 80 x 25.",
                             "This one is " + std::to_string(COLS) + " x " + std::to_string(LINES) +
                                 ": please enlarge the window."};
  for (int i = 0; i < 2; ++i) mvaddnstr(i, 0, msg[i].c_str(), COLS);
  refresh();
}

void NcursesTerminal::Paint(bool force) {
  if (picture_ || closed_) return;
  if (!force && screen_.Version() == painted_version_) return;
  painted_version_ = screen_.Version();
  last_paint_ = Steady::now();
  if (COLS < SCREEN_COLS || LINES < SCREEN_ROWS) return PaintTooSmall();
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      const TextCell& c = screen_.At(col, row);
      short pair = 0;
      const attr_t a = CellAttrs(c.attr, pair);
      wchar_t w[2] = {static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(c.ch))), 0};
      cchar_t cc;
      setcchar(&cc, w, a, pair, nullptr);
      mvadd_wch(row - 1, col - 1, &cc);
    }
  }
  move(screen_.WhereY() - 1, screen_.WhereX() - 1);
  curs_set(1);
  refresh();
}

// Work between key waits (a gridding run's progress lines) shows as it goes: the screen is
// painted at each line end and otherwise at most every 15 ms; every key wait paints as well.
void NcursesTerminal::OnScreenChange(bool line_end) {
  constexpr int PAINT_INTERVAL_MS = 15;
  if (line_end || MillisSince(last_paint_) >= PAINT_INTERVAL_MS) Paint(false);
}

winsize NcursesTerminal::WindowSize() {
  winsize ws{};
  ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws);
  return ws;
}

void NcursesTerminal::Resized() {
  char buf[64];
  while (read(g_winch_pipe[0], buf, sizeof buf) > 0) {
  }
  const winsize ws = WindowSize();
  if (ws.ws_row > 0 && ws.ws_col > 0) resizeterm(ws.ws_row, ws.ws_col);
  clearok(curscr, TRUE);
  Paint(true);
}

void NcursesTerminal::Pump(int timeout_ms) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_winch_pipe[0], POLLIN, 0}};
  int wait = timeout_ms;
  if (decoder_.Pending()) {
    const int left = std::max(0, LONE_ESC_MS - MillisSince(last_byte_));
    wait = wait < 0 ? left : std::min(wait, left);
  }
  const int n = poll(fds, g_winch_pipe[0] >= 0 ? 2 : 1, wait);
  if (n > 0 && (fds[1].revents & POLLIN)) Resized();
  if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    char buf[256];
    const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
      std::fputs("isolyn: the terminal's input ended while a key was awaited\n", stderr);
      EndProgram(3);
    }
    for (ssize_t i = 0; i < got; ++i) decoder_.Add(buf[i]);
    if (got > 0) last_byte_ = Steady::now();
  }
  if (decoder_.Pending() && MillisSince(last_byte_) >= LONE_ESC_MS) decoder_.Timeout();
}

bool NcursesTerminal::KeyPressed() {
  if (!decoder_.HasKey()) Pump(0);
  return decoder_.HasKey();
}

void NcursesTerminal::WaitForKey(int timeout_ms) {
  Paint(false);
  const auto start = Steady::now();
  while (!decoder_.HasKey()) {
    const int left = timeout_ms - MillisSince(start);
    if (left <= 0) return;
    Pump(left);
  }
}

int NcursesTerminal::ReadKey() {
  Paint(false);
  while (!decoder_.HasKey()) Pump(-1);
  return decoder_.NextKey();
}

void NcursesTerminal::ReadLine() {
  for (;;) {
    const int k = ReadKey();
    if (k == 0)
      ReadKey();
    else if (k == 13)
      return;
  }
}

void NcursesTerminal::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void NcursesTerminal::ClearForPicture() {
  picture_ = true;
  erase();
  curs_set(0);
  refresh();
}

void NcursesTerminal::WriteRaw(std::string_view bytes) {
  std::fflush(stdout);
  WriteAll(bytes);
}

void NcursesTerminal::RestoreText() {
  picture_ = false;
  clearok(curscr, TRUE);
  Paint(true);
}

std::string NcursesTerminal::Query(std::string_view request, char terminator, int timeout_ms) {
  refresh();
  std::fflush(stdout);
  WriteAll(request);
  std::string got;
  const auto start = Steady::now();
  for (;;) {
    const std::size_t esc = got.find('\x1b');
    if (esc != std::string::npos && got.find(terminator, esc + 1) != std::string::npos) break;
    const int left = timeout_ms - MillisSince(start);
    if (left <= 0) return {};
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, left) <= 0) continue;
    char buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
  }
  // Keys typed before the reply are kept; the reply runs from its ESC to the terminator.
  const std::size_t esc = got.find('\x1b');
  for (std::size_t i = 0; i < esc; ++i) decoder_.Add(got[i]);
  const std::size_t end = got.find(terminator, esc + 1);
  for (std::size_t i = end + 1; i < got.size(); ++i) decoder_.Add(got[i]);
  return got.substr(esc, end - esc + 1);
}

// The last text screen on the normal screen: from its first to its last row that shows
// anything, in its colours; a blank screen prints nothing.
void NcursesTerminal::PrintLastScreen() {
  int first = 0, last = 0;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      if (!CellVisible(screen_.At(col, row))) continue;
      if (!first) first = row;
      last = row;
    }
  }
  if (!first) return;
  std::string out;
  for (int row = first; row <= last; ++row) {
    int end = SCREEN_COLS;
    while (end > 0 && !CellVisible(screen_.At(end, row))) --end;
    int attr = -1;
    for (int col = 1; col <= end; ++col) {
      const TextCell& c = screen_.At(col, row);
      if (c.attr != attr) out += Sgr(c.attr);
      attr = c.attr;
      out += Utf8(Cp437ToUnicode(static_cast<std::uint8_t>(c.ch)));
    }
    out += "\x1b[0m\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(TextScreen& screen, std::string& error) {
  auto t = std::make_unique<NcursesTerminal>(screen);
  if (!t->Start(error)) return nullptr;
  return t;
}
