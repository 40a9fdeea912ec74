// A stand-in for barnes that does next to no arithmetic (every node gets the sum of the
// values), linked into grid_pipeline_bench in place of the real one: the time left is that of
// the reading, the hand-over and the writing, the bound of --grid once barnes is fast.
#include "plotlib/plotlib.h"

void barnes(const ObsArray&, const ObsArray&, const ObsArray& zobs, std::int16_t nobs,
            Grid& grid, double, double, double, double, double) {
  SetRoutineStatus(STATUS_NORMAL, "normal completion", "Barnes");
  double sum = 0;
  for (int k = 0; k < nobs; ++k) sum += zobs[k];
  for (auto& column : grid)
    for (double& v : column) v = sum;
}
