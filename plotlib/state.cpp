#include "plotlib/state.h"

namespace {
thread_local PlotState g_plot;
}

PlotState& plot() { return g_plot; }

void ResetPlotState() { g_plot = PlotState{}; }

RoutineStatusRecord& RoutineStatus() { return g_plot.RoutineStatus; }

void SetRoutineStatus(std::uint8_t code, std::string_view message, std::string_view routine) {
  g_plot.RoutineStatus.code = code;
  g_plot.RoutineStatus.message = message;
  g_plot.RoutineStatus.routine = routine;
}
