// Placeholder until batch pages land.
#include <cstdio>

#include "main/batch.h"

int RunBatchPlot(const Options&) {
  std::fputs("isolyn: --plot is not built yet\n", stderr);
  return 2;
}
