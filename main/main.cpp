// isolyn: grid hourly receptor concentrations and show them as contour pages.
#include <cstdio>
#include <string>

#include "main/batch/batch.h"
#include "main/cli/options.h"
#include "main/cli/report.h"
#include "main/screens/program.h"

#ifndef ISOLYN_VERSION
#define ISOLYN_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    Reporter report;
    report.Usage(error);
    return report.ExitCode();
  }
  if (options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("isolyn %s\n", ISOLYN_VERSION);
    return 0;
  }
  switch (options.batch) {
    case BatchMode::GridFile: return RunBatchGrid(options);
    case BatchMode::PlotPages: return RunBatchPlot(options);
    case BatchMode::ExportFiles: return RunExport(options);
    case BatchMode::None: break;
  }
  return RunInteractive(options);
}
