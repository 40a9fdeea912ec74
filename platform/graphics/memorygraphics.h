// MemoryGraphics: the graphics library drawn into an in-memory framebuffer of palette
// indices, in the size and colours of the adapter that detection reports. Every mode fills
// the same 4:3 screen, so its pixels are 4/width of the screen's width wide and 3/height of
// its height high: square on the VGA (640 x 480), taller than wide on the others. A PageViewer,
// when one is set, is shown each finished page (ShowPage) and told when graphics mode ends. Pixels
// off the page are dropped. Text uses the 8 x 8 font (font8x8.h) at whole multiples of its size,
// size 0 drawing as 1; TextWidth is a text's length along its direction and TextHeight its
// thickness, whichever the direction. Drawing while graphics mode is off, and settings out of
// range, leave the page and settings as they were and set GraphResult.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/graphics.h"

struct Rgb {
  std::uint8_t r, g, b;
};

/// The 16 standard PC colours as sRGB, numbered as the text attributes and the 16-colour
/// graphics modes number them.
inline constexpr Rgb PC_COLORS[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

/// One page: width x height palette indices, row by row from the top, the palette, and the
/// shape of one pixel on the screen, as width : height in lowest terms (1 : 1 is square).
struct FrameBuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<Rgb> palette;
  std::uint32_t pixel_width = 1;
  std::uint32_t pixel_height = 1;
  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

/// The drawing settings in force: colour, line style with its 16-pixel pattern (bit 15 the
/// first pixel of a line), and the text settings (size 0 is drawn as size 1 and kept as 1).
struct GraphicsStyle {
  int color = 0;
  int line_style = SOLID_LINE;
  unsigned pattern = 0xFFFF;
  int thickness = NORM_WIDTH;
  int text_direction = HORIZ_DIR;
  int text_size = 1;
  int horiz_justify = LEFT_TEXT;
  int vert_justify = TOP_TEXT;
};

class PageViewer {
 public:
  virtual ~PageViewer() = default;
  /// The page is finished and the program waits for Enter.
  virtual void Show(const FrameBuffer& page) = 0;
  /// Graphics mode has ended; the text screen is back.
  virtual void Hide() {}
};

class MemoryGraphics : public Graphics {
 public:
  explicit MemoryGraphics(Adapter adapter);
  ~MemoryGraphics() override;

  /// The page being drawn (or the last one drawn).
  const FrameBuffer& Page() const;
  void SetViewer(PageViewer* viewer);
  /// The settings in force and the current position (MoveTo, LineTo).
  GraphicsStyle Style() const;
  int CurrentX() const;
  int CurrentY() const;
  /// True between a successful InitGraph and CloseGraph.
  bool Active() const;

  int RegisterDriver(int driver) override;
  void DetectGraph(int& driver, int& mode) override;
  void InitGraph(int& driver, int& mode) override;
  int GraphResult() override;
  std::string GraphErrorMsg(int code) override;
  void CloseGraph() override;
  int GetMaxX() override;
  int GetMaxY() override;
  int GetMaxColor() override;
  void SetColor(int color) override;
  void SetLineStyle(int style, unsigned pattern, int thickness) override;
  void SetTextStyle(int font, int direction, int size) override;
  void SetTextJustify(int horiz, int vert) override;
  void Line(int x1, int y1, int x2, int y2) override;
  void LineTo(int x, int y) override;
  void MoveTo(int x, int y) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  void PutPixel(int x, int y, int color) override;
  int TextHeight(std::string_view text) override;
  int TextWidth(std::string_view text) override;
  void OutTextXY(int x, int y, std::string_view text) override;
  void ShowPage() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
