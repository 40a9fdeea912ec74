#include "platform/terminal/pictureviewer.h"

#include <chafa.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/terminal/terminal.h"

namespace {

constexpr int PROBE_TIMEOUT_MS = 250;
constexpr int DEFAULT_CELL_W = 8;  // a common cell of 8 x 16 pixels when the terminal is silent
constexpr int DEFAULT_CELL_H = 16;
constexpr double SCREEN_SHAPE = 4.0 / 3.0;  // width to height of the PC screen the page fills
constexpr std::string_view KITTY_DELETE_ALL = "\x1b_Ga=d\x1b\\";

bool Equals(const char* value, std::string_view wanted) {
  return value != nullptr && std::string_view(value) == wanted;
}

bool Contains(const char* value, std::string_view part) {
  return value != nullptr && std::string_view(value).find(part) != std::string_view::npos;
}

ChafaPixelMode PixelMode(PictureProtocol p) {
  switch (p) {
    case PictureProtocol::Kitty:
      return CHAFA_PIXEL_MODE_KITTY;
    case PictureProtocol::Sixel:
      return CHAFA_PIXEL_MODE_SIXELS;
    case PictureProtocol::Iterm:
      return CHAFA_PIXEL_MODE_ITERM2;
    case PictureProtocol::Symbols:
      break;
  }
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

std::vector<std::uint8_t> Rgba(const FrameBuffer& page) {
  std::vector<std::uint8_t> rgba(page.pixels.size() * 4);
  for (std::size_t i = 0; i < page.pixels.size(); ++i) {
    std::uint8_t index = page.pixels[i];
    Rgb c = index < page.palette.size() ? page.palette[index] : Rgb{0, 0, 0};
    rgba[4 * i + 0] = c.r;
    rgba[4 * i + 1] = c.g;
    rgba[4 * i + 2] = c.b;
    rgba[4 * i + 3] = 0xFF;
  }
  return rgba;
}

/// Symbol art gives each character cell one foreground colour, averaged over the cell's lit
/// pixels and its background; a one-pixel line then comes out nearly black. Widening every line
/// by one pixel on each side keeps the lines in their own colours. Pixel protocols show the page
/// as it is.
FrameBuffer Thickened(const FrameBuffer& page) {
  FrameBuffer wide = page;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      if (page.At(x, y) != 0) continue;
      for (int dy = -1; dy <= 1 && wide.At(x, y) == 0; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= page.width || ny >= page.height) continue;
          if (std::uint8_t c = page.At(nx, ny); c != 0) {
            wide.pixels[static_cast<std::size_t>(y) * page.width + x] = c;
            break;
          }
        }
      }
    }
  }
  return wide;
}

/// Every control sequence chafa knows, so that a terminal whose description lacks the picture
/// sequences still gets them once it has been found to understand them.
ChafaTermInfo* FullTermInfo() {
  ChafaTermDb* db = chafa_term_db_get_default();
  return chafa_term_db_get_fallback_info(db);
}

ChafaCanvasConfig* MakeConfig(PictureProtocol protocol, int width, int height, int cell_w,
                              int cell_h) {
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, width, height);
  chafa_canvas_config_set_cell_geometry(config, cell_w, cell_h);
  chafa_canvas_config_set_pixel_mode(config, PixelMode(protocol));
  if (protocol == PictureProtocol::Symbols) {
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(
        symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                              CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_DIAGONAL));
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_symbol_map_unref(symbols);
  }
  return config;
}

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

/// Places each printed row of symbol art at its own line from row `row` on, so that no line end
/// is needed.
std::string PlaceRows(std::string_view art, int column, int row) {
  std::string out;
  for (;;) {
    std::size_t end = art.find('\n');
    out += CursorTo(row++, column);
    out += art.substr(0, end);
    if (end == std::string_view::npos) break;
    art.remove_prefix(end + 1);
  }
  return out;
}

/// A caption line centred on row `row` of a terminal `columns` wide, in plain colours; bytes
/// that are not printable ASCII are shown as '?', so that no text reaches the terminal as a
/// control sequence.
std::string CaptionRow(std::string_view text, int row, int columns) {
  std::string line(text.substr(0, static_cast<std::size_t>(std::max(0, columns))));
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  int column = std::max(1, (columns - static_cast<int>(line.size())) / 2 + 1);
  return "\x1b[0m" + CursorTo(row, column) + line;
}

}  // namespace

bool ParsePictureProtocol(std::string_view name, PictureProtocol& out) {
  struct Entry {
    std::string_view name;
    PictureProtocol protocol;
  };
  static constexpr Entry kNames[] = {{"kitty", PictureProtocol::Kitty},
                                     {"sixel", PictureProtocol::Sixel},
                                     {"iterm", PictureProtocol::Iterm},
                                     {"symbols", PictureProtocol::Symbols}};
  for (const Entry& e : kNames) {
    if (e.name == name) {
      out = e.protocol;
      return true;
    }
  }
  return false;
}

bool ProtocolFromEnvironment(const std::function<const char*(const char*)>& getenv,
                             PictureProtocol& out) {
  const char* term = getenv("TERM");
  const char* program = getenv("TERM_PROGRAM");
  if (getenv("KITTY_WINDOW_ID") != nullptr || Equals(term, "xterm-kitty") ||
      Equals(term, "xterm-ghostty") || Equals(program, "ghostty")) {
    out = PictureProtocol::Kitty;
  } else if (Equals(program, "iTerm.app") || Equals(program, "WezTerm") ||
             getenv("WEZTERM_EXECUTABLE") != nullptr) {
    out = PictureProtocol::Iterm;
  } else if (Contains(term, "foot") || Contains(term, "mlterm") || Contains(term, "contour")) {
    out = PictureProtocol::Sixel;
  } else {
    return false;
  }
  return true;
}

