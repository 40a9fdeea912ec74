// PictureViewer: shows a finished graphics page in the terminal through libchafa, with the
// best picture protocol the terminal has (kitty, sixel, iTerm2) or as symbol art, scaled to fit
// the terminal at the 4:3 shape of a PC screen. Enter's return to the text screen is Hide.
// The choice of protocol is kept apart from the terminal so that it can be tested.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/graphics/memorygraphics.h"

class Terminal;

enum class PictureProtocol { Kitty, Sixel, Iterm, Symbols };

/// "kitty", "sixel", "iterm", "symbols"; false for any other name.
bool ParsePictureProtocol(std::string_view name, PictureProtocol& out);
/// The protocol the environment names (kitty, iTerm2, WezTerm, ...); false when it names none.
bool ProtocolFromEnvironment(const std::function<const char*(const char*)>& getenv,
                             PictureProtocol& out);
/// True when a device-attributes reply (ESC [ ? 62 ; 4 ; ... c) lists sixel graphics (4).
bool DeviceAttributesHaveSixel(std::string_view reply);
/// The override when given, else the environment, else one device-attributes probe of at most
/// 250 ms, else symbols.
PictureProtocol ChooseProtocol(std::string_view override_name, Terminal& terminal);

/// The cell size from a reply to CSI 16 t (ESC [ 6 ; height ; width t); false for another reply.
bool ParseCellSizeReply(std::string_view reply, int& cell_w, int& cell_h);

/// The canvas size in cells for a page shown at 4:3 on a terminal of columns x lines cells of
/// cell_w x cell_h pixels (0 when unknown), leaving the last line free.
void PictureCells(int columns, int lines, int cell_w, int cell_h, int& width, int& height);

/// The text of a page that a picture of character cells cannot show legibly: its title, written
/// as a text row above the picture, and its prompt, a text row below it.
struct PageCaption {
  std::string title;
  std::string prompt;
};

class PictureViewer : public PageViewer {
 public:
  PictureViewer(Terminal& terminal, PictureProtocol protocol)
      : terminal_(terminal), protocol_(protocol) {}
  void Show(const FrameBuffer& page) override;
  void Hide() override;
  /// The caption of the next page shown (symbol art only; pixel protocols show the page's own).
  void SetCaption(PageCaption caption) { caption_ = std::move(caption); }
  /// The bytes that show page on a terminal of the given size (for tests and Show). With a
  /// caption, symbol art leaves its first and last lines to the title and the prompt.
  static std::string Render(const FrameBuffer& page, PictureProtocol protocol, int columns,
                            int lines, int pixel_width, int pixel_height,
                            const PageCaption& caption = {});

 private:
  /// The terminal's pixel size: from the terminal, else (for picture protocols) asked once.
  void PixelSize(int& width, int& height);

  Terminal& terminal_;
  PictureProtocol protocol_;
  PageCaption caption_;
  bool shown_ = false;
  bool asked_cells_ = false;
  int cell_w_ = 0, cell_h_ = 0;
};
