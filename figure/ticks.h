// Axis ticks at round values: a step of 1, 2 or 5 times a power of ten.
#pragma once

#include <vector>

/// The smallest 1-2-5 step that gives at most target + 1 ticks over lo..hi.
double NiceStep(double lo, double hi, int target);
/// The multiples of step within lo..hi (ends included, to a millionth of a step).
std::vector<double> TickValues(double lo, double hi, double step);
