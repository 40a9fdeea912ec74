// The interactive run: the platform services are brought up (a key script or the real
// terminal), the plotting module is started, and the main menu runs until Esc or F10.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "main/screens/commands.h"
#include "main/screens/pageviewers.h"
#include "main/screens/program.h"
#include "platform/system/clock.h"
#include "platform/system/exit.h"
#include "platform/system/filesystem.h"
#include "platform/graphics/graphics.h"
#include "platform/console/keyscript.h"
#include "platform/graphics/memorygraphics.h"
#include "platform/terminal/terminal.h"
#include "platform/console/textscreen.h"
#include "platform/console/tone.h"
#include "plotlib/plotlib.h"
#include "textui/fieldeditor.h"
#include "textui/screen.h"
#include "textui/state.h"

namespace {

// The services of one run; they live until the process ends (EndProgram does not unwind).
struct Services {
  TextScreen screen;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<ScriptKeyboard> script;
  std::unique_ptr<Terminal> terminal;
  SilentTone silent;
  Keyboard* keyboard = nullptr;
  Tone* tone = nullptr;
};

// A script of more keys than anyone types; also the bound on reading a device such as /dev/zero.
constexpr std::size_t MAX_KEY_SCRIPT_BYTES = 16u << 20;

// A directory or a read error is refused here; read as an empty script it would end the run
// at the first key with a misleading message.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot read the key script " + path + ": " + std::strerror(errno);
    return false;
  }
  text.clear();
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    text.append(buf, n);
    if (text.size() > MAX_KEY_SCRIPT_BYTES) {
      std::fclose(f);
      error = "the key script " + path + " is larger than 16 MB; a key script is a text of keys";
      return false;
    }
  }
  const bool failed = std::ferror(f) != 0;
  const int read_errno = errno;
  std::fclose(f);
  if (failed) {
    error = "cannot read the key script " + path + ": " + std::strerror(read_errno);
    return false;
  }
  return true;
}

bool CanAppend(const std::string& path, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) {
    error = "cannot write the screen log " + path + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(f);
  return true;
}

std::unique_ptr<Clock> MakeClock(const Options& options) {
  DateTime t;
  if (!options.clock.empty() && ParseDateTime(options.clock.c_str(), t))
    return std::make_unique<FixedClock>(t);
  return std::make_unique<SystemClock>();
}

bool OpenScript(const Options& options, Services& s, std::string& error) {
  std::string text;
  std::vector<ScriptKey> keys;
  if (!ReadWholeFile(options.keys_file, text, error)) return false;
  if (!ParseKeyScript(text, keys, error)) {
    error = options.keys_file + ": " + error;
    return false;
  }
  if (!options.screen_log.empty() && !CanAppend(options.screen_log, error)) return false;
  s.script = std::make_unique<ScriptKeyboard>(std::move(keys), &s.screen, options.screen_log);
  s.keyboard = s.script.get();
  s.tone = &s.silent;
  ScriptKeyboard* script = s.script.get();
  AtExitRestore([script] { script->FinalSnapshot(); });
  return true;
}

bool OpenTerminal(Services& s, std::string& error) {
  s.terminal = Terminal::Open(s.screen, error);
  if (!s.terminal) return false;
  s.keyboard = s.terminal.get();
  s.tone = s.terminal.get();
  return true;
}

void DrawMainMenu() {
  ui().ScreenTitle = " ISOLYN ";
  NewScreen();
  SetColors(14, 0);
  WriteAt(23, 5, "Press a number to make a selection:");
  WriteMenuItem(30, 9, " 1 ", " - Grid the data");
  WriteMenuItem(30, 11, " 2 ", " - Display contours");
  WriteKeyLegend();
}

// The main menu loop; returns when the user presses Esc.
void MainMenu(ScreenPages& pages) {
  for (;;) {
    DrawMainMenu();
    ui().Answer.clear();
    ui().LastKey = FieldEditor(31, 13, STYLE_NORMAL, 0, ui().Answer, true);
    if (ui().LastKey == EXIT_TO_DOS) ExitProgram();
    if (ui().LastKey == GO_BACK) return;
    if (ui().LastKey != KEY_CHAR) continue;
    if (ui().Answer.view() == "1")
      GridData();
    else if (ui().Answer.view() == "2")
      DisplayContours(pages);
  }
}

}  // namespace

void ExitProgram() {
  SetColors(7, 0);
  ClearScreen();
  EndProgram(EXIT_F10);
}

int RunInteractive(const Options& options) {
  static Services s;  // outlives every exit path, EndProgram's included
  std::string error;
  if (!options.screen_log.empty() && options.keys_file.empty()) {
    std::fputs("isolyn: --screen-log needs --keys FILE (it records scripted runs)\n", stderr);
    return EXIT_USAGE;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(options.drive, ec)) {
    const bool exists = std::filesystem::exists(options.drive, ec);
    std::fprintf(stderr, "isolyn: the drive directory %s %s\n", options.drive.c_str(),
                 exists ? "is not a directory" : "does not exist");
    return EXIT_USAGE;
  }
  s.clock = MakeClock(options);
  const bool ok =
      options.keys_file.empty() ? OpenTerminal(s, error) : OpenScript(options, s, error);
  if (!ok) {
    std::fprintf(stderr, "isolyn: %s\n", error.c_str());
    return EXIT_USAGE;
  }
  InstallSignalRestores();
  static FileSystem fs(options.drive);
  ResetUiState(&s.screen, s.keyboard, s.clock.get(), s.tone, &fs);
  ui().normal_attr = ATTR_LIGHTGREY_ON_BLACK;

  Adapter adapter = Adapter::Vga;
  ParseAdapter(options.adapter, adapter);
  static MemoryGraphics gfx(adapter);
  static ScreenPages pages(options, s.terminal.get());
  if (pages.Viewer()) gfx.SetViewer(pages.Viewer());

  PlotHost host;
  host.graphics = &gfx;
  host.write_line = [](std::string_view t) { WriteLine(t); };
  host.wait_for_enter = WaitForEnter;
  host.end_program = [](int code) { EndProgram(code); };
  host.terrain_dir = fs.Resolve("\\ZEPH\\TERRAIN\\");
  plotinit(host);

  ui().LastKey = 0;
  ui().CurrentBaseName = options.base_name;
  MainMenu(pages);
  RunRestores();
  // A screen log that could not be written in full was reported by the final snapshot; the
  // run must not pass for a complete one.
  if (s.script && s.script->ScreenLogFailed()) return EXIT_BAD_INPUT;
  if (pages.WriteFailed()) return EXIT_BAD_INPUT;
  return EXIT_MENU_ESC;
}
