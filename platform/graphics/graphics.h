// Graphics: the graphics library the plotting module draws with. Its operations, driver codes,
// modes, result codes and colour numbers are those of the classic PC graphics interface, so
// the plotting code reads as it would on a PC. MemoryGraphics (memorygraphics.h) draws into a
// framebuffer of palette indices; RecordingGraphics (recordinggraphics.h) keeps a list of the
// calls for tests and for vector output.
//
// Pixel coordinates: x to the right, y downward, (0, 0) the top-left pixel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Driver codes (0 asks for detection).
constexpr int DETECT = 0;
constexpr int DRIVER_CGA = 1;
constexpr int DRIVER_MCGA = 2;
constexpr int DRIVER_EGA = 3;
constexpr int DRIVER_EGA64 = 4;
constexpr int DRIVER_EGAMONO = 5;
constexpr int DRIVER_IBM8514 = 6;
constexpr int DRIVER_HERCMONO = 7;
constexpr int DRIVER_ATT400 = 8;
constexpr int DRIVER_VGA = 9;
constexpr int DRIVER_PC3270 = 10;

// Result codes.
constexpr int GR_OK = 0;
constexpr int GR_NO_INIT_GRAPH = -1;
constexpr int GR_NOT_DETECTED = -2;
constexpr int GR_FILE_NOT_FOUND = -3;
constexpr int GR_INVALID_DRIVER = -4;
constexpr int GR_NO_LOAD_MEM = -5;
constexpr int GR_INVALID_MODE = -10;
constexpr int GR_ERROR = -11;
constexpr int GR_IO_ERROR = -12;
constexpr int GR_INVALID_FONT = -13;
constexpr int GR_INVALID_FONT_NUM = -14;

// Line styles and widths.
constexpr int SOLID_LINE = 0;
constexpr int DASHED_LINE = 3;
constexpr int NORM_WIDTH = 1;

// Text styles and justification.
constexpr int DEFAULT_FONT = 0;
constexpr int HORIZ_DIR = 0;
constexpr int VERT_DIR = 1;
constexpr int LEFT_TEXT = 0;
constexpr int CENTER_TEXT = 1;
constexpr int RIGHT_TEXT = 2;
constexpr int BOTTOM_TEXT = 0;
constexpr int TOP_TEXT = 2;

/// The display adapter that detection reports (chosen with --adapter).
enum class Adapter { Vga, Ega, Cga, Cga320, Herc, None };
/// "vga", "ega", "cga", "cga320", "herc", "none"; false for any other name.
bool ParseAdapter(std::string_view name, Adapter& out);

class Graphics {
 public:
  virtual ~Graphics() = default;

  /// Registers a built-in driver by its code; a negative result means failure.
  virtual int RegisterDriver(int driver) = 0;
  /// Fills in the adapter's driver code and mode (driver becomes negative when none is found).
  virtual void DetectGraph(int& driver, int& mode) = 0;
  virtual void InitGraph(int& driver, int& mode) = 0;
  /// The result of the operations since the last call; reading it resets it to GR_OK.
  virtual int GraphResult() = 0;
  virtual std::string GraphErrorMsg(int code) = 0;
  /// Leaves graphics mode; harmless when graphics mode is not on.
  virtual void CloseGraph() = 0;

  virtual int GetMaxX() = 0;
  virtual int GetMaxY() = 0;
  virtual int GetMaxColor() = 0;

  virtual void SetColor(int color) = 0;
  virtual void SetLineStyle(int style, unsigned pattern, int thickness) = 0;
  virtual void SetTextStyle(int font, int direction, int size) = 0;
  virtual void SetTextJustify(int horiz, int vert) = 0;

  virtual void Line(int x1, int y1, int x2, int y2) = 0;
  virtual void LineTo(int x, int y) = 0;
  virtual void MoveTo(int x, int y) = 0;
  virtual void Rectangle(int left, int top, int right, int bottom) = 0;
  virtual void PutPixel(int x, int y, int color) = 0;

  virtual int TextHeight(std::string_view text) = 0;
  virtual int TextWidth(std::string_view text) = 0;
  virtual void OutTextXY(int x, int y, std::string_view text) = 0;

  /// Lets the user see the finished page while the program waits for Enter. On a PC the page
  /// is visible as it is drawn; here a page viewer shows it (terminal picture, PNG file).
  virtual void ShowPage() {}
};
