// MemoryGraphics: modes, palettes, result codes, lines with their dash patterns and the 8 x 8
// text, all drawn into one FrameBuffer of palette indices.
#include "platform/graphics/memorygraphics.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>
#include <string>

#include "platform/graphics/font8x8.h"

namespace {

/// One graphics mode of one driver.
struct ModeInfo {
  int driver;
  int mode;
  int width;
  int height;
  int colors;
  int palette;  // which palette of PALETTES
};

// Palette numbers: 0 the 16 PC colours, 1 black and white, 2..5 the four palettes of the
// CGA 320 x 200 modes 0..3 (background black, then colours 1..3).
constexpr int PALETTE_16 = 0;
constexpr int PALETTE_MONO = 1;
constexpr int PALETTE_CGA0 = 2;
constexpr int CGA_PALETTE_COLORS[4][3] = {{10, 12, 14}, {11, 13, 15}, {2, 4, 6}, {3, 5, 7}};

constexpr ModeInfo MODES[] = {
    {DRIVER_CGA, 0, 320, 200, 4, PALETTE_CGA0},
    {DRIVER_CGA, 1, 320, 200, 4, PALETTE_CGA0 + 1},
    {DRIVER_CGA, 2, 320, 200, 4, PALETTE_CGA0 + 2},
    {DRIVER_CGA, 3, 320, 200, 4, PALETTE_CGA0 + 3},
    {DRIVER_CGA, 4, 640, 200, 2, PALETTE_MONO},
    {DRIVER_EGA, 0, 640, 200, 16, PALETTE_16},
    {DRIVER_EGA, 1, 640, 350, 16, PALETTE_16},
    {DRIVER_HERCMONO, 0, 720, 348, 2, PALETTE_MONO},
    {DRIVER_VGA, 0, 640, 200, 16, PALETTE_16},
    {DRIVER_VGA, 1, 640, 350, 16, PALETTE_16},
    {DRIVER_VGA, 2, 640, 480, 16, PALETTE_16},
};

const ModeInfo* findmode(int driver, int mode) {
  for (const ModeInfo& m : MODES) {
    if (m.driver == driver && m.mode == mode) return &m;
  }
  return nullptr;
}

bool knowndriver(int driver) {
  return std::any_of(std::begin(MODES), std::end(MODES),
                     [driver](const ModeInfo& m) { return m.driver == driver; });
}

/// The driver and mode that detection finds for an adapter; driver 0 for none.
void adaptermode(Adapter adapter, int& driver, int& mode) {
  switch (adapter) {
    case Adapter::Vga: driver = DRIVER_VGA; mode = 2; return;
    case Adapter::Ega: driver = DRIVER_EGA; mode = 1; return;
    case Adapter::Cga: driver = DRIVER_CGA; mode = 4; return;
    case Adapter::Cga320: driver = DRIVER_CGA; mode = 0; return;
    case Adapter::Herc: driver = DRIVER_HERCMONO; mode = 0; return;
    case Adapter::None: break;
  }
  driver = 0;
  mode = 0;
}

/// A pixel's width and height, in lowest terms, on a 4:3 screen of width x height pixels.
void pixelshape(int width, int height, FrameBuffer& page) {
  const auto w = static_cast<std::uint32_t>(4 * height), h = static_cast<std::uint32_t>(3 * width);
  const std::uint32_t d = std::gcd(w, h);
  page.pixel_width = w / d;
  page.pixel_height = h / d;
}

std::vector<Rgb> makepalette(int palette) {
  if (palette == PALETTE_16) return {std::begin(PC_COLORS), std::end(PC_COLORS)};
  if (palette == PALETTE_MONO) return {PC_COLORS[0], PC_COLORS[15]};
  std::vector<Rgb> colors{PC_COLORS[0]};
  for (int c : CGA_PALETTE_COLORS[palette - PALETTE_CGA0]) colors.push_back(PC_COLORS[c]);
  return colors;
}

// Dash patterns, read from bit 15 down, one bit per pixel along a line and repeating every
// 16 pixels. Index: the line style (0 solid, 1 dotted, 2 centre, 3 dashed); 4 is the user's.
constexpr unsigned STYLE_PATTERNS[4] = {0xFFFF, 0xCCCC, 0xFC78, 0xF0F0};
constexpr int USER_BIT_LINE = 4;
constexpr int MAX_TEXT_SIZE = 10;

}  // namespace

struct MemoryGraphics::Impl {
  Adapter adapter;
  const ModeInfo* mode = nullptr;  // the mode in force, or the adapter's own before InitGraph
  bool active = false;
  bool shown = false;
  int result = GR_OK;
  FrameBuffer page;
  PageViewer* viewer = nullptr;

  GraphicsStyle style;
  int cpx = 0, cpy = 0;

  explicit Impl(Adapter a) : adapter(a) {
    int d = 0, m = 0;
    adaptermode(a, d, m);
    mode = findmode(d, m);
  }

  int maxcolor() const { return mode ? mode->colors - 1 : 0; }

  /// False (and the result GR_NO_INIT_GRAPH) when graphics mode is not on.
  bool ready() {
    if (active) return true;
    result = GR_NO_INIT_GRAPH;
    return false;
  }

