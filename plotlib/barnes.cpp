// Placeholder until the analysis lands.
#include "plotlib/plotlib.h"

void barnes(const ObsArray&, const ObsArray&, const ObsArray&, std::int16_t, Grid&, double,
            double, double, double, double) {
  SetRoutineStatus(STATUS_ERROR, "not built yet", "Barnes");
}
