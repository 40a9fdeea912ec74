// Placeholder until the graphics start-up lands.
#include "plotlib/plotlib.h"

void plotinit(const PlotHost& host) { plot().host = host; }
