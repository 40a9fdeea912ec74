// The module's one exported symbol: the table of entry points that LoadFigureModule looks up.
#include "figure/figureload.h"

namespace {

std::vector<std::string> Run(const FigureJob& job, FigureSource& source,
                             const FigureSummary& summary) {
  return RunFigures(job, source, summary);
}

constexpr FigureApi API = {Run};

}  // namespace

extern "C" __attribute__((visibility("default"))) const FigureApi* isolyn_figure_api() {
  return &API;
}