bool DeviceAttributesHaveSixel(std::string_view reply) {
  std::size_t start = reply.find("[?");
  if (start == std::string_view::npos) return false;
  reply.remove_prefix(start + 2);
  std::size_t end = reply.find('c');
  if (end == std::string_view::npos) return false;
  reply = reply.substr(0, end);
  while (!reply.empty()) {
    std::size_t semi = reply.find(';');
    if (reply.substr(0, semi) == "4") return true;
    if (semi == std::string_view::npos) break;
    reply.remove_prefix(semi + 1);
  }
  return false;
}

bool ParseCellSizeReply(std::string_view reply, int& cell_w, int& cell_h) {
  std::size_t start = reply.find("[6;");
  if (start == std::string_view::npos) return false;
  int h = 0, w = 0;
  std::string text(reply.substr(start + 3));
  if (std::sscanf(text.c_str(), "%d;%dt", &h, &w) != 2 || h <= 0 || w <= 0) return false;
  cell_w = w;
  cell_h = h;
  return true;
}

PictureProtocol ChooseProtocol(std::string_view override_name, Terminal& terminal) {
  PictureProtocol p = PictureProtocol::Symbols;
  if (ParsePictureProtocol(override_name, p)) return p;
  if (ProtocolFromEnvironment([](const char* name) { return std::getenv(name); }, p)) return p;
  if (DeviceAttributesHaveSixel(terminal.Query("\x1b[c", 'c', PROBE_TIMEOUT_MS)))
    return PictureProtocol::Sixel;
  return PictureProtocol::Symbols;
}

void PictureCells(int columns, int lines, int cell_w, int cell_h, int& width, int& height) {
  if (cell_w <= 0 || cell_h <= 0) {
    cell_w = DEFAULT_CELL_W;
    cell_h = DEFAULT_CELL_H;
  }
  height = std::max(1, lines - 1);
  width = static_cast<int>(std::lround(height * cell_h * SCREEN_SHAPE / cell_w));
  if (width > columns) {
    width = std::max(1, columns);
    height = std::max(1, static_cast<int>(std::lround(width * cell_w / SCREEN_SHAPE / cell_h)));
  }
  width = std::max(1, width);
}

std::string PictureViewer::Render(const FrameBuffer& page, PictureProtocol protocol, int columns,
                                  int lines, int pixel_width, int pixel_height,
                                  const PageCaption& caption) {
  if (page.width <= 0 || page.height <= 0 || columns <= 0 || lines <= 0) return {};
  int cell_w = pixel_width > 0 ? pixel_width / columns : 0;
  int cell_h = pixel_height > 0 ? pixel_height / lines : 0;
  if (cell_w <= 0 || cell_h <= 0) {
    cell_w = DEFAULT_CELL_W;
    cell_h = DEFAULT_CELL_H;
  }
  // Symbol art with a caption keeps its first line for the title (and, as always, its last
  // line free, here for the prompt).
  const bool captioned = protocol == PictureProtocol::Symbols &&
                         (!caption.title.empty() || !caption.prompt.empty()) && lines >= 3;
  int width = 0, height = 0;
  PictureCells(columns, captioned ? lines - 1 : lines, cell_w, cell_h, width, height);

  std::vector<std::uint8_t> rgba =
      Rgba(protocol == PictureProtocol::Symbols ? Thickened(page) : page);
  ChafaCanvasConfig* config = MakeConfig(protocol, width, height, cell_w, cell_h);
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), page.width,
                               page.height, page.width * 4);
  ChafaTermInfo* info = FullTermInfo();
  GString* printed = chafa_canvas_print(canvas, info);
  std::string art(printed->str, printed->len);
  g_string_free(printed, TRUE);
  chafa_term_info_unref(info);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);

  // The cursor and colours go back to where the text screen's painter left them (home, plain),
  // so that its next repaint lands where it believes it does.
  int column = std::max(1, (columns - width) / 2 + 1);
  if (captioned)
    return CaptionRow(caption.title, 1, columns) + PlaceRows(art, column, 2) +
           CaptionRow(caption.prompt, lines, columns) + "\x1b[0m\x1b[H";
  if (protocol == PictureProtocol::Symbols) return PlaceRows(art, column, 1) + "\x1b[0m\x1b[H";
  return CursorTo(1, column) + art + "\x1b[0m\x1b[H";
}

void PictureViewer::PixelSize(int& width, int& height) {
  width = terminal_.PixelWidth();
  height = terminal_.PixelHeight();
  if ((width > 0 && height > 0) || protocol_ == PictureProtocol::Symbols) return;
  // A picture sized for cells larger than the real ones would run past the last line and
  // scroll the screen, so the cell size is asked for once when the window size is not known.
  if (!asked_cells_) {
    asked_cells_ = true;
    ParseCellSizeReply(terminal_.Query("\x1b[16t", 't', PROBE_TIMEOUT_MS), cell_w_, cell_h_);
  }
  width = cell_w_ * terminal_.Columns();
  height = cell_h_ * terminal_.Lines();
}

void PictureViewer::Show(const FrameBuffer& page) {
  int width = 0, height = 0;
  PixelSize(width, height);
  terminal_.ClearForPicture();
  terminal_.WriteRaw(
      Render(page, protocol_, terminal_.Columns(), terminal_.Lines(), width, height, caption_));
  caption_ = {};
  shown_ = true;
}

void PictureViewer::Hide() {
  if (!shown_) return;
  shown_ = false;
  // kitty keeps images apart from the text cells: they would stay over the text screen.
  if (protocol_ == PictureProtocol::Kitty) terminal_.WriteRaw(KITTY_DELETE_ALL);
  terminal_.RestoreText();
}
