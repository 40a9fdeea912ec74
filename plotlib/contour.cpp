// Placeholder until the contour page lands.
#include "plotlib/plotlib.h"

void contour(const Grid&, double, double, double, double, double, double, double, double, double,
             double, double, std::string_view, std::string_view) {}