  void startpage() {
    page.width = mode->width;
    page.height = mode->height;
    page.pixels.assign(static_cast<std::size_t>(page.width) * page.height, 0);
    page.palette = makepalette(mode->palette);
    pixelshape(page.width, page.height, page);
    style = GraphicsStyle{};
    style.color = maxcolor();
    cpx = cpy = 0;
  }

  void plot(long long x, long long y, int c) {
    if (x < 0 || y < 0 || x >= page.width || y >= page.height) return;
    page.pixels[static_cast<std::size_t>(y * page.width + x)] = static_cast<std::uint8_t>(c);
  }

  /// Bresenham's line from (x1, y1) to (x2, y2), both ends included, with the dash pattern
  /// starting afresh at (x1, y1). The error terms are 64-bit so that no end overflows them.
  void line(long long x1, long long y1, long long x2, long long y2) {
    long long dx = std::llabs(x2 - x1), dy = -std::llabs(y2 - y1);
    long long sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    long long err = dx + dy;
    for (unsigned step = 0;; ++step) {
      if ((style.pattern >> (15 - step % 16)) & 1u) plot(x1, y1, style.color);
      if (x1 == x2 && y1 == y2) return;
      long long e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x1 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y1 += sy;
      }
    }
  }

  int cell() const { return FONT_CELL * style.text_size; }
  int width(std::string_view text) const { return cell() * static_cast<int>(text.size()); }

  /// Offset of the text's start from the justification point, along one axis: extent is the
  /// text's size on that axis and low/high say whether the point is at its low or high end.
  static int justify(int just, int extent, int low, int high) {
    if (just == low) return 0;
    if (just == high) return -(extent - 1);
    return -(extent / 2);
  }

  void glyph(unsigned char c, int left, int top, bool vertical) {
    int s = style.text_size;
    for (int gy = 0; gy < FONT_CELL; ++gy) {
      for (int gx = 0; gx < FONT_CELL; ++gx) {
        if (!FontPixel(c, gx, gy)) continue;
        for (int k = 0; k < s * s; ++k) {
          int px = gx * s + k % s, py = gy * s + k / s;
          // Vertical text is turned a quarter left: the glyph's top faces left and its
          // columns run up the screen.
          if (vertical) plot(left + py, top + cell() - 1 - px, style.color);
          else plot(left + px, top + py, style.color);
        }
      }
    }
  }

  void text(int x, int y, std::string_view s) {
    int w = width(s), h = cell();
    if (style.text_direction == HORIZ_DIR) {
      int left = x + justify(style.horiz_justify, w, LEFT_TEXT, RIGHT_TEXT);
      int top = y + justify(style.vert_justify, h, TOP_TEXT, BOTTOM_TEXT);
      for (std::size_t i = 0; i < s.size(); ++i)
        glyph(static_cast<unsigned char>(s[i]), left + static_cast<int>(i) * h, top, false);
      return;
    }
    int left = x + justify(style.horiz_justify, h, LEFT_TEXT, RIGHT_TEXT);
    int top = y + justify(style.vert_justify, w, TOP_TEXT, BOTTOM_TEXT);
    // Bottom to top: the first character takes the lowest cell.
    for (std::size_t i = 0; i < s.size(); ++i)
      glyph(static_cast<unsigned char>(s[i]), left, top + w - static_cast<int>(i + 1) * h, true);
  }
};

MemoryGraphics::MemoryGraphics(Adapter adapter) : impl_(std::make_unique<Impl>(adapter)) {}
MemoryGraphics::~MemoryGraphics() = default;

const FrameBuffer& MemoryGraphics::Page() const { return impl_->page; }
void MemoryGraphics::SetViewer(PageViewer* viewer) { impl_->viewer = viewer; }
GraphicsStyle MemoryGraphics::Style() const { return impl_->style; }
int MemoryGraphics::CurrentX() const { return impl_->cpx; }
int MemoryGraphics::CurrentY() const { return impl_->cpy; }
bool MemoryGraphics::Active() const { return impl_->active; }

int MemoryGraphics::RegisterDriver(int driver) {
  if (knowndriver(driver)) return driver;
  impl_->result = GR_INVALID_DRIVER;
  return GR_INVALID_DRIVER;
}

void MemoryGraphics::DetectGraph(int& driver, int& mode) {
  adaptermode(impl_->adapter, driver, mode);
  if (driver != 0) return;
  driver = GR_NOT_DETECTED;
  impl_->result = GR_NOT_DETECTED;
}

void MemoryGraphics::InitGraph(int& driver, int& mode) {
  if (driver == DETECT) {
    DetectGraph(driver, mode);
    if (driver < 0) return;
  }
  if (impl_->adapter == Adapter::None) {
    driver = impl_->result = GR_NOT_DETECTED;
    return;
  }
  if (!knowndriver(driver)) {
    driver = impl_->result = GR_INVALID_DRIVER;
    return;
  }
  const ModeInfo* m = findmode(driver, mode);
  if (m == nullptr) {
    driver = impl_->result = GR_INVALID_MODE;
    return;
  }
  impl_->mode = m;
  impl_->active = true;
  impl_->shown = false;
  impl_->startpage();
}

