// RecordingGraphics: a Graphics that keeps every drawing and setting call with its arguments
// and the settings in force after it, and passes each call on to a MemoryGraphics, which also
// answers the queries (sizes, text extents, results). Tests compare recordings; the vector
// page output is built from them.
#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/memorygraphics.h"

enum class CallKind {
  RegisterDriver, InitGraph, CloseGraph, SetColor, SetLineStyle, SetTextStyle, SetTextJustify,
  Line, LineTo, MoveTo, Rectangle, PutPixel, OutTextXY, ShowPage
};

/// One recorded call. args holds the call's integer arguments in order (LineTo also gives the
/// position it started from: x0, y0, x, y; InitGraph the driver and mode it was given and the
/// driver after it). text is OutTextXY's text. style is the settings in force after the call.
struct GraphicsCall {
  CallKind kind;
  std::array<int, 4> args{};
  std::string text;
  GraphicsStyle style;
};

/// "Line", "OutTextXY", ...
const char* CallName(CallKind kind);
/// One line of text for a call, e.g. "Line 100 50 107 50 c12 s0" or
/// "OutTextXY 120 50 \"2.5\" c12 h0x1 j1,1" (colour, line style, text direction x size,
/// justification), for comparing recordings in tests.
std::string DescribeCall(const GraphicsCall& call);

class RecordingGraphics : public Graphics {
 public:
  /// Records and draws on a page of its own for the adapter.
  explicit RecordingGraphics(Adapter adapter);
  /// Records and draws on target, which must outlive this object.
  explicit RecordingGraphics(MemoryGraphics& target);
  ~RecordingGraphics() override;

  const std::vector<GraphicsCall>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }
  /// The calls of the given kinds, in order.
  std::vector<GraphicsCall> CallsOf(std::initializer_list<CallKind> kinds) const;
  /// DescribeCall of every call (or every call of the given kinds), one per line.
  std::string Describe() const;
  std::string Describe(std::initializer_list<CallKind> kinds) const;
  MemoryGraphics& Target() { return *target_; }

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
  void record(CallKind kind, std::array<int, 4> args, std::string_view text = {});

  std::unique_ptr<MemoryGraphics> owned_;
  MemoryGraphics* target_;
  std::vector<GraphicsCall> calls_;
};
