// The figures are drawn by a module of their own (isolyn-figure.so) that the program loads
// only when --style figure asks for it, so that cairo, FreeType, giflib and their libraries
// cost nothing when the program starts for the text screen or for any other command. This
// header, the levels and the summary are all that the caller links; none of them draws.
#pragma once

#include <string>
#include <vector>

#include "figure/figurebatch.h"

/// The module's entry points.
struct FigureApi {
  /// RunFigures of figurebatch.h, in the module.
  std::vector<std::string> (*run)(const FigureJob& job, FigureSource& source,
                                  const FigureSummary& summary);
};

/// Loads the module on first use and returns its entry points; null with a message when it
/// cannot be loaded. It is looked for in this order: the file named by ISOLYN_FIGURE_MODULE,
/// isolyn-figure.so beside the running program (the build tree), and the installed library
/// directory relative to the program.
const FigureApi* LoadFigureModule(std::string& error);
