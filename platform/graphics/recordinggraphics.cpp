// RecordingGraphics: each call is passed on to the target first, so that the recorded
// settings are exactly those the target accepted.
#include "platform/graphics/recordinggraphics.h"

#include <sstream>

namespace {

constexpr const char* CALL_NAMES[] = {"RegisterDriver", "InitGraph",     "CloseGraph",
                                      "SetColor",       "SetLineStyle",  "SetTextStyle",
                                      "SetTextJustify", "Line",          "LineTo",
                                      "MoveTo",         "Rectangle",     "PutPixel",
                                      "OutTextXY",      "ShowPage"};

/// How many of args a call of this kind uses.
int argcount(CallKind kind) {
  switch (kind) {
    case CallKind::CloseGraph:
    case CallKind::ShowPage: return 0;
    case CallKind::RegisterDriver:
    case CallKind::SetColor: return 1;
    case CallKind::SetTextJustify:
    case CallKind::MoveTo:
    case CallKind::OutTextXY: return 2;
    case CallKind::InitGraph:
    case CallKind::SetLineStyle:
    case CallKind::SetTextStyle:
    case CallKind::PutPixel: return 3;
    default: return 4;
  }
}

bool drawslines(CallKind kind) {
  return kind == CallKind::Line || kind == CallKind::LineTo || kind == CallKind::Rectangle;
}

}  // namespace

const char* CallName(CallKind kind) { return CALL_NAMES[static_cast<int>(kind)]; }

std::string DescribeCall(const GraphicsCall& call) {
  std::ostringstream out;
  out << CallName(call.kind);
  for (int i = 0; i < argcount(call.kind); ++i) out << ' ' << call.args[static_cast<std::size_t>(i)];
  const GraphicsStyle& s = call.style;
  if (call.kind == CallKind::OutTextXY) {
    out << " \"" << call.text << "\" c" << s.color << ' ' << (s.text_direction == VERT_DIR ? 'v' : 'h')
        << s.text_size << " j" << s.horiz_justify << ',' << s.vert_justify;
  } else if (drawslines(call.kind)) {
    out << " c" << s.color << " s" << s.line_style;
  }
  return out.str();
}

RecordingGraphics::RecordingGraphics(Adapter adapter)
    : owned_(std::make_unique<MemoryGraphics>(adapter)), target_(owned_.get()) {}
RecordingGraphics::RecordingGraphics(MemoryGraphics& target) : target_(&target) {}
RecordingGraphics::~RecordingGraphics() = default;

void RecordingGraphics::record(CallKind kind, std::array<int, 4> args, std::string_view text) {
  calls_.push_back(GraphicsCall{kind, args, std::string(text), target_->Style()});
}

std::vector<GraphicsCall> RecordingGraphics::CallsOf(std::initializer_list<CallKind> kinds) const {
  std::vector<GraphicsCall> out;
  for (const GraphicsCall& c : calls_) {
    for (CallKind k : kinds) {
      if (c.kind == k) out.push_back(c);
    }
  }
  return out;
}

std::string RecordingGraphics::Describe() const {
  std::string out;
  for (const GraphicsCall& c : calls_) out += DescribeCall(c) + '\n';
  return out;
}

std::string RecordingGraphics::Describe(std::initializer_list<CallKind> kinds) const {
  std::string out;
  for (const GraphicsCall& c : CallsOf(kinds)) out += DescribeCall(c) + '\n';
  return out;
}

int RecordingGraphics::RegisterDriver(int driver) {
  int result = target_->RegisterDriver(driver);
  record(CallKind::RegisterDriver, {driver});
  return result;
}

void RecordingGraphics::DetectGraph(int& driver, int& mode) { target_->DetectGraph(driver, mode); }

void RecordingGraphics::InitGraph(int& driver, int& mode) {
  std::array<int, 4> args{driver, mode};
  target_->InitGraph(driver, mode);
  args[2] = driver;
  record(CallKind::InitGraph, args);
}

int RecordingGraphics::GraphResult() { return target_->GraphResult(); }
std::string RecordingGraphics::GraphErrorMsg(int code) { return target_->GraphErrorMsg(code); }

void RecordingGraphics::CloseGraph() {
  target_->CloseGraph();
  record(CallKind::CloseGraph, {});
}

int RecordingGraphics::GetMaxX() { return target_->GetMaxX(); }
int RecordingGraphics::GetMaxY() { return target_->GetMaxY(); }
int RecordingGraphics::GetMaxColor() { return target_->GetMaxColor(); }

void RecordingGraphics::SetColor(int color) {
  target_->SetColor(color);
  record(CallKind::SetColor, {color});
}

void RecordingGraphics::SetLineStyle(int style, unsigned pattern, int thickness) {
  target_->SetLineStyle(style, pattern, thickness);
  record(CallKind::SetLineStyle, {style, static_cast<int>(pattern & 0xFFFFu), thickness});
}

void RecordingGraphics::SetTextStyle(int font, int direction, int size) {
  target_->SetTextStyle(font, direction, size);
  record(CallKind::SetTextStyle, {font, direction, size});
}

void RecordingGraphics::SetTextJustify(int horiz, int vert) {
  target_->SetTextJustify(horiz, vert);
  record(CallKind::SetTextJustify, {horiz, vert});
}

void RecordingGraphics::Line(int x1, int y1, int x2, int y2) {
  target_->Line(x1, y1, x2, y2);
  record(CallKind::Line, {x1, y1, x2, y2});
}

void RecordingGraphics::LineTo(int x, int y) {
  std::array<int, 4> args{target_->CurrentX(), target_->CurrentY(), x, y};
  target_->LineTo(x, y);
  record(CallKind::LineTo, args);
}

void RecordingGraphics::MoveTo(int x, int y) {
  target_->MoveTo(x, y);
  record(CallKind::MoveTo, {x, y});
}

void RecordingGraphics::Rectangle(int left, int top, int right, int bottom) {
  target_->Rectangle(left, top, right, bottom);
  record(CallKind::Rectangle, {left, top, right, bottom});
}

void RecordingGraphics::PutPixel(int x, int y, int color) {
  target_->PutPixel(x, y, color);
  record(CallKind::PutPixel, {x, y, color});
}

int RecordingGraphics::TextHeight(std::string_view text) { return target_->TextHeight(text); }
int RecordingGraphics::TextWidth(std::string_view text) { return target_->TextWidth(text); }

void RecordingGraphics::OutTextXY(int x, int y, std::string_view text) {
  target_->OutTextXY(x, y, text);
  record(CallKind::OutTextXY, {x, y}, text);
}

void RecordingGraphics::ShowPage() {
  target_->ShowPage();
  record(CallKind::ShowPage, {});
}