int MemoryGraphics::GraphResult() {
  int r = impl_->result;
  impl_->result = GR_OK;
  return r;
}

std::string MemoryGraphics::GraphErrorMsg(int code) {
  switch (code) {
    case GR_OK: return "No error";
    case GR_NO_INIT_GRAPH: return "Graphics not initialized";
    case GR_NOT_DETECTED: return "Graphics hardware not detected";
    case GR_FILE_NOT_FOUND: return "Device driver file not found";
    case GR_INVALID_DRIVER: return "Invalid device driver";
    case GR_NO_LOAD_MEM: return "Not enough memory to load driver";
    case GR_INVALID_MODE: return "Invalid graphics mode for selected driver";
    case GR_ERROR: return "Graphics error";
    case GR_IO_ERROR: return "Graphics I/O error";
    case GR_INVALID_FONT: return "Invalid font file";
    case GR_INVALID_FONT_NUM: return "Invalid font number";
    default: return "Graphics error (" + std::to_string(code) + ")";
  }
}

void MemoryGraphics::CloseGraph() {
  if (impl_->shown && impl_->viewer) impl_->viewer->Hide();
  impl_->shown = false;
  impl_->active = false;
}

int MemoryGraphics::GetMaxX() { return impl_->mode ? impl_->mode->width - 1 : 0; }
int MemoryGraphics::GetMaxY() { return impl_->mode ? impl_->mode->height - 1 : 0; }
int MemoryGraphics::GetMaxColor() { return impl_->maxcolor(); }

void MemoryGraphics::SetColor(int color) {
  if (!impl_->ready()) return;
  if (color < 0 || color > impl_->maxcolor()) {
    impl_->result = GR_ERROR;
    return;
  }
  impl_->style.color = color;
}

void MemoryGraphics::SetLineStyle(int style, unsigned pattern, int thickness) {
  if (!impl_->ready()) return;
  if (style < SOLID_LINE || style > USER_BIT_LINE || thickness != NORM_WIDTH) {
    impl_->result = GR_ERROR;
    return;
  }
  impl_->style.line_style = style;
  impl_->style.thickness = thickness;
  impl_->style.pattern = style == USER_BIT_LINE ? (pattern & 0xFFFFu) : STYLE_PATTERNS[style];
}

void MemoryGraphics::SetTextStyle(int font, int direction, int size) {
  if (!impl_->ready()) return;
  if (font != DEFAULT_FONT) {
    impl_->result = GR_INVALID_FONT_NUM;
    return;
  }
  if ((direction != HORIZ_DIR && direction != VERT_DIR) || size < 0) {
    impl_->result = GR_ERROR;
    return;
  }
  impl_->style.text_direction = direction;
  impl_->style.text_size = std::clamp(size, 1, MAX_TEXT_SIZE);  // size 0 draws as size 1
}

void MemoryGraphics::SetTextJustify(int horiz, int vert) {
  if (!impl_->ready()) return;
  bool okh = horiz == LEFT_TEXT || horiz == CENTER_TEXT || horiz == RIGHT_TEXT;
  bool okv = vert == BOTTOM_TEXT || vert == CENTER_TEXT || vert == TOP_TEXT;
  if (!okh || !okv) {
    impl_->result = GR_ERROR;
    return;
  }
  impl_->style.horiz_justify = horiz;
  impl_->style.vert_justify = vert;
}

void MemoryGraphics::Line(int x1, int y1, int x2, int y2) {
  if (impl_->ready()) impl_->line(x1, y1, x2, y2);
}

void MemoryGraphics::LineTo(int x, int y) {
  if (!impl_->ready()) return;
  impl_->line(impl_->cpx, impl_->cpy, x, y);
  impl_->cpx = x;
  impl_->cpy = y;
}

void MemoryGraphics::MoveTo(int x, int y) {
  if (!impl_->ready()) return;
  impl_->cpx = x;
  impl_->cpy = y;
}

void MemoryGraphics::Rectangle(int left, int top, int right, int bottom) {
  if (!impl_->ready()) return;
  impl_->line(left, top, right, top);
  impl_->line(right, top, right, bottom);
  impl_->line(right, bottom, left, bottom);
  impl_->line(left, bottom, left, top);
}

void MemoryGraphics::PutPixel(int x, int y, int color) {
  if (!impl_->ready()) return;
  if (color < 0 || color > impl_->maxcolor()) {
    impl_->result = GR_ERROR;
    return;
  }
  impl_->plot(x, y, color);
}

int MemoryGraphics::TextHeight(std::string_view) { return impl_->cell(); }
int MemoryGraphics::TextWidth(std::string_view text) { return impl_->width(text); }

void MemoryGraphics::OutTextXY(int x, int y, std::string_view text) {
  if (impl_->ready()) impl_->text(x, y, text);
}

void MemoryGraphics::ShowPage() {
  if (!impl_->ready()) return;
  if (impl_->viewer) impl_->viewer->Show(impl_->page);
  impl_->shown = true;
}
