// The plotting module's state: the single instances that live for the whole run (the status
// record, the current mapping, the pen, the crossing log, the label settings, the adapter and
// its aspect factor, the step tables) and the host services the module is given at start-up.
// Each thread has its own instance, so that batch work can draw pages in parallel; an
// interactive run uses one thread and so one instance. Tests call ResetPlotState in SetUp.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "plotlib/routinestatus.h"

class Graphics;

constexpr int MAXCROSS = 500;
constexpr int MAXLEVELS = 20;

/// The current world-to-device mapping: world x1..x2 to pixel columns ix1..ix2, world y1
/// (bottom) to pixel row iy2 and world y2 (top) to pixel row iy1.
struct MapWindowRecord {
  std::int16_t ix1 = 0, ix2 = 0, iy1 = 0, iy2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

/// The frame of the page being drawn, in pixels, as the page drew it; the pen writes labels
/// only inside it. Until a page has drawn its frame the screen bounds the labels.
struct PageFrame {
  bool set = false;
  std::int16_t left = 0, top = 0, right = 0, bottom = 0;
};

struct PenState {
  std::int16_t penx = 0;
  std::int16_t peny = 0;
  std::int16_t segcount = 0;
};

struct LabelSettings {
  bool lblon = true;
  std::int16_t lblevery = 2;
  std::int16_t lblgap = 9;
  std::int16_t lblwidth = 1;
  std::int16_t lbldec = 1;
  bool lblthis = false;
};

/// Node numbers of the crossings drawn in direction 1 for the level being traced.
struct CrossingLog {
  std::array<std::int16_t, MAXCROSS> entries{};
  std::int16_t count = 0;
  /// Entries that may be held; MAXCROSS except in tests that lower it.
  int capacity = MAXCROSS;
};

/// What the module needs from the program around it. plotlib draws only through graphics; the
/// three callbacks let grcheck and contour write their error lines on the text screen, wait
/// for Enter on a page, and end the program.
struct PlotHost {
  Graphics* graphics = nullptr;
  std::function<void(std::string_view)> write_line;  // text at the cursor, then a line end
  std::function<void()> wait_for_enter;
  std::function<void(int)> end_program;  // does not return
  std::filesystem::path terrain_dir;     // directory in which hillplot opens terrain files
};

struct PlotState {
  RoutineStatusRecord RoutineStatus;
  MapWindowRecord MapWindow;
  PageFrame frame;
  PenState pen;
  LabelSettings labels;
  CrossingLog crosslog;
  std::int16_t grdriver = 0;
  std::int16_t grmode = 0;
  double aspect = 0.0;
  std::array<std::int16_t, 8> dqtab{};  // direction d (1..8) at [d - 1]
  std::array<std::int16_t, 8> drtab{};
  int grresult = 0;  // the last result read by grcheck
  PlotHost host;
};

/// This thread's plotting-module state.
PlotState& plot();
/// Puts this thread's state back to its initial values (host included).
void ResetPlotState();
