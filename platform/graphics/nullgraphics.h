// NullGraphics: a graphics device that draws nothing and reports a VGA screen (640 x 480, 16
// colours, 8-pixel text), so that the mapping's range test passes. For running the tracer when
// only its points are wanted (exports, tests).
#pragma once

#include <string>
#include <string_view>

#include "platform/graphics/graphics.h"

class NullGraphics : public Graphics {
 public:
  int RegisterDriver(int driver) override { return driver; }
  void DetectGraph(int& driver, int& mode) override {
    driver = DRIVER_VGA;
    mode = 2;
  }
  void InitGraph(int&, int&) override {}
  int GraphResult() override { return GR_OK; }
  std::string GraphErrorMsg(int) override { return "No error"; }
  void CloseGraph() override {}
  int GetMaxX() override { return 639; }
  int GetMaxY() override { return 479; }
  int GetMaxColor() override { return 15; }
  void SetColor(int) override {}
  void SetLineStyle(int, unsigned, int) override {}
  void SetTextStyle(int, int, int) override {}
  void SetTextJustify(int, int) override {}
  void Line(int, int, int, int) override {}
  void LineTo(int, int) override {}
  void MoveTo(int, int) override {}
  void Rectangle(int, int, int, int) override {}
  void PutPixel(int, int, int) override {}
  int TextHeight(std::string_view) override { return 8; }
  int TextWidth(std::string_view text) override { return 8 * static_cast<int>(text.size()); }
  void OutTextXY(int, int, std::string_view) override {}
};
