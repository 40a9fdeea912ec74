// Placeholder until the exports land.
#include <cstdio>

#include "main/batch.h"

int RunExport(const Options&) {
  std::fputs("isolyn: --export is not built yet\n", stderr);
  return 2;
}
