// Placeholder until batch gridding lands.
#include <cstdio>

#include "main/batch.h"

int RunBatchGrid(const Options&) {
  std::fputs("isolyn: --grid is not built yet\n", stderr);
  return 2;
}
